#!/usr/bin/env bash
# play-ward.sh PORT [WARD]: plays beds 4 to 12 of a ward to the broker on
# 127.0.0.1:PORT with mosquitto_pub, for a picture of the station or a try
# of it: monitoring beds in drip and surface mode, bed 5 in alarm with an hour
# of trend behind it, bed 8 lost (its will), bed 9 whose bedside cannot sound.
# Then it goes on as the beds' heartbeat, a state every 5 s, so that they stay
# heard for as long as it runs; stop it with Ctrl+C (or a signal), and the
# station sees them fall silent.
# With PLAY_WARD_PRINT set nothing is sent and no heartbeat
# follows: each message is printed as
# "TOPIC PAYLOAD", one a line, which the protocol's tests read with the
# station's reader, so the payloads written out here cannot drift from it.
set -euo pipefail
port=$1
ward=${2:-demo}
now=$(($(date +%s) * 1000))
pub() {
  if [[ -z ${PLAY_WARD_PRINT:-} ]]; then
    mosquitto_pub -h 127.0.0.1 -p "$port" -q 1 "$@"
    return
  fi
  local topic='' message='' lines=0
  while (($#)); do
    case $1 in
      -t) topic=$2; shift ;;
      -m) message=$2; shift ;;
      -l) lines=1 ;;
    esac
    shift
  done
  if ((lines)); then
    while IFS= read -r message; do printf '%s %s\n' "$topic" "$message"; done
  else
    printf '%s %s\n' "$topic" "$message"
  fi
}

seq=1
state() { # bed mode state value level alarm flow sound_ready
  printf '{"schema":1,"session":%s,"seq":%s,"ts":%s,"mode":"%s","state":"%s","method":"manual","input":0,"value":%s,"level":%s,"direction":"above","delay_s":10,"armed":%s,"alarm":%s,"flow_ml_h":%s,"drops":%s,"drops_per_ml":20,"attached":true,"sound_ready":%s,"led":false,"status1":"","status2":""}' \
    "$now" "$seq" "$(($(date +%s) * 1000))" "$2" "$3" "$4" "$5" "$6" "$6" "$7" "$(($7 / 3))" "$8"
}

bed_state() { # bed: its picture, the same at every heartbeat
  case $1 in
    5) state "$1" drip monitoring 712 640 true 95 true ;;
    7) state "$1" surface monitoring 380 600 false 0 true ;;
    9) state "$1" drip monitoring 430 640 false 110 false ;;
    11) state "$1" drip idle 400 640 false 0 true ;;
    *) state "$1" drip monitoring $((380 + $1 * 7)) 640 false $((80 + $1 * 5)) true ;;
  esac
}

for bed in 4 5 6 7 8 9 10 11 12; do
  topic=nimbrel/v1/$ward/bed/$bed
  pub -r -t "$topic/status" -m "{\"schema\":1,\"session\":$now,\"online\":true,\"ts\":$now}"
  s=$(bed_state $bed)
  pub -r -t "$topic/state" -m "$s"
done

# An hour of bed 5's trend, a point every 10 s: a value that drifts up to the level.
for ((i = 360; i > 0; i--)); do
  ts=$((now - i * 10000))
  v=$((450 + (360 - i) * 260 / 360 + (i % 7) * 3))
  printf '{"schema":1,"session":%s,"ts":%s,"period_ms":1000,"samples":1000,"min":%s,"max":%s,"last":%s,"level":640,"drops":%s}\n' \
    "$now" "$ts" $((v - 15)) $((v + 15)) "$v" $((1 + i % 2))
done | pub -t "nimbrel/v1/$ward/bed/5/trend" -l
pub -t "nimbrel/v1/$ward/bed/5/event" -m "{\"schema\":1,\"session\":$now,\"seq\":1,\"ts\":$now,\"kind\":\"alarm_raised\",\"value\":712,\"level\":640,\"direction\":\"above\",\"delay_s\":10,\"mode\":\"drip\"}"
# Bed 8's will, as the broker sends it when the bed is gone.
pub -r -t "nimbrel/v1/$ward/bed/8/status" -m "{\"schema\":1,\"session\":$now,\"online\":false,\"reason\":\"lost\"}"

# The heartbeat: every bed but the lost one says its state again every 5 s.
[[ -z ${PLAY_WARD_PRINT:-} ]] || exit 0
while sleep 5; do
  seq=$((seq + 1))
  for bed in 4 5 6 7 9 10 11 12; do
    pub -r -t "nimbrel/v1/$ward/bed/$bed/state" -m "$(bed_state $bed)"
  done
done
