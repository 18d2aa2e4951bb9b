#!/bin/bash
# Plays the game in a real window on a virtual X display and takes a
# screenshot series of what a player sees. Needs Xvfb, xdotool and
# ImageMagick's import:  apt-get install xvfb xdotool imagemagick
#   tools/play/window_play.sh [zorvane binary] [output folder]
# The pictures go to the output folder (default: a new temporary folder, which
# is printed), never into the checkout unless asked. ZV_PLAY_DISPLAY picks
# the X display number (default :23); ZV_PLAY_AUTO_SECONDS how long the bot
# plays in the second part (default 40).
#
# First part, by mouse on the first level: the target mark round the enemy's
# head, then a press low on the screen and a drag (the pistol moves the aim by
# the finger's movement, so the finger stays clear of the target): the
# reticle beside the enemy, over its head, the shot, the hit, the body going
# down, the next level.
# Second part, the bot plays on until a reward weapon is taken: a picture
# every half second (auto-NNN.png), among them the reward panel and the name
# of the weapon now in hand.
set -eu
BIN=${1:-build/release/zorvane}
OUT=${2:-$(mktemp -d "${TMPDIR:-/tmp}/zorvane-window.XXXXXX")}
DISPLAY_NUM=${ZV_PLAY_DISPLAY:-:23}
AUTO_SECONDS=${ZV_PLAY_AUTO_SECONDS:-40}
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "window_play: $tool is missing (apt-get install xvfb xdotool imagemagick)"; exit 2; }
done
DATA=$(mktemp -d)
GAME=""
Xvfb "$DISPLAY_NUM" -screen 0 540x960x24 >/dev/null 2>&1 &
XVFB=$!
trap 'if [ -n "$GAME" ]; then kill $GAME 2>/dev/null || true; fi; kill $XVFB 2>/dev/null || true; rm -rf "$DATA"' EXIT
sleep 1
export DISPLAY=$DISPLAY_NUM
mkdir -p "$OUT"
shot() { import -window root "$OUT/window-$1.png"; }
start_game() {
  "$BIN" --data-dir "$DATA" --report "$DATA/report-$1.json" "${@:2}" >"$DATA/game-$1.out" 2>&1 &
  GAME=$!
  for _ in $(seq 100); do xdotool search --onlyvisible --name zorvane >/dev/null 2>&1 && break; sleep 0.1; done
}
stop_game() {
  kill $GAME 2>/dev/null || true
  wait $GAME 2>/dev/null || true
  GAME=""
}
# Moves the mouse in small steps, as a finger drags.
drag() {  # from_x from_y to_x to_y steps
  local i
  for i in $(seq 1 "$5"); do
    xdotool mousemove $(($1 + ($3 - $1) * i / $5)) $(($2 + ($4 - $2) * i / $5))
    sleep 0.03
  done
}

start_game mouse
sleep 2.3  # the level settles; the start mark blinks round the enemy's head
for n in a b c d; do shot 1-mark-$n; sleep 0.12; done  # it blinks: one of them shows it
# The aim starts at the middle of the screen (270, 480); the first level's
# enemy has its head near (270, 420). With the 1.2 drag factor a finger
# movement of 50 px up moves the aim 60 px up.
xdotool mousemove 270 760 mousedown 1
sleep 0.1
drag 270 760 330 760 6  # the aim goes 72 px right of the enemy
sleep 0.3
shot 2-beside
drag 330 760 270 710 8  # back and up: onto the head
sleep 0.3
shot 3-over
xdotool mouseup 1
sleep 0.03
shot 4-fire
sleep 0.07
shot 5-hit
sleep 0.5
shot 6-down
# More shots at the same place until the level ends (a press and a release
# with no movement fire where the aim rests).
for _ in 1 2 3 4 5; do
  grep -q '"level_end"' "$DATA/events.jsonl" 2>/dev/null && break
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.8
done
sleep 2.5
shot 7-next
stop_game
cat "$DATA/report-mouse.json"

start_game auto --autoplay
for i in $(seq -w 1 $((AUTO_SECONDS * 2))); do
  import -window root "$OUT/auto-$i.png"
  sleep 0.4
done
stop_game
cat "$DATA/report-auto.json"
echo "window_play: pictures in $OUT"
