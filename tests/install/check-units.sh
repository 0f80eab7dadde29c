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
# The gateway's system service: no session, a user of its own, its queue kept.
system_units=("$prefix"/lib/systemd/system/*.service)
[[ ${#system_units[@]} == 1 ]] || fail "expected the gateway's system unit, found: ${system_units[*]}"
for unit in "${system_units[@]}"; do
  out=$(systemd-analyze --man=no verify "$unit" 2>&1) || fail "systemd-analyze verify $(basename "$unit"): $out"
  [[ -z "$out" ]] || fail "systemd-analyze verify $(basename "$unit"): $out"
  for line in 'Restart=on-failure' 'WantedBy=multi-user.target' 'DynamicUser=yes' 'StateDirectory=nimbrel-gateway'; do
    grep -q "^$line\$" "$unit" || fail "$(basename "$unit") lacks $line"
  done
done
entries=("$prefix"/share/doc/*/examples/*-autostart.desktop)
[[ ${#entries[@]} == 2 ]] || fail "expected two autostart entries, found: ${entries[*]}"
for entry in "${entries[@]}"; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  eval "command=($exec_line)"
  [[ -x "${command[0]}" ]] || fail "$(basename "$entry") starts ${command[0]}, which is not installed"
done
echo "units: ${#units[@]} user services, ${#system_units[@]} system service and ${#entries[@]} autostart entries checked"
