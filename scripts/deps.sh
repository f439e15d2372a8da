#!/usr/bin/env bash
# Installs the packages the build needs when any of them is missing;
# `deps.sh fuzz` adds clang and its runtime for the fuzz targets.
set -euo pipefail
packages=(cmake g++ make libboost-graph-dev libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev ccache clang-format)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
