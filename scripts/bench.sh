#!/usr/bin/env bash
# Runs every benchmark that the build made and prints its figures.
set -u
cd "$(dirname "$0")/../build" || exit 1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
for b in bench-*; do
  [[ -x "$b" ]] || continue
  echo "== $b"
  ./"$b" || status=1
done
if [[ -x bench-board ]]; then
  echo "== bench-board phidget22"
  ./bench-board phidget22 || status=1
fi
exit $status
