#!/usr/bin/env bash
# The C++ sources of the tree, as git knows them, against .clang-format:
# `check-format.sh` fails naming every file clang-format would change;
# `check-format.sh --fix` formats them in place.
# Usage: check-format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "format: git lists no source under $root" >&2
  exit 1
fi
if [[ ${1:-} == --fix ]]; then
  clang-format -i --style=file "${files[@]}"
  echo "format: ${#files[@]} sources formatted"
  exit 0
fi
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (make setup)" >&2; exit 1; }
# Each file on its own, several at a time; a file that differs prints its
# name, one short line, which parallel runs cannot garble.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --dry-run -Werror --style=file "$1" >/dev/null 2>&1 || echo "$1"' _ {} |
  sort)
if [[ ${#bad[@]} -gt 0 ]]; then
  printf '%s\n' "${bad[@]}" >&2
  echo "format: ${#bad[@]} of ${#files[@]} sources differ from .clang-format; tools/format/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "format: all ${#files[@]} sources keep to .clang-format"
