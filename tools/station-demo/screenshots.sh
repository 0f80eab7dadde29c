#!/usr/bin/env bash
# screenshots.sh: makes docs/station.png and docs/station-trend.png again, under
# a virtual screen of its own: `xvfb-run -a -s '-screen 0 1920x1080x24' tools/station-demo/screenshots.sh`.
# The ward of `make station` (three simulated bedsides) with beds 4 to 12
# played by play-ward.sh; then bed 5's tile is clicked for its trend.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NIMBREL_DEMO_PORT=${NIMBREL_DEMO_PORT:-18893}
rm -rf build/station-demo
scripts/station.sh > build/station-shots.log 2>&1 &
demo=$!
trap 'kill $demo 2>/dev/null; wait $demo 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  wid=$(xdotool search --name "ナースステーション" 2>/dev/null | head -1 || true)
  [[ -n "$wid" ]] && break
  sleep 0.2
done
tools/station-demo/play-ward.sh "$NIMBREL_DEMO_PORT" &
player=$!
trap 'kill $player $demo 2>/dev/null; wait $demo 2>/dev/null || true' EXIT
sleep 3
xdotool windowmove "$wid" 0 0
xdotool windowsize "$wid" 1440 760
xdotool windowraise "$wid"
sleep 2
import -window "$wid" docs/station.png
# Bed 5 is the fifth tile of the first row.
xdotool mousemove --window "$wid" $((4 * 236 + 60)) 90 click 1
sleep 2
trend=$(xdotool search --name "トレンド" | head -1)
import -window "$trend" docs/station-trend.png
