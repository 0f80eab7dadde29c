#!/usr/bin/env bash
# Installs every Debian package that building, running and testing nimbrel needs.
# This list is the only place where the project's packages are named.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev   # window, widgets, Qt Test, moc/uic
  libsdl2-dev                                 # the wave-audio device
  fonts-ipafont-gothic                        # the Gothic face the Japanese texts are drawn in
  xvfb xauth                                  # xvfb-run: the real window where there is no desktop
  libmosquitto-dev mosquitto mosquitto-clients # the ward link; the tests start their own broker and check with mosquitto_sub
  openssl                                     # the ward tests make their TLS certificates
  libqt6sql6-sqlite qt6-charts-dev libqt6opengl6-dev  # the ward station: its history, its trend charts (which need the GL module's files)
  strace                                      # a test watches the save's calls to the disk
  clang-tidy                                  # make tidy: the checks of .clang-tidy (also run-clang-tidy)
  clang-format                                # make format, format.check: the style of .clang-format
  qt6-wayland                                 # the window on a Wayland desktop
  weston                                      # the Wayland check: a headless compositor of its own
  pulseaudio pulseaudio-utils                 # the sound-server check: a server of its own, and pactl
  desktop-file-utils appstream lintian        # the install and package checks: desktop entry, AppStream data, the .deb
  systemd                                     # the same checks: systemd-analyze verify of the user services
  file man-db                                 # the same checks: icon sizes, the manual page
  xdotool                                     # bench-alarm: clicks the monitor button of the program it times
  redis-server nodejs                         # the clustered-broker test: aedes nodes (npm, tools/cluster) sharing one Redis
  qt6-httpserver-dev qt6-websockets-dev       # the ward served to the nurses' browsers: HTTPS and its live channel
  chromium                                    # the ward's page tested in a real browser, headless
  python3-hl7                                 # the gateway tests: an HL7 receiver and ADT feed nobody here wrote (hl7.mllp);
                                              # nodejs too, each message read again by npm's simple-hl7 (tests/gateway/hl7-check)
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# npm comes with a Node.js of its own where one is installed from elsewhere;
# Debian's package only where there is none.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages of the tests, from their lockfiles; fetched once, then kept
# until the lockfile changes, so a later run needs no network.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for dir in "$here/tools/cluster" "$here/tests/gateway/hl7-check"; do
  if [[ ! -f "$dir/node_modules/.package-lock.json" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
    echo "setup: npm ci in ${dir#"$here"/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
