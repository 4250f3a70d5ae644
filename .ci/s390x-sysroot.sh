#!/usr/bin/env bash
# Unpacks Debian's s390x builds of the test libraries (GoogleTest, zlib, OpenSSL, libxml2, libpng and
# what they link) into a sysroot folder, default build/s390x-sysroot. Installing them as foreign
# packages is not possible here (their versions cannot match the native ones), so they are only
# downloaded and unpacked. Needs the s390x architecture in dpkg and fresh package lists.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)/build/s390x-sysroot"}
packages=(libgtest-dev libgmock-dev zlib1g-dev zlib1g libssl-dev libssl3 libxml2-dev libxml2 libicu72 liblzma5
          libpng-dev libpng16-16)
# .complete records the package list, so a sysroot made for a shorter list is completed.
if [ -f "$root/.complete" ] && [ "$(cat "$root/.complete")" = "${packages[*]}" ]; then exit 0; fi
if ! dpkg --print-foreign-architectures | grep -qx s390x; then
  dpkg --add-architecture s390x
  apt-get update
fi
debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT
(cd "$debs" && chown _apt "$debs" 2>/dev/null; apt-get download "${packages[@]/%/:s390x}")
mkdir -p "$root"
for deb in "$debs"/*.deb; do dpkg -x "$deb" "$root"; done
# Absolute links (libz.so -> /lib/...) must point into the sysroot, not at the host.
find "$root" -type l -lname '/*' | while read -r link; do ln -sfn "$root$(readlink "$link")" "$link"; done
echo "${packages[*]}" >"$root/.complete"
