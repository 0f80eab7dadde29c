#!/usr/bin/env bash
# Every ctest case says by a label what it needs, so that one kind can be run
# alone (`ctest -L broker`): unit (nothing but its own process), display (a
# window, offscreen or on a display server of the test's own), process (it
# starts other programs), broker (a Mosquitto of its own), sound (SDL's or a
# sound server's real output). Fails, naming them, when a case has none.
# Usage: check-labels.sh BUILD_DIR
set -euo pipefail
build=$1
kinds='^(unit|display|process|broker|sound)$'

names() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p'; }

all=$(names)
if [[ -z $all ]]; then
  echo "labels: ctest lists no case in $build" >&2
  exit 1
fi
missing=$(names -LE "$kinds")
if [[ -n $missing ]]; then
  echo "labels: these cases say nothing of what they need; give each a label of unit, display, process, broker, sound (CONTRIBUTING.md, \"Test\"):" >&2
  echo "$missing" >&2
  exit 1
fi
echo "labels: all $(wc -l <<<"$all") cases say what they need"
