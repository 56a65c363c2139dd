#!/usr/bin/env bash
# Installs the Debian packages the Linux build, its tests and the tool need.
# Safe to run again: packages already present are not reinstalled.
set -euo pipefail
# The tool's codecs (libpng, libjpeg-turbo, libtiff) and the writers and reader
# its corpus test builds and checks files with (Pillow, ImageMagick, tiffcp, cjpeg).
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          libjpeg62-turbo-dev libtiff-dev python3-pil python3-numpy imagemagick libtiff-tools
          libjpeg-turbo-progs clang libclang-rt-14-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
