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
exit $status
