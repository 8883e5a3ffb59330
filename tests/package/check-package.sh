#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it as a new
# sysop would meet it: its contents list and dependencies, then the
# programs unpacked into a scratch root, hopward's version and a run on the
# demo drive with no COMSPEC set, and the example systemd units.
#   check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR SOURCE_DIR}" && pwd)
source_dir=$(cd "${2:?usage: check-package.sh BUILD_DIR SOURCE_DIR}" && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -n $version ]] || { echo "no package version in $build/CPackConfig.cmake"; exit 1; }

# Short paths: COMSPEC, found beside the unpacked hopward, holds 80 bytes.
work=$(mktemp -d /tmp/hpwpXXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/out/hopward_"$version"_*.deb)
[[ -f $deb ]] || fail "no hopward_${version}_*.deb in $work/out"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/hopward ./usr/libexec/hopward/hpwcmd ./usr/libexec/hopward/pkunzip \
            ./usr/libexec/hopward/pkzip ./usr/libexec/hopward/pkxarc ./usr/libexec/hopward/pkarc \
            ./usr/share/man/man1/hopward.1 ./usr/share/man/man1/hpwcmd.1 \
            ./usr/share/doc/hopward/LICENSE ./usr/share/doc/hopward/README.md \
            ./usr/share/doc/hopward/examples/hopward.service ./usr/share/doc/hopward/examples/hopward.timer \
            ./usr/share/doc/hopward/examples/hopward.env ./usr/share/doc/hopward/examples/hopward.cron \
            ./usr/share/doc/hopward/examples/hopward.logrotate; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
# The generic archiver names stay out of everyone's PATH.
if grep -E '^\./usr/bin/(hpwcmd|pk)' <<<"$contents"; then fail "a helper program in /usr/bin"; fi
# The archivers carry their zip codec (minizip, zlib) statically linked:
# the package depends on the C library, not on a zip library.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends does not name libc6: $depends"
if grep -q 'libzip\|libminizip' <<<"$depends"; then fail "Depends names a zip library: $depends"; fi

root=$work/root
dpkg -x "$deb" "$root"
[[ $("$root/usr/bin/hopward" --version) == "hopward $version" ]] || fail "hopward --version"
grep -q "\"hopward $version\"" "$root/usr/share/man/man1/hopward.1" || fail "the man page does not carry $version"

drive=$work/d
"$source_dir/scripts/make-demo-drive.sh" "$drive" >/dev/null
(cd "$drive" && env -u COMSPEC DOSDRIVE_C="$drive" NO_COLOR=1 "$root/usr/bin/hopward") >"$work/run.txt" 2>&1 ||
  { cat "$work/run.txt"; fail "the demo run"; }
grep -q 'Route: 101/205tu14 101/400\|Route: 101/205[a-z]*[0-9]* 101/400' "$work/run.txt" || { cat "$work/run.txt"; fail "no Route line"; }
grep -q '^2 PKUNZIPs,  2 PKZIPs,  1 PKXARCs,  1 PKARCs' "$work/run.txt" || { cat "$work/run.txt"; fail "summary"; }

# The units as installed, with ExecStart pointed at the unpacked program.
if command -v systemd-analyze >/dev/null; then
  units=$work/units
  mkdir -p "$units"
  sed "s#/usr/bin/hopward#$root/usr/bin/hopward#" "$root/usr/share/doc/hopward/examples/hopward.service" \
    >"$units/hopward.service"
  cp "$root/usr/share/doc/hopward/examples/hopward.timer" "$units/"
  systemd-analyze verify --man=no "$units/hopward.service" "$units/hopward.timer" || fail "systemd-analyze verify"
else
  echo "systemd-analyze not installed: the units are not verified"
fi
echo "package $(basename "$deb") checked"
