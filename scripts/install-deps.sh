#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing. Needs root (or sudo) only when something is missing.
set -euo pipefail

# libminizip-dev, zlib1g-dev and libdeflate-dev: the zip archivers' codecs,
# linked statically.
# libzip-dev: the zip tests read and write archives with it, a reader and
# writer independent of ours.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libminizip-dev zlib1g-dev
          libdeflate-dev libzip-dev zip unzip arc nomarch time strace dpkg-dev)
# The package test: lintian judges the package, systemd's own parser reads
# the environment file, logrotate rotates the log as the service does.
packages+=(lintian systemd logrotate)
# CI: clang-tidy over the compile database.
packages+=(clang-tidy)
# The mailer the busy-flag test runs two nodes of, on loopback.
packages+=(binkd)
if [ "${HPW_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "${HPW_WITH_FORMAT:-0}" = 1 ]; then
  packages+=(clang-format)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"

# The Debian package starts binkd as a service, listening on every address
# with its sample set-up; the tests start their own on loopback. A service
# this script brought is stopped and disabled again; one that was there
# before stays as it was.
if [[ " ${missing[*]} " == *" binkd "* ]] && [ -d /run/systemd/system ]; then
  "${sudo_cmd[@]}" systemctl disable --now binkd.service >/dev/null 2>&1 || true
fi
