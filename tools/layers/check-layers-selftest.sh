#!/usr/bin/env bash
# The layer check must catch what it is for: a copy of src/ with a panel file
# that includes the virtual board, and a product file that includes a test
# double, must fail, naming both; the tree as it is must pass.
set -uo pipefail
here=$(dirname "$0")
src=$here/../../src
"$here/check-layers.sh" "$src" >/dev/null || { echo "selftest: the tree itself fails the check"; exit 1; }

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cp -r "$src" "$tmp/src"
echo '#include "backends/board/sim/VirtualBoardWindow.h"' >>"$tmp/src/monitor/Drawing.cpp"
echo '#include "support/ScriptedBoard.h"' >>"$tmp/src/app/main.cpp"
out=$("$here/check-layers.sh" "$tmp/src") && { echo "selftest: planted includes passed"; exit 1; }
for want in 'monitor/Drawing.cpp' 'app/main.cpp'; do
    grep -q "$want" <<<"$out" || { echo "selftest: $want not named:"; echo "$out"; exit 1; }
done
echo "selftest: the check fails planted includes and passes the tree"
