#!/usr/bin/env bash
# After the ThreadSanitizer run: fails, showing each, when any test or any
# program a test started wrote a report (TSAN_OPTIONS log_path=DIR/report).
# Usage: show-reports.sh DIR
set -euo pipefail
dir=$1
shopt -s nullglob
reports=("$dir"/report.*)
if [[ ${#reports[@]} -eq 0 ]]; then
  echo "tsan: no report"
  exit 0
fi
for r in "${reports[@]}"; do
  echo "=== $r"
  cat "$r"
done
echo "tsan: ${#reports[@]} reports above" >&2
exit 1
