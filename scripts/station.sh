#!/usr/bin/env bash
# `make station`: a ward on this desktop. Starts a Mosquitto broker on a
# loopback port, three bedside monitors on simulated boards (beds 1 to 3 of
# ward "demo", each with its virtual board window to play drops or an
# emptying bag), and the ward station; closing the station ends them all.
# Everything lives in build/station-demo/, the station's history too, so it
# is kept from one run to the next. NIMBREL_DEMO_PORT picks the port (18883).
#
# The monitor takes one guard per user, so three of them on one desktop would
# refuse each other: the beds here are the program's test build, whose guard
# is the folder it is given (NIMBREL_TEST_GUARD_DIR), one folder a bed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "station: no display; start it from a desktop session, or under xvfb-run" >&2
  exit 1
fi
port=${NIMBREL_DEMO_PORT:-18883}
demo=$root/build/station-demo
mkdir -p "$demo"
chmod 700 "$demo"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" > "$demo/mosquitto.conf"
mosquitto -c "$demo/mosquitto.conf" > "$demo/mosquitto.log" 2>&1 &
pids+=($!)
sleep 0.5
if ! kill -0 "${pids[0]}" 2>/dev/null; then
  echo "station: the broker did not start (is port $port taken? set NIMBREL_DEMO_PORT):" >&2
  cat "$demo/mosquitto.log" >&2
  exit 1
fi

for bed in 1 2 3; do
  dir=$demo/bed$bed
  mkdir -p "$dir/runtime" "$dir/run"
  chmod 700 "$dir/runtime"
  cp -f "$root/build/run/alarm.wav" "$dir/run/alarm.wav"
  printf '[ward]\nbroker = 127.0.0.1\nport = %s\nward = demo\nbed = %s\n' "$port" "$bed" > "$dir/ward.conf"
  (cd "$dir/run" && NIMBREL_TEST_GUARD_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/config NIMBREL_WARD_CONF=$dir/ward.conf \
     NIMBREL_BOARD=sim exec "$root/build/nimbrel-test-program") &
  pids+=($!)
done

printf '[station]\nbroker = 127.0.0.1\nport = %s\nward = demo\n' "$port" > "$demo/station.conf"
NIMBREL_STATION_CONF=$demo/station.conf XDG_DATA_HOME=$demo/data "$root/build/nimbrel-station" "$@"
