#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: every file where a desktop looks for
# it, the desktop entry and the AppStream data valid by their own validators,
# the manual page readable; then the desktop entry's Exec line run with HOME
# in a temporary folder: the program starts in its own folder there, which
# holds the shipped sound, copied once and never again.
set -euo pipefail
build=$1 app_id=$2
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

# The installed program takes this user's real single-instance guard, so a
# run of it elsewhere on the machine (the same check in another build) makes it
# refuse with "二重起動です": then it is started again once that one is gone.
refused() { grep -qF "nimbrel: message: 二重起動です" "$1"; }

# launch_shown LOG: the launcher in the background, until its window is up;
# `pid` is the program's.
launch_shown() {
  local tries
  for ((tries = 0; tries < 60; tries++)); do
    "${launch[@]}" 2>"$1" &
    pid=$!
    children+=("$pid")
    wait_for_line "$1" "nimbrel: first paint" "$pid" && return 0
    refused "$1" || return 1
    wait "$pid" || true
    sleep 1
  done
  return 1
}

# launch_to_end LOG: the launcher until the program ends; `status` is its exit status.
launch_to_end() {
  local tries
  for ((tries = 0; tries < 60; tries++)); do
    status=0
    "${launch[@]}" 2>"$1" || status=$?
    refused "$1" || return 0
    sleep 1
  done
}

headless_env
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/elsewhere"
chmod 700 "$XDG_RUNTIME_DIR"
home="$HOME/.local/share/nimbrel"
cd "$work/elsewhere" # a desktop's working directory is not the program's

launch_shown "$work/first.log" || { cat "$work/first.log"; fail "no window from the launcher"; }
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
launch_to_end "$work/second.log"
[[ $status == 1 ]] || fail "a short settings file in $home: status $status"
grep -qF "nimbrel: message: Failed to create empty document." "$work/second.log" || fail "the settings were not read from $home"
[[ "$(cat "$home/alarm.wav")" == mine ]] || fail "the user's alarm.wav was replaced"

# XDG_DATA_HOME, when set, is where the folder is made.
export XDG_DATA_HOME="$work/data"
launch_shown "$work/third.log" || { cat "$work/third.log"; fail "no window with XDG_DATA_HOME"; }
[[ "$(readlink "/proc/$pid/cwd")" == "$work/data/nimbrel" && -f "$work/data/nimbrel/alarm.wav" ]] || fail "XDG_DATA_HOME not used"
end_with_term "$pid"
[[ $ended == 0 ]] || fail "the third launch ended with $ended"

echo "install: $(find "$prefix" -type f | wc -l) files; desktop entry, AppStream data, manual page and launcher checked"
