#!/usr/bin/env bash
# Installs everything the two builds and the test suite need on Debian 12.
# Idempotent: packages already present are left alone; needs root (or sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 xvfb xauth xdotool
  zip unzip
  clang libclang-rt-14-dev llvm
  python3-cairo fontconfig fonts-dejavu-core fonts-dejavu-extra
  # The Linux editor's X11 headers, and its test host's input injection and
  # resource counting.
  libxcb1-dev libx11-dev libxtst-dev libxres-dev
  # Linux VST 2.4 plug-ins of other makers, for the renderer's and the
  # validator's tests against plug-ins we did not write.
  lsp-plugins-vst dpf-plugins-vst zam-plugins dragonfly-reverb-vst iem-plugin-suite-vst
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
