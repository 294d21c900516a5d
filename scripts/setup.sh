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
  cmake ninja-build g++ pkg-config
  # database engine (embedded) and its tools
  firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  # Qt 6 (Charts needs the OpenGL dev package, a mere Recommends of qt6-base-dev)
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev libqt6svg6
  # Japanese fonts and a virtual display for screenshots
  fonts-ipafont-gothic xvfb xauth
  # file formats and text
  libxlsxwriter-dev pxlib-dev libmecab-dev mecab-ipadic-utf8 libkakasi2-dev
  libicu-dev zlib1g-dev
  # the desktop secret store for server-book passwords
  qtkeychain-qt6-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
