#!/usr/bin/env bash
# Builds everything, makes a sample BBS drive and runs hopward on it twice:
# the first run traces every bundle, the second finds them all unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build's own progress lines ("[ 42%] Building ...") as one line that
# counts up on a terminal, one line each otherwise; anything else (a
# warning, an error) as it comes.
show_progress() {
  local line last=""
  while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]]; then
      if [[ -t 1 ]]; then
        printf '\r\033[K  [%3s%%] %.70s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
        last=open
      elif [[ ${BASH_REMATCH[1]} != "$last" ]]; then
        printf '  [%3s%%]\n' "${BASH_REMATCH[1]}"
        last=${BASH_REMATCH[1]}
      fi
    else
      [[ $last == open ]] && printf '\n' && last=""
      printf '%s\n' "$line"
    fi
  done
  [[ $last == open ]] && printf '\n'
  return 0
}

echo "== Checking the Debian packages the build needs"
./scripts/install-deps.sh
echo "== Configuring build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "== Building (about a minute the first time)"
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" 2>&1 | grep -v -e '^Consolidate compiler' -e '^\[ *[0-9]*%\] Built target' | show_progress

drive=/tmp/hopward-demo
echo "== Making the sample drive"
./scripts/make-demo-drive.sh "$drive"
# COMSPEC holds 80 bytes: reach the programs through a short link.
ln -sfn "$(pwd)/build/bin" /tmp/hopward-bin

for run in 1 2; do
  echo "=== Run $run ==="
  (cd "$drive" && DOSDRIVE_C="$drive" COMSPEC=/tmp/hopward-bin/hpwcmd /tmp/hopward-bin/hopward)
done
echo "=== $drive/HOPWARD.LOG ==="
tr -d '\r' <"$drive/HOPWARD.LOG"
echo "=== $drive/HOPWARD.DAT ==="
tr -d '\r' <"$drive/HOPWARD.DAT"
