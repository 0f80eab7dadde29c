#!/usr/bin/env bash
# The user services and the kiosk's autostart entries that `cmake --install`
# lays out, checked by systemd's and the desktop's own validators for the
# prefix they were written for. A warning counts as a failure: a unit that
# systemd only grumbles about is one line in a journal nobody reads.
set -euo pipefail
build=$1
. "$(dirname "$0")/../support/process-lib.sh"

prefix="$work/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

mkdir -m 700 "$work/xdg-runtime"
units=("$prefix"/lib/systemd/user/*.service)
[[ ${#units[@]} == 2 ]] || fail "expected the bedside's and the station's units, found: ${units[*]}"
for unit in "${units[@]}"; do
  out=$(XDG_RUNTIME_DIR="$work/xdg-runtime" systemd-analyze --user --man=no verify "$unit" 2>&1) \
    || fail "systemd-analyze verify $(basename "$unit"): $out"
  [[ -z "$out" ]] || fail "systemd-analyze verify $(basename "$unit"): $out"
  grep -q '^Restart=on-failure$' "$unit" || fail "$(basename "$unit") is not restarted on failure"
  grep -q '^WantedBy=graphical-session.target$' "$unit" || fail "$(basename "$unit") is not started with the session"
done
entries=("$prefix"/share/doc/*/examples/*-autostart.desktop)
[[ ${#entries[@]} == 2 ]] || fail "expected two autostart entries, found: ${entries[*]}"
for entry in "${entries[@]}"; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  eval "command=($exec_line)"
  [[ -x "${command[0]}" ]] || fail "$(basename "$entry") starts ${command[0]}, which is not installed"
done
echo "units: ${#units[@]} user services and ${#entries[@]} autostart entries checked"
