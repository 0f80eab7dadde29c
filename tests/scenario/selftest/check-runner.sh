#!/usr/bin/env bash
# The scenario runner must be able to fail: a wrong expect fails its file
# (status 1), an unknown command or a malformed line stops it (status 2), and
# the closing line counts files.
set -u
runner=$1
dir=$(dirname "$0")
bad=0

check() { # NAME WANTED-STATUS WANTED-LAST-LINE [GREP-PATTERN]
  local out status
  out=$("$runner" "$dir/$1" 2>/dev/null)
  status=$?
  if [[ $status -ne $2 ]]; then echo "$1: status $status, wanted $2"; bad=1; fi
  if [[ "$(tail -n 1 <<<"$out")" != "$3" ]]; then echo "$1: last line '$(tail -n 1 <<<"$out")', wanted '$3'"; bad=1; fi
  if [[ -n "${4:-}" ]] && ! grep -qE "$4" <<<"$out"; then echo "$1: no line matching '$4'"; bad=1; fi
}

check holds.scn 0 "1 passed, 0 failed" '^expect ok$'
check fails.scn 1 "0 passed, 1 failed" '^expect FAILED m_nState: got 0, wanted 2$'
check fails.scn 1 "0 passed, 1 failed" '^expect FAILED m_strStatus2: got "待機中", wanted "モニター中"$'
check unknown-command.scn 2 "0 passed, 1 failed" 'unknown-command.scn:2: unknown command'
check malformed.scn 2 "0 passed, 1 failed" 'malformed.scn:1: settings takes ten values'

# Several files: each counts, and the worst status wins.
out=$("$runner" "$dir/holds.scn" "$dir/fails.scn" "$dir/holds.scn" 2>/dev/null); status=$?
[[ $status -eq 1 && "$(tail -n 1 <<<"$out")" == "2 passed, 1 failed" ]] || { echo "three files: status $status, '$(tail -n 1 <<<"$out")'"; bad=1; }

[[ $bad -eq 0 ]] && echo "runner self-test: all checks held"
exit $bad
