#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it as a new
# sysop would meet it: its contents, conffiles and dependencies, lintian's
# verdict, then the programs unpacked into a scratch root: hopward's
# version, a run on the demo drive with no COMSPEC set, the environment
# file as systemd's own parser and sh read it, the cron line run by sh on a
# scratch drive, the log rotation, and the systemd units.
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
            ./usr/share/man/man1/hopward.1.gz ./usr/share/man/man1/hpwcmd.1.gz \
            ./usr/share/doc/hopward/copyright ./usr/share/doc/hopward/changelog.gz \
            ./usr/share/doc/hopward/README.md ./usr/share/doc/hopward/examples/hopward.cron \
            ./lib/systemd/system/hopward.service ./lib/systemd/system/hopward.timer \
            ./etc/default/hopward ./etc/hopward/logrotate.conf ./var/log/hopward/ ./var/lib/hopward/; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
# The generic archiver names stay out of everyone's PATH.
if grep -E '^\./usr/bin/(hpwcmd|pk)' <<<"$contents"; then fail "a helper program in /usr/bin"; fi
# Installing enables nothing: no unit links, no maintainer script that
# could make them.
if grep -E '\.wants/' <<<"$contents"; then fail "the package enables a unit"; fi
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
  [[ ! -e $work/control/$script ]] || fail "the package has a $script"
done
# Every file of /etc is a conffile, so that dpkg keeps the sysop's changes.
etc_files=$(grep -E '^\./etc/.*[^/]$' <<<"$contents" | sed 's/^\.//' | sort)
[[ $(sort "$work/control/conffiles") == "$etc_files" ]] ||
  fail "conffiles ($(tr '\n' ' ' <"$work/control/conffiles")) are not the files of /etc ($(tr '\n' ' ' <<<"$etc_files"))"
# The archivers carry their zip codec (minizip, zlib) statically linked:
# the package depends on the C library, not on a zip library.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends does not name libc6: $depends"
if grep -q 'libzip\|libminizip' <<<"$depends"; then fail "Depends names a zip library: $depends"; fi
maintainer=$(dpkg-deb -f "$deb" Maintainer)
if grep -qi 'localhost' <<<"$maintainer"; then fail "Maintainer is no contact: $maintainer"; fi

# lintian: no error and no warning; each override carries its reason and
# still matches a tag (an override lintian no longer needs is reported).
if command -v lintian >/dev/null; then
  # With the overrides shown, lintian counts overridden errors as failing:
  # its verdict is read from the tags it prints (E: error, W: warning).
  status=0
  lintian --fail-on error --tag-display-limit 0 -I --show-overrides "$deb" >"$work/lintian.txt" 2>&1 || status=$?
  [[ $status -le 2 ]] || { cat "$work/lintian.txt"; fail "lintian ended with $status"; }
  if grep -E '^[EW]: ' "$work/lintian.txt"; then fail "lintian"; fi
  if grep -E 'unused-override|mismatched-override|malformed-override' "$work/lintian.txt"; then
    fail "a lintian override matches nothing"
  fi
  grep -q '^O: ' "$work/lintian.txt" || { cat "$work/lintian.txt"; fail "no override applied"; }
  if ! awk '/^O: / && previous !~ /^N: / { bare = 1 } { previous = $0 } END { exit bare }' "$work/lintian.txt"; then
    cat "$work/lintian.txt"; fail "an override without its reason"
  fi
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

root=$work/root
dpkg -x "$deb" "$root"
[[ $("$root/usr/bin/hopward" --version) == "hopward $version" ]] || fail "hopward --version"
zgrep -q "\"hopward $version\"" "$root/usr/share/man/man1/hopward.1.gz" || fail "the man page does not carry $version"
zcat "$root/usr/share/doc/hopward/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[[ $changelog_version == "$version" ]] || fail "the changelog's last entry is $changelog_version, not $version"

drive=$work/d
"$source_dir/scripts/make-demo-drive.sh" "$drive" >/dev/null
(cd "$drive" && env -u COMSPEC DOSDRIVE_C="$drive" NO_COLOR=1 "$root/usr/bin/hopward") >"$work/run.txt" 2>&1 ||
  { cat "$work/run.txt"; fail "the demo run"; }
grep -q 'Route: 101/205[a-z]*[0-9]* 101/400' "$work/run.txt" || { cat "$work/run.txt"; fail "no Route line"; }
grep -q '^2 PKUNZIPs,  2 PKZIPs,  1 PKXARCs,  1 PKARCs' "$work/run.txt" || { cat "$work/run.txt"; fail "summary"; }

# A package built without the tests carries no test hooks: a fault asked
# for through the environment is not armed, and the run is an ordinary one.
if grep -q '^HPW_TEST_HOOKS:BOOL=OFF$' "$build/CMakeCache.txt"; then
  "$source_dir/scripts/make-demo-drive.sh" "$drive" >/dev/null
  (cd "$drive" && env -u COMSPEC DOSDRIVE_C="$drive" NO_COLOR=1 HPW_TEST_FAULT=Open,1,5 "$root/usr/bin/hopward") \
    >"$work/run.txt" 2>&1 || { cat "$work/run.txt"; fail "a run with HPW_TEST_FAULT set"; }
  grep -q '^2 PKUNZIPs,  2 PKZIPs,  1 PKXARCs,  1 PKARCs' "$work/run.txt" ||
    { cat "$work/run.txt"; fail "the run with HPW_TEST_FAULT set"; }
fi

# The environment file as systemd reads it (its environment.d generator,
# which parses a file by the same rules as EnvironmentFile=, run on a copy
# in a scratch home) and as sh reads it: each variable the file sets gives
# the same value to both, the one meant.
generator=/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator
# systemd_values FILE: NAME=VALUE lines as systemd's parser reads FILE.
systemd_values() {
  local home=$work/home line name value
  rm -rf "$home" && mkdir -p "$home/.config/environment.d"
  cp "$1" "$home/.config/environment.d/60-hopward.conf"
  env -i HOME="$home" "$generator" | while IFS= read -r line; do
    name=${line%%=*} value=${line#*=}
    # The generator writes a value in double quotes, backslashes escaped,
    # when it needs them.
    if [[ $value == \"*\" ]]; then value=$(sed -E 's/\\(.)/\1/g' <<<"${value:1:-1}"); fi
    printf '%s=%s\n' "$name" "$value"
  done
}
# sh_values FILE: NAME=VALUE lines as sh reads FILE when sourcing it.
sh_values() { env -i sh -c 'set -a && . "$1" && env' sh "$1" 2>/dev/null; }
# check_environment FILE: every variable FILE sets reads the same in both
# parsers and as meant; prints the first difference and fails otherwise.
check_environment() {
  local file=$1 name expected from_systemd from_sh names
  local -A meant=([DOSDRIVE_C]=/srv/bbs [GTPATH]='C:\GT' [DOSDRIVE_L]=/var/log/hopward [HPWLOG]='L:\'
                  [DOSDRIVE_D]=/var/lib/hopward [HPWDAT]='D:\')
  from_systemd=$(systemd_values "$file")
  from_sh=$(sh_values "$file")
  names=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p' "$file")
  [[ $(wc -l <<<"$names") -eq ${#meant[@]} ]] || { echo "sets $(tr '\n' ' ' <<<"$names")"; return 1; }
  for name in $names; do
    expected=${meant[$name]-unmeant}
    [[ $(grep "^$name=" <<<"$from_systemd") == "$name=$expected" ]] ||
      { echo "systemd reads $(grep "^$name=" <<<"$from_systemd" || echo "no $name"), meant $name=$expected"; return 1; }
    [[ $(grep "^$name=" <<<"$from_sh") == "$name=$expected" ]] ||
      { echo "sh reads $(grep "^$name=" <<<"$from_sh" || echo "no $name"), meant $name=$expected"; return 1; }
  done
}
[[ -x $generator ]] || fail "no $generator (scripts/install-deps.sh installs systemd)"
env_file=$root/etc/default/hopward
# The generator, unlike EnvironmentFile=, expands $NAME: a file without $
# reads the same through both.
if grep -q '\$' "$env_file"; then fail "/etc/default/hopward holds a \$"; fi
check_environment "$env_file" || fail "/etc/default/hopward is misread"
# The check tells a misread file: unquoted backslashes, as systemd loses them.
sed -E "s/^(GTPATH|HPWLOG)='(.*)'$/\1=\2/" "$env_file" >"$work/unquoted"
if check_environment "$work/unquoted" >"$work/unquoted.txt"; then fail "an unquoted C:\\GT passed the check"; fi
grep -q 'systemd reads GTPATH=C:GT' "$work/unquoted.txt" || { cat "$work/unquoted.txt"; fail "the wrong difference"; }

# The cron line, run by sh as cron runs it, with the package's paths moved
# into the scratch folder: it sources the environment file, starts in drive
# C:, writes the log to L: and the database to D:, and rotates the log.
cron_drive=$work/c
"$source_dir/scripts/make-demo-drive.sh" "$cron_drive" >/dev/null
mkdir "$cron_drive/GT" && mv "$cron_drive/SCHEDULE.BBS" "$cron_drive/GT/"
mkdir -p "$work/var/log/hopward" "$work/var/lib/hopward" "$work/etc"
moved() { sed -e "s#/srv/bbs#$cron_drive#g" -e "s#/var/#$work/var/#g" -e "s#/etc/#$work/etc/#g" \
              -e "s#/usr/bin/hopward#$root/usr/bin/hopward#g" -e "s#/usr/sbin/logrotate#logrotate#g" "$1"; }
mkdir -p "$work/etc/default" "$work/etc/hopward"
moved "$env_file" >"$work/etc/default/hopward"
moved "$root/etc/hopward/logrotate.conf" >"$work/etc/hopward/logrotate.conf"
cron_line=$(grep -v '^#' "$root/usr/share/doc/hopward/examples/hopward.cron" | grep .)
[[ $(wc -l <<<"$cron_line") -eq 1 ]] || fail "the cron file holds more than one line"
read -r _ _ _ _ _ cron_user cron_command <<<"$(moved <(echo "$cron_line"))"
[[ -n $cron_user && $cron_command == set\ -a* ]] || fail "no user and command in the cron line: $cron_line"
command -v logrotate >/dev/null || fail "logrotate is not installed (scripts/install-deps.sh installs it)"
# As cron and the service run them: as the BBS user, who owns the drive and
# the two folders. Run as root, the test takes nobody for that user.
as_user=()
if [[ $(id -u) -eq 0 ]] && id nobody >/dev/null 2>&1; then
  chmod 755 "$work"
  chown -R nobody: "$cron_drive" "$work/var"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
(cd / && env -i PATH=/usr/bin:/bin:/usr/sbin NO_COLOR=1 "${as_user[@]}" sh -c "$cron_command") >"$work/cron.txt" 2>&1 ||
  { cat "$work/cron.txt"; fail "the cron line"; }
log=$work/var/log/hopward
grep -q 'Route: 101/205[a-z]*[0-9]* 101/400' "$log/last-run.txt" || { cat "$log/last-run.txt"; fail "the cron run"; }
grep -q 'Route: 101/205[a-z]*[0-9]* 101/400' "$log/HOPWARD.LOG" || fail "no HOPWARD.LOG in the log's drive L:"
[[ -s $work/var/lib/hopward/HOPWARD.DAT ]] || fail "no HOPWARD.DAT in the database's drive D:"
grep -qF "$log/HOPWARD.LOG" "$work/var/lib/hopward/logrotate.state" || fail "logrotate has no state of the log"
# A rotation moves the log away; the next run makes it anew.
"${as_user[@]}" logrotate --force --state "$work/var/lib/hopward/logrotate.state" "$work/etc/hopward/logrotate.conf" ||
  fail "logrotate --force"
[[ -s $log/HOPWARD.LOG.1 && ! -e $log/HOPWARD.LOG ]] || fail "the log was not rotated: $(ls "$log")"
(cd / && env -i PATH=/usr/bin:/bin:/usr/sbin NO_COLOR=1 "${as_user[@]}" sh -c "$cron_command") >"$work/cron.txt" 2>&1 ||
  { cat "$work/cron.txt"; fail "the cron line after the rotation"; }
grep -q 'no change since last run' "$log/HOPWARD.LOG" || fail "the run after the rotation wrote no new log"

# The units as installed, with the programs pointed at the unpacked ones.
units=$work/units
mkdir -p "$units"
sed "s#/usr/bin/hopward#$root/usr/bin/hopward#" "$root/lib/systemd/system/hopward.service" >"$units/hopward.service"
cp "$root/lib/systemd/system/hopward.timer" "$units/"
systemd-analyze verify --man=no "$units/hopward.service" "$units/hopward.timer" || fail "systemd-analyze verify"
# The user is named once, in the service.
[[ $(grep -c '^User=' "$units/hopward.service") -eq 1 ]] || fail "the service does not name its user once"
if grep -qE '^(Group|WorkingDirectory)=' "$units/hopward.service"; then fail "the service names its group or folder"; fi
if grep -qE '^[[:space:]]*(su|create)[[:space:]]' "$root/etc/hopward/logrotate.conf"; then
  fail "the log rotation names a user"
fi
echo "package $(basename "$deb") checked"
