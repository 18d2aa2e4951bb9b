#!/bin/bash
# Plays the first level in a real window on a virtual X display with the
# mouse (press below the enemy, drag onto its head, release) and takes a
# screenshot series of what a player sees. Needs Xvfb, xdotool and
# ImageMagick's import:  apt-get install xvfb xdotool imagemagick
#   tools/play/window_play.sh [zorvane binary] [output folder]
set -eu
BIN=${1:-build/release/zorvane}
OUT=${2:-docs/screenshots}
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "window_play: $tool is missing (apt-get install xvfb xdotool imagemagick)"; exit 2; }
done
DATA=$(mktemp -d)
DISPLAY_NUM=:97
Xvfb "$DISPLAY_NUM" -screen 0 540x960x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $GAME $XVFB 2>/dev/null || true; rm -rf "$DATA"' EXIT
sleep 1
export DISPLAY=$DISPLAY_NUM
"$BIN" --data-dir "$DATA" --report "$DATA/report.json" >"$DATA/game.out" 2>&1 &
GAME=$!
for _ in $(seq 50); do xdotool search --name zorvane >/dev/null 2>&1 && break; sleep 0.2; done
sleep 3  # the level settles
mkdir -p "$OUT"
shot() { import -window root "$OUT/window-$1.png"; }
# The first level's enemy stands in the middle; its head is near (270, 410).
# Shots until the level ends; the series shows the shot that ends it.
for n in 1 2 3 4 5 6; do
  xdotool mousemove 270 640 mousedown 1
  for y in 620 580 540 500 460 430 415; do xdotool mousemove 270 $y; sleep 0.03; done
  sleep 0.3
  shot 1-aim
  xdotool mouseup 1
  sleep 0.03
  shot 2-fire
  sleep 0.1
  shot 3-hit
  sleep 0.4
  shot 4-fall
  sleep 0.5
  shot 5-down
  grep -q '"level_end"' "$DATA/events.jsonl" 2>/dev/null && break
done
sleep 2.5
shot 6-next
kill $GAME; wait $GAME || true
cat "$DATA/report.json"
