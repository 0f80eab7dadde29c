#!/usr/bin/env bash
# The program on a Wayland desktop: a headless weston of this test's own, the
# program on Qt's wayland platform with the simulated board's window beside
# it; it paints its panel and ends in order on SIGTERM.
set -euo pipefail
program=$1
. "$(dirname "$0")/../support/process-lib.sh"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export NIMBREL_TEST_GUARD_DIR="$XDG_RUNTIME_DIR" # the test build's guard, this test's alone
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/monitor"
chmod 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=wayland-nimbrel --idle-time=0 >"$work/weston.log" 2>&1 &
children+=($!)
for ((i = 0; i < 100; i++)); do [[ -S "$XDG_RUNTIME_DIR/wayland-nimbrel" ]] && break; sleep 0.1; done
[[ -S "$XDG_RUNTIME_DIR/wayland-nimbrel" ]] || { cat "$work/weston.log"; fail "weston did not start"; }

headless_env
export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-nimbrel NIMBREL_BOARD=sim
cd "$work/monitor"
start_shown "$work/program.log" "$program" || { cat "$work/program.log"; fail "no window on Wayland"; }
end_with_term "$pid"
[[ $ended == 0 ]] || { cat "$work/program.log"; fail "the program ended with $ended"; }
echo "wayland: painted under weston, ended in order"
