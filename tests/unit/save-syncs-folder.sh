#!/usr/bin/env bash
# A save renames its new file over "nimbrel.dat" and then flushes the folder
# that holds the name, so that a power cut right after the save keeps the new
# file. Watched from outside with strace on the scenario runner's save.
# Usage: save-syncs-folder.sh RUNNER SCENARIO
set -euo pipefail
runner=$1 scenario=$2
if ! strace -qq -e trace=none true 2>/dev/null; then
  echo "strace cannot trace here"; exit 77
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# LeakSanitizer cannot run under a tracer; the sanitizer build's other checks stay.
ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" \
  strace -f -qq -e trace=openat,rename,renameat,renameat2,fsync -o "$log" "$runner" "$scenario" >/dev/null

# After the rename onto nimbrel.dat: an fsync of a descriptor opened as a folder.
awk '
  /rename.*"nimbrel\.dat\.[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]".*"[^"]*nimbrel\.dat"\) = 0/ { renamed = 1; next }
  renamed && /openat\(.*O_DIRECTORY.*\) = [0-9]+$/ { split($0, a, "= "); dirfd[a[2]] = 1; next }
  renamed && /fsync\([0-9]+\) *= 0/ { match($0, /fsync\([0-9]+\)/); fd = substr($0, RSTART + 6, RLENGTH - 7); if (fd in dirfd) synced = 1 }
  END {
    if (!renamed) { print "no rename onto nimbrel.dat was seen"; exit 1 }
    if (!synced) { print "the folder was not flushed after the rename"; exit 1 }
    print "the folder was flushed after the rename"
  }' "$log"
