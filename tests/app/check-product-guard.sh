#!/usr/bin/env bash
# The program itself (not its test build) takes the user's one guard: a start
# with another XDG_RUNTIME_DIR, or with none, finds it held. Then, while it
# holds that guard, COMMAND (when given) must pass: a check that runs beside a
# monitor of the same user, as every test must.
#
# The user's real guard is never touched: the check runs in a mount namespace
# of its own, with empty folders over /tmp and /run/user, where the program's
# choice of lock file (/run/user/UID or /tmp) lands on a file of this check;
# the folders under the old /tmp are mounted back, as the tree may be there.
# Where the system gives no such namespace, the check is skipped (77).
# Usage: check-product-guard.sh PROGRAM [COMMAND ARG...]
set -euo pipefail
program=$1
shift

if [[ -z "${NIMBREL_OWN_MOUNTS:-}" ]]; then
  if ! unshare --mount --map-root-user true 2>/dev/null; then
    echo "product guard: no mount namespace of its own here; skipped"
    exit 77
  fi
  exec unshare --mount --map-root-user env NIMBREL_OWN_MOUNTS=1 "$0" "$program" "$@"
fi
# The folders of the old /tmp come back over the empty one (a checkout or a
# build may live there), its loose files do not: the user's lock file is one.
exec 9</tmp
mount -t tmpfs -o mode=1777 nimbrel-tmp /tmp
for entry in /proc/self/fd/9/*; do
  [[ -d "$entry" && ! -L "$entry" ]] || continue
  name=${entry##*/}
  mkdir "/tmp/$name"
  # Another test's folder may go away meanwhile: it is then not needed here.
  mount --no-canonicalize --bind "/proc/self/fd/9/$name" "/tmp/$name" 2>/dev/null || rmdir "/tmp/$name"
done
exec 9<&-
if [[ -d /run/user ]]; then mount -t tmpfs -o mode=0755 nimbrel-run-user /run/user; fi
. "$(dirname "$0")/../support/process-lib.sh"

headless_env
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/first" "$work/second" "$work/other-run"
chmod 700 "$XDG_RUNTIME_DIR" "$work/other-run"

cd "$work/first"
start_shown "$work/first.log" "$program" || { cat "$work/first.log"; fail "the first start shows no window"; }

cd "$work/second"
for runtime in "XDG_RUNTIME_DIR=$work/other-run" "-u XDG_RUNTIME_DIR"; do
  status=0
  # shellcheck disable=SC2086 # the two words of `-u NAME`
  env $runtime "$program" 2>"$work/second.log" || status=$?
  [[ $status == 1 ]] || { cat "$work/second.log"; fail "a second start with env $runtime: status $status"; }
  grep -qF "nimbrel: message: 二重起動です" "$work/second.log" || { cat "$work/second.log"; fail "env $runtime: not refused"; }
done

if (($# > 0)); then
  "$@" || fail "$* failed while a monitor of this user runs"
fi

running "$pid" || fail "the first instance ended"
end_with_term "$pid"
[[ $ended == 0 ]] || fail "the first instance ended with $ended"
echo "product guard: one per user whatever XDG_RUNTIME_DIR says${1:+; $(basename "$1") passed beside it}"
