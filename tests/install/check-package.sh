#!/usr/bin/env bash
# The Debian packages, made by CPack from the build as it is (nothing is
# rebuilt), nimbrel (the bedside) and nimbrel-station: lintian finds no error
# and no missing hardening in either, their dependencies come from the
# binaries and name the fonts (and the station's SQLite driver), the programs
# are built hardened (fortified calls, stack protector, PIE, full RELRO), and
# unpacked into an empty root with dpkg -x each program answers --version.
set -euo pipefail
build=$1 app_id=$2 version=$3
. "$(dirname "$0")/../support/process-lib.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/nimbrel_*.deb)
deb=${debs[0]}
[[ -f "$deb" ]] || fail "no package made"
station_debs=("$work"/nimbrel-station_*.deb)
station_deb=${station_debs[0]}
[[ -f "$station_deb" ]] || fail "no station package made"

depends=$(dpkg-deb -f "$deb" Depends)
for d in fonts-ipafont-gothic libqt6widgets6 libsdl2-2.0-0 libc6; do
  [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
done
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version)"

station_depends=$(dpkg-deb -f "$station_deb" Depends)
for d in fonts-ipafont-gothic libqt6sql6-sqlite libqt6charts6 libmosquitto1 libsdl2-2.0-0; do
  [[ ", $station_depends," == *", $d"[\ ,]* ]] || fail "the station's Depends lacks $d: $station_depends"
done
[[ "$(dpkg-deb -f "$station_deb" Version)" == "$version" ]] || fail "station version $(dpkg-deb -f "$station_deb" Version)"

lintian --allow-root -I "$deb" "$station_deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi
if grep -q 'hardening-' "$work/lintian.log"; then fail "lintian finds hardening missing"; fi

root="$work/root"
mkdir "$root"
dpkg -x "$deb" "$root"
for f in usr/bin/nimbrel usr/share/nimbrel/alarm.wav usr/lib/udev/rules.d/60-nimbrel-interfacekit.rules "usr/share/applications/$app_id.desktop" \
         "usr/share/metainfo/$app_id.metainfo.xml" usr/share/man/man1/nimbrel.1.gz; do
  [[ -f "$root/$f" ]] || fail "$f is not in the package"
done
grep -qx 'Exec="/usr/libexec/nimbrel/nimbrel-desktop" %f' "$root/usr/share/applications/$app_id.desktop" \
  || fail "the packaged entry does not start /usr/libexec/nimbrel/nimbrel-desktop"

dpkg -x "$station_deb" "$root"
for f in usr/bin/nimbrel-station usr/share/nimbrel-station/alarm.wav usr/share/nimbrel-station/technical.wav usr/share/nimbrel-station/low.wav \
         usr/share/man/man1/nimbrel-station.1.gz usr/lib/systemd/user/nimbrel-station.service; do
  [[ -f "$root/$f" ]] || fail "$f is not in the station's package"
done
grep -qx 'ExecStart="/usr/bin/nimbrel-station"' "$root/usr/lib/systemd/user/nimbrel-station.service" \
  || fail "the packaged unit does not start /usr/bin/nimbrel-station"

# hardened PROGRAM: what the compiler and linker flags leave in the binary.
hardened() {
  local dynamic symbols program=$1
  dynamic=$(readelf -d "$program")
  symbols=$(nm -D "$program")
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$program: relocations are not bound at start (no -z now)"
  grep -q 'Flags:.*PIE' <<<"$dynamic" || fail "$program: not position-independent"
  [[ "$(readelf -lW "$program")" == *GNU_RELRO* ]] || fail "$program: no RELRO segment"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -q '_chk@' <<<"$symbols" || fail "$program: no fortified calls"
}
hardened "$root/usr/bin/nimbrel"
hardened "$root/usr/bin/nimbrel-station"

unset DISPLAY WAYLAND_DISPLAY
answer=$(env QT_QPA_PLATFORM=xcb "$root/usr/bin/nimbrel" --version)
[[ "$answer" == "nimbrel $version" ]] || fail "--version answers \"$answer\""
answer=$(env QT_QPA_PLATFORM=xcb "$root/usr/bin/nimbrel-station" --version)
[[ "$answer" == "nimbrel-station $version" ]] || fail "the station's --version answers \"$answer\""
echo "packages: $(basename "$deb"), $(stat -c %s "$deb") bytes; $(basename "$station_deb"), $(stat -c %s "$station_deb") bytes"
echo "Depends: $depends"
echo "station Depends: $station_depends"
