#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every source file of
# src/ and tools/ in a build folder's compile database; exits 1 when any
# check speaks (.clang-tidy makes every warning an error).
#
#   scripts/check-tidy.sh [BUILD_DIR] [-jN]
#
# BUILD_DIR  a configured build folder (default: build); CMake writes its
#            compile_commands.json there
# -jN        files checked side by side (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
jobs=$(nproc 2>/dev/null || echo 2)
for argument in "$@"; do
  case "$argument" in
    -j*) jobs=${argument#-j} ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "check-tidy.sh: unknown option $argument" >&2; exit 2 ;;
    *) build=$(cd "$argument" && pwd) ;;
  esac
done
database=$build/compile_commands.json
[ -f "$database" ] || { echo "check-tidy.sh: no $database (configure the build first)" >&2; exit 2; }
command -v clang-tidy >/dev/null || { echo "check-tidy.sh: clang-tidy is not installed" >&2; exit 2; }

files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" | grep -E "^$root/(src|tools)/" | sort -u)
[ -n "$files" ] || { echo "check-tidy.sh: no file of src/ or tools/ in $database" >&2; exit 2; }
count=$(wc -l <<<"$files")
# Each clang-tidy prints its findings; the counts of warnings it suppressed
# in other people's headers are noise.
if ! xargs -P"$jobs" -n4 clang-tidy -p "$build" --quiet <<<"$files" 2> >(grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=' >&2); then
  echo "check-tidy: clang-tidy found faults (above) in the $count files of src/ and tools/" >&2
  exit 1
fi
echo "check-tidy: all $count files of src/ and tools/ are clean"
