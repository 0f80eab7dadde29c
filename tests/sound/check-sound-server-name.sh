#!/usr/bin/env bash
# The program as a real sound server sees it: a PulseAudio server of this
# test's own (a null sink, a socket in a temporary folder) lists the program's
# stream under the name "nimbrel", not "SDL Application", and calls it the alarm.
set -euo pipefail
program=$1 sound=$2
. "$(dirname "$0")/../support/process-lib.sh"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export NIMBREL_TEST_GUARD_DIR="$XDG_RUNTIME_DIR" # the test build's guard, this test's alone
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/monitor"
chmod 700 "$XDG_RUNTIME_DIR"
socket="$work/run/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr \
  -L module-null-sink -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  >"$work/server.log" 2>&1 &
children+=($!)
server="unix:$socket"
for ((i = 0; i < 100; i++)); do pactl -s "$server" info >/dev/null 2>&1 && break; sleep 0.1; done
pactl -s "$server" info >/dev/null 2>&1 || { cat "$work/server.log"; fail "the sound server did not start"; }

headless_env
export SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="$server"
cp "$sound" "$work/monitor/alarm.wav"
cd "$work/monitor"
start_shown "$work/program.log" "$program" || { cat "$work/program.log"; fail "no window"; }
# The device is opened while the panel is built; the stream is there from then on.
for ((i = 0; i < 100; i++)); do
  streams=$(pactl -s "$server" list sink-inputs)
  [[ -n "$streams" ]] && break
  sleep 0.1
done
echo "$streams" | grep -E 'application.name|media.name'
echo "$streams" | grep -qx $'\t\tapplication.name = "nimbrel"' || fail "the stream is not named nimbrel"
echo "$streams" | grep -qx $'\t\tmedia.name = "alarm"' || fail "the stream is not called the alarm"
end_with_term "$pid"
[[ $ended == 0 ]] || fail "the program ended with $ended"
echo "sound server: the program's stream is \"nimbrel\" / \"alarm\""
