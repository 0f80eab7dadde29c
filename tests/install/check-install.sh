#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: every file where a desktop looks for
# it, the desktop entry and the AppStream data valid by their own validators,
# the manual page readable, the program the one built and answering; then the
# desktop entry's Exec line run with HOME in a temporary folder: the program
# starts in its own folder there, which holds the shipped sound, copied once
# and never again.
#
# The installed program takes this user's single-instance guard, which nothing
# in its environment can move: run from here it would be refused while the
# user's monitor runs, and would refuse the user's own start while this check
# runs. So the launcher is run with the program's test build (the same program
# with its guard in a folder of this check) put in the installed one's place.
set -euo pipefail
build=$1 app_id=$2 test_program=$3
. "$(dirname "$0")/../support/process-lib.sh"

prefix="$work/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for f in bin/nimbrel libexec/nimbrel/nimbrel-desktop share/nimbrel/alarm.wav \
         "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
         share/icons/hicolor/scalable/apps/nimbrel.svg share/man/man1/nimbrel.1.gz \
         share/doc/nimbrel/copyright share/doc/nimbrel/changelog.gz; do
  [[ -f "$prefix/$f" ]] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/nimbrel.png"
  [[ -f "$png" ]] || fail "no ${size}x${size} icon"
  [[ "$(file -b "$png")" == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "$png: $(file -b "$png")"
done
[[ -x "$prefix/bin/nimbrel" && -x "$prefix/libexec/nimbrel/nimbrel-desktop" ]] || fail "not executable"
cmp -s "$prefix/share/nimbrel/alarm.wav" "$(dirname "$0")/../../src/res/alarm.wav" || fail "alarm.wav differs from the shipped one"
cmp -s "$prefix/bin/nimbrel" "$build/nimbrel" || fail "bin/nimbrel is not the program built"
answer=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/nimbrel" --version) || fail "bin/nimbrel --version failed"
[[ "$answer" == "nimbrel "* ]] || fail "bin/nimbrel --version answers \"$answer\""

entry="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/nimbrel.1.gz" 2>&1 >/dev/null || true)
[[ -z "$warnings" ]] || fail "the manual page: $warnings"

# The launcher, as a desktop runs the entry: Exec without its field code.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
exec_line=${exec_line% %f}
eval "launch=($exec_line)"
[[ "${launch[0]}" == "$prefix/libexec/nimbrel/nimbrel-desktop" ]] || fail "Exec names ${launch[0]}"

# From here on the installed program is the test build, with its guard in $work/guard.
install -m 0755 "$test_program" "$prefix/bin/nimbrel"
headless_env
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" NIMBREL_TEST_GUARD_DIR="$work/guard"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$NIMBREL_TEST_GUARD_DIR" "$work/elsewhere"
chmod 700 "$XDG_RUNTIME_DIR"
home="$HOME/.local/share/nimbrel"
cd "$work/elsewhere" # a desktop's working directory is not the program's

start_shown "$work/first.log" "${launch[@]}" || { cat "$work/first.log"; fail "no window from the launcher"; }
[[ "$(readlink "/proc/$pid/cwd")" == "$home" ]] || fail "works in $(readlink "/proc/$pid/cwd"), not $home"
cmp -s "$home/alarm.wav" "$prefix/share/nimbrel/alarm.wav" || fail "the shipped sound is not in $home"
[[ "$(stat -c %a "$home")" == 700 ]] || fail "$home is open to others"
end_with_term "$pid"
[[ $ended == 0 ]] || fail "the first launch ended with $ended"
[[ -z "$(ls -A "$work/elsewhere")" ]] || fail "files left in the desktop's directory"

# The user's own sound stays; the settings file is read from the same folder
# (a short one stops the start with the framework's message).
printf 'mine' >"$home/alarm.wav"
printf '\001\002' >"$home/nimbrel.dat"
status=0
"${launch[@]}" 2>"$work/second.log" || status=$?
[[ $status == 1 ]] || fail "a short settings file in $home: status $status"
grep -qF "nimbrel: message: Failed to create empty document." "$work/second.log" || fail "the settings were not read from $home"
[[ "$(cat "$home/alarm.wav")" == mine ]] || fail "the user's alarm.wav was replaced"

# XDG_DATA_HOME, when set, is where the folder is made.
export XDG_DATA_HOME="$work/data"
start_shown "$work/third.log" "${launch[@]}" || { cat "$work/third.log"; fail "no window with XDG_DATA_HOME"; }
[[ "$(readlink "/proc/$pid/cwd")" == "$work/data/nimbrel" && -f "$work/data/nimbrel/alarm.wav" ]] || fail "XDG_DATA_HOME not used"
end_with_term "$pid"
[[ $ended == 0 ]] || fail "the third launch ended with $ended"

echo "install: $(find "$prefix" -type f | wc -l) files; desktop entry, AppStream data, manual page and launcher checked"
