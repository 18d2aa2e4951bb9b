#!/bin/bash
# Shows the advertisement overlays in a real window on a virtual X display and
# writes docs/screenshots/ad-*.png: the banner, an interstitial card, the
# review dialog (the autoplay bot plays until they come) and a rewarded card
# (opened from the debug menu: the hidden code, then "Rewarded Ad"), and
# the emergency button after an advertisement that never reports its end,
# and the no-connection window of an offline run.
# Needs Xvfb, xdotool, ImageMagick's import and sqlite3.
#   tools/play/ads_screenshots.sh [zorvane binary] [output folder] [display]
set -eu
BIN=${1:-build/release/zorvane}
OUT=${2:-docs/screenshots}
DISPLAY_NUM=${3:-:26}
for tool in Xvfb xdotool import sqlite3; do
  command -v "$tool" >/dev/null || { echo "ads_screenshots: $tool is missing"; exit 2; }
done
DATA=$(mktemp -d)
GAME=""
Xvfb "$DISPLAY_NUM" -screen 0 540x960x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $GAME $XVFB 2>/dev/null || true; rm -rf "$DATA"' EXIT
sleep 1
export DISPLAY=$DISPLAY_NUM ALSOFT_DRIVERS=null
mkdir -p "$OUT"
shot() { import -window root "$OUT/ad-$1.png"; }
wait_for() {  # file, text, seconds
  for _ in $(seq $(($3 * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "ads_screenshots: no '$2' in $1"; return 1
}
# A record with a 5 s interval and play time just short of the review.
"$BIN" --headless --frames 1 --data-dir "$DATA" >/dev/null 2>&1
KEY=Zorvane.HyperCasual.SystemService.SaveData
sqlite3 "$DATA/prefs.db" "update prefs set value=json_set(value, '\$.testGroupValues[1]', 'AdInterval_5',
  '\$.totalPlayTime', 1185.0) where key='$KEY'"

"$BIN" --autoplay --data-dir "$DATA" >"$DATA/game.out" 2>&1 &
GAME=$!
sleep 4
shot banner
wait_for "$DATA/events.jsonl" '"show":"interstitial"' 60
sleep 1.5
shot interstitial
wait_for "$DATA/zorvane.log" "LauncheReviewFlow" 90
sleep 0.2
shot review
kill $GAME; wait $GAME 2>/dev/null || true

# Without the bot: the hidden code 7-9-3-1 (top left, top right, bottom
# right, bottom left) opens the debug menu; its "Rewarded Ad" button loads one.
"$BIN" --data-dir "$DATA" >"$DATA/game2.out" 2>&1 &
GAME=$!
sleep 3
for at in "60 200" "480 200" "480 680" "60 680"; do
  xdotool mousemove $at click 1
  sleep 0.3
done
sleep 0.5
xdotool mousemove 270 550 click 1
wait_for "$DATA/events.jsonl" '"show":"rewarded"' 30
sleep 4
shot rewarded
kill $GAME; wait $GAME 2>/dev/null || true
# An advertisement that never reports its end: its card goes, the emergency
# button stays (a copy of the assets whose network always gets stuck).
cp -r "$(dirname "$0")/../../assets" "$DATA/assets"
sed -i 's/"stuckRate": [0-9.]*/"stuckRate": 1/' "$DATA/assets/Settings/AdNetwork.json"
"$BIN" --autoplay --assets "$DATA/assets" --data-dir "$DATA" >"$DATA/game4.out" 2>&1 &
GAME=$!
wait_for "$DATA/zorvane.log" "closed without reporting its end" 90
sleep 0.3
shot emergency
kill $GAME; wait $GAME 2>/dev/null || true

# Offline: the no-connection window at the first level end.
"$BIN" --autoplay --offline --data-dir "$DATA" >"$DATA/game3.out" 2>&1 &
GAME=$!
wait_for "$DATA/zorvane.log" "NoConnectionWindow: no connection" 90
sleep 0.2
shot no-connection
kill $GAME; wait $GAME 2>/dev/null || true
ls -l "$OUT"/ad-*.png
