#!/usr/bin/env bash
# The ward station's part of `cmake --install`, into a fresh prefix: every
# file where a desktop, systemd and man look for it, valid by its own
# validator (the units: check-units.sh); the installed program answers --help and --version without a
# display, refuses an unknown option with status 2, finds its sounds under
# the prefix, wherever that is, and refuses to be a second station on one history.
set -euo pipefail
build=$1 station_id=$2
. "$(dirname "$0")/../support/process-lib.sh"

prefix="$work/prefix with space"
cmake --install "$build" --component station --prefix "$prefix" >"$work/install.log" \
  || { cat "$work/install.log"; fail "cmake --install"; }

for f in bin/nimbrel-station share/nimbrel-station/alarm.wav share/nimbrel-station/technical.wav share/nimbrel-station/low.wav \
         "share/applications/$station_id.desktop" "share/metainfo/$station_id.metainfo.xml" \
         share/icons/hicolor/scalable/apps/nimbrel-station.svg share/icons/hicolor/48x48/apps/nimbrel-station.png \
         share/man/man1/nimbrel-station.1.gz lib/systemd/user/nimbrel-station.service \
         share/doc/nimbrel-station/copyright share/doc/nimbrel-station/changelog.gz \
         share/doc/nimbrel-station/ward-protocol.md share/doc/nimbrel-station/README.md \
         share/doc/nimbrel-station/examples/nimbrel-station-autostart.desktop \
         share/doc/nimbrel-station/examples/nimbrel-ward.conf share/doc/nimbrel-station/examples/nimbrel.acl \
         share/doc/nimbrel-station/examples/station.conf bin/nimbrel-ward-setup; do
  [[ -f "$prefix/$f" ]] || fail "$f is not installed"
done
[[ ! -e "$prefix/bin/nimbrel" ]] || fail "the station's component carries the bedside"

desktop-file-validate "$prefix/share/applications/$station_id.desktop" || fail "desktop-file-validate"
desktop-file-validate "$prefix/share/doc/nimbrel-station/examples/nimbrel-station-autostart.desktop" \
  || fail "desktop-file-validate (autostart)"
appstreamcli validate --no-net "$prefix/share/metainfo/$station_id.metainfo.xml" || fail "appstreamcli validate"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/nimbrel-station.1.gz" 2>&1 >/dev/null || true)
[[ -z "$warnings" ]] || fail "the manual page: $warnings"
grep -qx "Exec=\"$prefix/bin/nimbrel-station\"" "$prefix/share/applications/$station_id.desktop" \
  || fail "the entry does not start $prefix/bin/nimbrel-station"

grep -qx "ExecStart=\"$prefix/bin/nimbrel-station\"" "$prefix/lib/systemd/user/nimbrel-station.service" \
  || fail "the unit does not start $prefix/bin/nimbrel-station"

unset DISPLAY WAYLAND_DISPLAY
program="$prefix/bin/nimbrel-station"
[[ "$(QT_QPA_PLATFORM=xcb "$program" --version)" == "nimbrel-station "* ]] || fail "--version without a display"
QT_QPA_PLATFORM=xcb "$program" --help | grep -q 'station.conf' || fail "--help without a display"
status=0
QT_QPA_PLATFORM=xcb "$program" --no-such-option 2>"$work/option.log" || status=$?
[[ $status == 2 ]] || fail "an unknown option: status $status"
grep -qF "unknown option '--no-such-option'" "$work/option.log" || fail "an unknown option is not named"

# Started from another folder, with a broker that is not there: the sounds
# are found under the prefix (a missing one is said on stderr at the start).
headless_env
export XDG_DATA_HOME="$work/data"
printf '[station]\nbroker = 127.0.0.1\nport = 9\nward = w1\n' >"$work/station.conf"
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && NIMBREL_STATION_CONF="$work/station.conf" exec "$program") 2>"$work/run.log" &
pid=$!
children+=("$pid")
wait_for_line "$work/run.log" "127.0.0.1" "$pid" || { cat "$work/run.log"; fail "the station did not start"; }
# A second station on the same history is refused, and says why; the first goes on.
status=0
NIMBREL_STATION_CONF="$work/station.conf" "$program" 2>"$work/second.log" || status=$?
[[ $status == 2 ]] || { cat "$work/second.log"; fail "a second station on one history: status $status"; }
grep -qF "another station keeps its history in $work/data/nimbrel-station" "$work/second.log" \
  || { cat "$work/second.log"; fail "the second station does not say why it is refused"; }
running "$pid" || fail "the first station ended when the second was refused"
end_with_term "$pid"
[[ $ended == 0 ]] || { cat "$work/run.log"; fail "the station ended with $ended"; }
if grep -qF "cannot be played" "$work/run.log"; then cat "$work/run.log"; fail "the installed station lacks its sounds"; fi

echo "station install: $(find "$prefix" -type f | wc -l) files; entry, AppStream data, manual page, unit and sounds checked"
