#!/usr/bin/env bash
# Installs the packages the build needs when any of them is missing;
# `deps.sh fuzz` adds clang and its runtime for the fuzz targets, `deps.sh
# cluster` a one-node Slurm cluster with munge (scripts/slurm-cluster),
# `deps.sh parallel` GNU parallel (scripts/parallel-experiment) and `deps.sh
# peer` the solver toulbar2 that scripts/benchmark times tolvane against.
set -euo pipefail
packages=(cmake g++ make libboost-graph-dev libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev libdeflate-dev ccache python3-matplotlib clang-format
          pybind11-dev python3-dev python3-numpy python3-pytest python3-setuptools python3-venv python3-pip)
options=()
case "${1:-}" in
  fuzz) packages+=(clang libclang-rt-dev) ;;
  cluster) packages+=(slurmctld slurmd slurm-client munge); options+=(--no-install-recommends) ;;
  parallel) packages+=(parallel); options+=(--no-install-recommends) ;;
  peer) packages+=(toulbar2) ;;
esac
# Other checkouts may be installing at the same time: wait for their lock.
lock=(-o DPkg::Lock::Timeout=600)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # Tests that install their own packages may run side by side.
  exec 9>"${TMPDIR:-/tmp}/tolvane-deps.lock"
  flock 9
  $SUDO apt-get "${lock[@]}" update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock[@]}" install -y "${options[@]}" "${missing[@]}"
fi
