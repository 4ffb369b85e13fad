#!/usr/bin/env bash
# Installs what the build and the tests need from Debian, when it is missing.
set -euo pipefail
packages=(cmake ninja-build pkg-config g++ clang libclang-rt-14-dev libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev libasound2-dev python3 python3-pyte tmux socat inetutils-telnet ucspi-tcp
          strace dpkg-dev man-db groff-base file lintian logrotate libsodium-dev binkd debootstrap
          chromium python3-html5lib)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
