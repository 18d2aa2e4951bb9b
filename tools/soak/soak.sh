#!/usr/bin/env bash
# Soak: the game plays LEVELS levels by itself, headless (default 1000).
# Prints the resident memory every 100 levels, then the run's errors and
# warnings; fails when a level logged an error or memory at the last level is
# more than 10 % away from memory at level 100.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
levels="${1:-1000}"
bin="build/release/zorvane"
[ -x "$bin" ] || { echo "soak: build first (./zv build release)" >&2; exit 2; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# A few levels beyond, so that the last hundred is measured while it still runs.
"$bin" --headless --autoplay --levels "$((levels + 5))" --fixed-dt 0.016666 --seed 1 \
  --data-dir "$dir/data" --report "$dir/report.json" > /dev/null 2>&1 &
pid=$!
next=100 first="" last="" start=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  n=$(grep -c '"event":"level_start"' "$dir/data/events.jsonl" 2>/dev/null || true)
  if [ "${n:-0}" -ge "$next" ] && [ "$next" -le "$levels" ]; then
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] || break
    echo "level $n: ${rss} kB resident, $((SECONDS - start)) s"
    [ -z "$first" ] && first="$rss"
    last="$rss"
    next=$((next + 100))
  fi
  sleep 0.2
done
status=0
wait "$pid" || status=$?
errors=$(grep -o '"errors": [0-9]*' "$dir/report.json" | grep -o '[0-9]*$')
warnings=$(grep -o '"warnings": [0-9]*' "$dir/report.json" | grep -o '[0-9]*$')
cleared=$(grep -o '"levelsCleared": [0-9]*' "$dir/report.json" | grep -o '[0-9]*$')
echo "exit $status, $cleared levels cleared, $errors errors, $warnings warnings, $((SECONDS - start)) s"
[ "$status" -eq 0 ] && [ "$errors" -eq 0 ] && [ "$cleared" -ge "$levels" ] || exit 1
if [ -n "$first" ] && [ -n "$last" ]; then
  awk -v a="$first" -v b="$last" 'BEGIN { d = (b - a) / a * 100; printf "memory from level 100 to the last: %+.1f %%\n", d; exit (d > 10 || d < -10) }'
fi
