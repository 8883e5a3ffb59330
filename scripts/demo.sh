#!/usr/bin/env bash
# Builds everything, makes a sample BBS drive and runs hopward on it twice:
# the first run traces every bundle, the second finds them all unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

drive=/tmp/hopward-demo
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
