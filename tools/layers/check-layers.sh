#!/usr/bin/env bash
# Fails when a source under src/ includes a header of a room it may not use.
# Each room may use the rooms below it and nothing else; the product never
# includes the test doubles (tests/support). Usage: check-layers.sh [SRC_DIR]
set -uo pipefail
src=${1:-$(dirname "$0")/../../src}
cd "$src" || exit 2

# The panel's rooms: one class spread over the folders of the Parts it carries
# out. It plays through the wave-audio interface, never a device of its own,
# and talks to the board through the library layer, never a back end.
panel='monitor/ settings/ device/ sound/ backends/board/= backends/audio/WaveAudioDevice.h platform/ res/'

# What a room may include, as prefixes; "dir/=" is the folder itself without its subfolders.
allowed_for() {
    case "$1" in
        res) echo 'res/' ;;
        platform) echo 'platform/ res/' ;;
        backends/board) echo 'backends/board/= platform/ res/' ;;
        backends/board/*) echo "$1/ backends/board/= platform/ res/" ;;
        backends/audio) echo 'backends/audio/ platform/ res/' ;;
        protocol) echo 'protocol/' ;;
        backends/mqtt) echo 'backends/mqtt/ platform/ res/' ;;
        config) echo 'config/ protocol/ backends/mqtt/BrokerSettings.h platform/ res/' ;;
        monitor | settings | device | sound) echo "$panel" ;;
        ward) echo 'ward/ protocol/ config/ backends/mqtt/ monitor/= platform/ res/' ;;
        app) echo 'app/ monitor/ settings/ device/ sound/ ward/ protocol/ config/ backends/ platform/ res/' ;;
        # The ward station: a program of its own beside the panel, never inside it.
        station) echo 'station/ protocol/ config/ backends/mqtt/ backends/audio/ platform/ res/' ;;
        # The ward served to browsers: reads the station's picture, touches neither window nor sound.
        station/web) echo 'station/web/ station/WardStation.h station/AlarmPriorities.h config/ protocol/ platform/ res/' ;;
        # The hospital gateway: reads the ward as a station does, with the station's own rules.
        gateway) echo 'gateway/ station/WardStation.h protocol/ config/ backends/mqtt/ platform/ res/' ;;
        *) return 1 ;;
    esac
}

matches() { # include, prefix
    local inc=$1 prefix=$2
    if [[ $prefix == */= ]]; then
        local dir=${prefix%=}
        [[ $inc == "$dir"* && ${inc#"$dir"} != */* ]]
    else
        [[ $inc == "$prefix"* ]]
    fi
}

status=0
while IFS= read -r file; do
    room=$(dirname "$file"); room=${room#./}
    if ! rules=$(allowed_for "$room"); then
        echo "layers: $file: the room '$room' has no rule in $(basename "$0")"
        status=1
        continue
    fi
    while IFS=: read -r line inc; do
        [[ $inc == */* ]] || continue # a header beside it, or a generated one
        ok=0
        for prefix in $rules; do
            if matches "$inc" "$prefix"; then ok=1; break; fi
        done
        if [[ $ok -eq 0 ]]; then
            echo "layers: $file:$line: '$room' may not include \"$inc\""
            status=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

[[ $status -eq 0 ]] && echo "layers: every include of $src keeps to its layer"
exit $status
