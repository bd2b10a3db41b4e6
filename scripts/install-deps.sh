#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing
# (poppler-utils: the printing tests read the text of the printed pages; libxdamage-dev: the start-up
# benchmark watches the windows get drawn; lld: the faster linker).
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev fonts-dejavu-extra fonts-liberation2 qt6-translations-l10n
          poppler-utils libxdamage-dev lld)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
