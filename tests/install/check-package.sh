#!/usr/bin/env bash
# The Debian package, made by CPack from the build as it is (nothing is
# rebuilt): lintian finds no error in it, its dependencies come from the
# binaries and name the fonts, and unpacked into an empty root with dpkg -x
# the program in it answers --version.
set -euo pipefail
build=$1 app_id=$2 version=$3
. "$(dirname "$0")/../support/process-lib.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/nimbrel_*.deb)
deb=${debs[0]}
[[ -f "$deb" ]] || fail "no package made"

depends=$(dpkg-deb -f "$deb" Depends)
for d in fonts-ipafont-gothic libqt6widgets6 libsdl2-2.0-0 libc6; do
  [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
done
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version)"

lintian --allow-root "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi

root="$work/root"
mkdir "$root"
dpkg -x "$deb" "$root"
for f in usr/bin/nimbrel usr/share/nimbrel/alarm.wav "usr/share/applications/$app_id.desktop" \
         "usr/share/metainfo/$app_id.metainfo.xml" usr/share/man/man1/nimbrel.1.gz; do
  [[ -f "$root/$f" ]] || fail "$f is not in the package"
done
grep -qx 'Exec="/usr/libexec/nimbrel/nimbrel-desktop" %f' "$root/usr/share/applications/$app_id.desktop" \
  || fail "the packaged entry does not start /usr/libexec/nimbrel/nimbrel-desktop"

unset DISPLAY WAYLAND_DISPLAY
answer=$(env QT_QPA_PLATFORM=xcb "$root/usr/bin/nimbrel" --version)
[[ "$answer" == "nimbrel $version" ]] || fail "--version answers \"$answer\""
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"
