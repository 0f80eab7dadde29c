# Shared by the checks that run the program as a process from a shell script:
# failing with a reason, and a program started headless and waited for with a bound.

fail() { echo "FAIL: $*" >&2; exit 1; }

# A temporary folder, removed at the end together with every program the
# check started in the background (listed in `children`) that still runs.
children=()
work=$(mktemp -d)
cleanup() {
  local pid
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The environment of a headless start with no board and no sound server.
headless_env() {
  export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy NIMBREL_BOARD=none
  export NIMBREL_MESSAGES=stderr NIMBREL_REPORT_PAINT=1
  unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME
}

# True while PID runs (a child that has ended but not been waited for does not).
running() { [[ -r "/proc/$1/status" ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

# wait_for_line FILE TEXT PID: true once FILE holds TEXT; false when PID ends
# first or 30 s pass.
wait_for_line() {
  local i
  for ((i = 0; i < 300; i++)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    running "$3" || break
    sleep 0.1
  done
  grep -qF -- "$2" "$1" 2>/dev/null
}

# start_shown LOG PROGRAM [ARG...]: PROGRAM in the background with its stderr
# in LOG, until it has painted its panel (false when it ends first or 30 s
# pass); `pid` is its process id.
start_shown() {
  local log=$1
  shift
  "$@" 2>"$log" &
  pid=$!
  children+=("$pid")
  wait_for_line "$log" "nimbrel: first paint" "$pid"
}

# end_with_term PID: sends SIGTERM to the child PID and sets `ended` to its
# exit status, or to "killed" when it had not ended after 30 s.
end_with_term() {
  kill -TERM "$1"
  local i
  for ((i = 0; i < 300; i++)); do
    running "$1" || break
    sleep 0.1
  done
  # A process in the middle of its end can look alive for a moment after it
  # looked ended (its /proc entry is read while it goes), so a KILL that finds
  # it gone means it ended by itself: its status is then the one wait gives.
  if running "$1" && kill -KILL "$1" 2>/dev/null; then
    wait "$1" || true
    ended=killed
    return
  fi
  ended=0
  wait "$1" || ended=$?
}
