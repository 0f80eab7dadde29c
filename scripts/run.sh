#!/usr/bin/env bash
# `make run`: starts the monitor on the desktop with the simulated board and
# its window, in build/run/, which holds the shipped alarm.wav and keeps the
# settings file between runs. NIMBREL_BOARD set in the environment wins, so
# `NIMBREL_BOARD=phidget21 make run` watches a real board.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/run
if [[ ! -f build/run/alarm.wav && -f src/res/alarm.wav ]]; then
  cp src/res/alarm.wav build/run/alarm.wav
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop session," >&2
  echo "     or on a virtual screen large enough for both windows: xvfb-run -s '-screen 0 1024x768x24' make run" >&2
  exit 1
fi
cd build/run
export NIMBREL_BOARD="${NIMBREL_BOARD:-sim}"
exec ../nimbrel "$@"
