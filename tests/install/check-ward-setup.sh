#!/usr/bin/env bash
# The example broker configuration, docs/mosquitto.conf, dropped into the
# conf.d of Debian's own mosquitto.conf, starts a broker. Then a ward made by
# nimbrel-ward-setup and nothing else: a broker started on
# Debian's own mosquitto.conf with the tool's snippet in its conf.d (as the
# README tells it, key readable by Mosquitto's user), then a bed and a
# station connecting over TLS with the tool's files. The broker as made keeps
# its promises: a bed's login cannot write as another bed nor take the
# station's client id, and an alarm queued for an absent station survives the
# broker's kill -9.
# Usage: check-ward-setup.sh TOOL BEDSIDE STATION [--certificates]
set -euo pipefail
tool=$1 bedside=$2 station=$3 mode=${4:-}
. "$(dirname "$0")/../support/process-lib.sh"

[[ -f /etc/mosquitto/mosquitto.conf ]] || fail "Debian's /etc/mosquitto/mosquitto.conf is not there"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$tool" --ward w9 --host 127.0.0.1 --port "$port" --beds "01 02" --stations desk1 --gateways hl7 $mode "$work/out" >"$work/tool.log" \
  || { cat "$work/tool.log"; fail "the tool"; }
for conf in beds/01/ward.conf stations/desk1/station.conf gateways/hl7/gateway.conf; do
  [[ "$(stat -c %a "$work/out/$conf")" == 600 ]] || fail "$conf, with a password or key, is open to others"
done
# The gateway's login reads the beds and writes its own queue's report, no more.
grep -qx 'name = hl7' "$work/out/gateways/hl7/gateway.conf" || fail "the gateway's file does not name it"
[[ -n $mode ]] || grep -qx 'username = nimbrel-gateway-w9-hl7' "$work/out/gateways/hl7/gateway.conf" \
  || fail "the gateway's login is not its client id"
grep -A2 -x 'user nimbrel-gateway-w9-hl7' "$work/out/broker/nimbrel/acl" | tr '\n' ' ' \
  | grep -qx 'user nimbrel-gateway-w9-hl7 topic read nimbrel/v1/w9/bed/# topic write nimbrel/v1/w9/gateway/hl7/# ' \
  || fail "the gateway's ACL lines"
if [[ -z $mode ]]; then
  grep -q '^password = .\{20,\}' "$work/out/beds/01/ward.conf" || fail "no password in the bed's ward.conf"
  ! grep -rq "$(sed -n 's/^password = //p' "$work/out/beds/01/ward.conf")" "$work/out/broker" || fail "a password in the clear on the broker's side"
else
  [[ "$(stat -c %a "$work/out/beds/01/bed.key")" == 600 ]] || fail "the bed's key is open to others"
fi

# Debian's main file, its paths moved into this check's folder, and the
# tool's files where the README puts them. Mosquitto drops to its own user
# (when started as root) before it reads the key and writes its database.
etc="$work/etc"
mkdir -p "$etc/conf.d" "$work/db"
cp -r "$work/out/broker/nimbrel" "$etc/nimbrel"
sed -e "s|^pid_file .*|pid_file $work/db/mosquitto.pid|" -e "s|^persistence_location .*|persistence_location $work/db/|" \
    -e "s|^log_dest file .*|log_dest file $work/mosquitto.log|" -e "s|^include_dir .*|include_dir $etc/conf.d|" \
    /etc/mosquitto/mosquitto.conf >"$etc/mosquitto.conf"
# The example of the docs names a password file; a ward of certificates has an empty one.
[[ -f "$etc/nimbrel/passwd" ]] || { : >"$etc/nimbrel/passwd"; chmod 640 "$etc/nimbrel/passwd"; }
if [[ $(id -u) == 0 ]] && id mosquitto >/dev/null 2>&1; then
  chmod 755 "$work"
  chgrp mosquitto "$etc/nimbrel/broker.key" "$etc/nimbrel/passwd"
  chown mosquitto "$work/db"
  touch "$work/mosquitto.log" && chown mosquitto "$work/mosquitto.log"
fi

start_broker() {
  mosquitto -c "$etc/mosquitto.conf" >>"$work/broker.out" 2>&1 &
  broker=$!
  children+=("$broker")
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q "Opening ipv4 listen socket on port $port" "$work/mosquitto.log" 2>/dev/null && return 0
    running "$broker" || break
    sleep 0.1
  done
  cat "$work/broker.out" "$work/mosquitto.log" 2>/dev/null
  fail "the broker did not start on Debian's mosquitto.conf with the tool's snippet"
}

# The example of the docs, on the tool's certificates and logins (an empty
# password file where the ward logs in by certificate).
sed -e "s|/etc/mosquitto/nimbrel|$etc/nimbrel|g" -e "s|^listener 8883$|listener $port|" \
  "$(dirname "$0")/../../docs/mosquitto.conf" >"$etc/conf.d/example.conf"
start_broker
kill -TERM "$broker"
wait "$broker" 2>/dev/null || true
rm "$etc/conf.d/example.conf"
: >"$work/mosquitto.log"

sed "s|/etc/mosquitto/nimbrel|$etc/nimbrel|g" "$work/out/broker/conf.d/nimbrel-w9.conf" >"$etc/conf.d/nimbrel-w9.conf"
start_broker

headless_env
export XDG_DATA_HOME="$work/data" NIMBREL_STATION_REPORT=1 NIMBREL_TEST_GUARD_DIR="$work/guard"
mkdir -p "$work/guard" "$work/bed"
NIMBREL_STATION_CONF="$work/out/stations/desk1/station.conf" "$station" 2>"$work/station.log" &
station_pid=$!
children+=("$station_pid")
(cd "$work/bed" && NIMBREL_WARD_CONF="$work/out/beds/01/ward.conf" exec "$bedside") 2>"$work/bed.log" &
bed_pid=$!
children+=("$bed_pid")
wait_for_line "$work/bed.log" "ward link: connected" "$bed_pid" || { cat "$work/bed.log"; fail "the bed did not connect over TLS"; }
wait_for_line "$work/station.log" "station: bed 01" "$station_pid" || { cat "$work/station.log"; fail "the station does not see bed 01"; }

# Bed 02's login: what it writes as itself arrives, what it writes as bed 03
# does not, and asking for the station's client id does not take its session.
pub() { # MEMBER-FOLDER CLIENT-ID TOPIC MESSAGE [RETAIN]: published with that member's login
  local conf=("$1"/*.conf) login=()
  if [[ -f "$1/bed.crt" ]]; then
    login=(--cert "$1/bed.crt" --key "$1/bed.key")
  else
    login=(-u "$(sed -n 's/^username = //p' "${conf[0]}")" -P "$(sed -n 's/^password = //p' "${conf[0]}")")
  fi
  mosquitto_pub -h 127.0.0.1 -p "$port" --cafile "$work/out/ca/ca.crt" "${login[@]}" -i "$2" -q 1 ${5:+-r} \
    -t "$3" -m "$4"
}
online='{"schema":1,"session":1,"online":true,"ts":1700000000000}'
pub "$work/out/beds/02" nimbrel-station-w9-desk1 nimbrel/v1/w9/bed/03/status "$online" retain || true
pub "$work/out/beds/02" nimbrel-station-w9-desk1 nimbrel/v1/w9/bed/02/status "$online" retain
wait_for_line "$work/station.log" "station: bed 02" "$station_pid" || { cat "$work/station.log"; fail "bed 02's own status did not arrive"; }
sleep 1
! grep -qF "station: bed 03" "$work/station.log" || fail "bed 02's login wrote as bed 03"
if grep -q "already connected, closing old connection" "$work/mosquitto.log"; then
  grep -i "connect" "$work/mosquitto.log"
  fail "bed 02's login took another's session"
fi
running "$station_pid" || fail "the station ended"

# The station away, an alarm queued for it, the broker killed after its autosave.
end_with_term "$station_pid"
end_with_term "$bed_pid"
alarm='{"schema":1,"session":1700000000000,"seq":1,"ts":1700000001000,"kind":"alarm_raised","value":712,"level":640,"direction":"above","delay_s":10,"mode":"drip"}'
pub "$work/out/beds/01" nimbrel-w9-01 nimbrel/v1/w9/bed/01/event "$alarm"
sleep 6.5 # past the snippet's autosave_interval of 5 s
kill -KILL "$broker"
wait "$broker" 2>/dev/null || true
start_broker
NIMBREL_STATION_CONF="$work/out/stations/desk1/station.conf" "$station" 2>"$work/station2.log" &
station_pid=$!
children+=("$station_pid")
wait_for_line "$work/station2.log" "alarm_raised" "$station_pid" \
  || { cat "$work/station2.log"; fail "the alarm queued for the station was lost with the broker"; }
end_with_term "$station_pid"
echo "ward setup${mode:+ ($mode)}: broker on Debian's mosquitto.conf, bed and station over TLS, logins bound, queue kept across kill -9"
