#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source under src/,
# with the flags of BUILD_DIR's compile_commands.json (a configured and built
# tree: the generated ui_ headers must be there), JOBS files at a time.
# Fails on any finding. Usage: run-tidy.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=${JOBS:-$(nproc)}

# First the planted fault: the checks must still find it.
planted=$(clang-tidy --quiet "$root/tools/tidy/planted-fault.cpp" -- -std=c++20 2>&1 || true)
if ! grep -q 'bugprone-use-after-move' <<<"$planted"; then
    echo "tidy: the planted fault in tools/tidy/planted-fault.cpp passed; .clang-tidy checks nothing" >&2
    exit 1
fi

if ! run-clang-tidy -p "$build" -quiet -j "$jobs" "^$root/src/" >"$build/tidy.log" 2>&1; then
    grep -E -A3 '(warning|error): ' "$build/tidy.log" >&2 || cat "$build/tidy.log" >&2
    echo "tidy: findings above (whole output in $build/tidy.log)" >&2
    exit 1
fi
echo "tidy: $(grep -c '^clang-tidy' "$build/tidy.log" || true) sources under src/ are clean"
