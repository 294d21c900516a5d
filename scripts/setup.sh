#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the suite needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config lld
  # database engine (embedded) and its tools
  firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  # the network server: the server-book test starts a private one of its own
  firebird3.0-server
  # Qt 6 (Charts needs the OpenGL dev package, a mere Recommends of qt6-base-dev)
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev libqt6svg6
  # Qt's own texts in Japanese (the buttons of its file, print and input dialogs)
  qt6-translations-l10n
  # Japanese fonts and a virtual display for screenshots
  fonts-ipafont-gothic fonts-ipafont-mincho xvfb xauth
  # the programs' own tests on a display: keys through the X server, and a
  # desktop session manager of the tests' own
  xdotool libsm-dev libice-dev
  # file formats and text
  libxlsxwriter-dev pxlib-dev libmecab-dev mecab-ipadic-utf8 libkakasi2-dev
  libicu-dev zlib1g-dev
  # the phone link's own key and certificate (Qt's TLS backend loads libssl too)
  libssl-dev
  # the desktop secret store for server-book passwords
  qtkeychain-qt6-dev
  # tests and benchmarks (eatmydata: the suite runs without syncs to disk)
  libgtest-dev libgmock-dev libbenchmark-dev eatmydata
  # the stories: keys and clicks through the X server, Japanese text through
  # the clipboard, a later clock, PDF text, and the screen read for pictures
  xdotool xclip faketime poppler-utils libxcb1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # No package may start a service while it is installed: the Firebird
  # server's postinst would start a system-wide server on port 3050 of every
  # interface (and, with that server up, set a random SYSDBA password). A
  # policy-rc.d answering 101 makes invoke-rc.d and deb-systemd-invoke refuse;
  # one that is already there is left as it is.
  policy=/usr/sbin/policy-rc.d
  added_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Written by scripts/setup.sh for the time of its install.\nexit 101\n' \
      | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 0755 "$policy"
    added_policy=1
  fi
  trap 'if [ -n "$added_policy" ]; then $SUDO rm -f "$policy"; fi' EXIT
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  # Nor should it start at the next boot.
  if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then
    $SUDO update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
  fi
fi
