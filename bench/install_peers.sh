#!/usr/bin/env bash
# Installs the benchmark's peer libraries from Debian's packages (run as root). A peer that cannot
# be installed is not fatal: its benchmarks report themselves skipped.
set -uo pipefail
packages=(libbenchmark-dev zlib1g-dev libssl-dev libxml2-dev pkg-config libdeflate-dev libisal-dev
          libfmt-dev libmuparser-dev libpugixml-dev libpixman-1-dev)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  apt-get update || echo "install_peers: apt-get update failed; trying the package lists at hand"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" ||
    echo "install_peers: could not install all of ${missing[*]}; benchmarks of missing peers are skipped"
fi
exit 0
