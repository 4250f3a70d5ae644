#!/usr/bin/env bash
# Installs the benchmark's peer libraries from Debian's packages (run as root). A peer that cannot
# be installed is not fatal: its benchmarks report themselves skipped.
# A package counts as present only when its copy for this machine's architecture is installed: a
# foreign-architecture copy beside it makes a bare `dpkg -s NAME` ambiguous.
set -uo pipefail
packages=(libbenchmark-dev zlib1g-dev libssl-dev libxml2-dev pkg-config libdeflate-dev libisal-dev
          libfmt-dev libmuparser-dev libpugixml-dev libpixman-1-dev nettle-dev
          libpng-dev libspng-dev libstb-dev liblodepng-dev libzip-dev libminizip-dev libarchive-dev
          pigz  # the parallel gzip program the multi-threaded gzip_writer is timed beside
          adwaita-icon-theme)  # the real PNG files that png_resave_debian decodes and saves again
arch=$(dpkg --print-architecture 2>/dev/null || echo "")
installed() {
  local status
  # The native copy, or the one copy of an architecture-independent package.
  status=$(dpkg-query -W -f='${Status}' "$1:$arch" 2>/dev/null) ||
    status=$(dpkg-query -W -f='${Status}' "$1:all" 2>/dev/null) || return 1
  [ "$status" = "install ok installed" ]
}
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if ((${#missing[@]})); then
  apt-get update || echo "install_peers: apt-get update failed; trying the package lists at hand"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" ||
    echo "install_peers: could not install all of ${missing[*]}; benchmarks of missing peers are skipped"
fi
exit 0
