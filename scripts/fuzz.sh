#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from its seed corpus and the inputs that once found a fault.
#
#   scripts/fuzz.sh [--seconds N] [--ci] [--jobs N] [--build DIR] [TARGET...]
#
# --seconds N  how long each target runs (default 60)
# --ci         a short run: 12 seconds each
# --jobs N     how many targets run at once (default: the number of cores)
# --build DIR  the build folder (default build-fuzz)
# TARGET       run only these (trace_message bundle_db check_listing
#              line_reader arc_reader zip_reader)
#
# New inputs that reach new code go to DIR/fuzz-out/TARGET/corpus, not into
# the checked-in corpus. When a target finds a crash (or a leak, a timeout,
# running out of memory) the script ends with status 1 and names the input,
# left as DIR/fuzz-out/TARGET/crash-* (leak-*, timeout-*, oom-*); replay it
# with DIR/bin/TARGET_fuzz FILE, and once it is fixed keep it in
# fuzz/regressions/TARGET/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=$(nproc)
build=$root/build-fuzz
all_targets=(trace_message bundle_db check_listing line_reader arc_reader zip_reader)
targets=()

while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --ci) seconds=12; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$(realpath -m "$2"); shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" $target "*) ;;
    *) echo "fuzz.sh: no target $target" >&2; exit 2 ;;
  esac
done

# The longest input worth trying for each target: past the text reader's
# 16 KB buffer for the two that read text, a few members for the archives.
max_len() {
  case "$1" in
    trace_message|line_reader) echo 65536 ;;
    bundle_db) echo 8192 ;;
    check_listing) echo 4096 ;;
    arc_reader|zip_reader) echo 16384 ;;
  esac
}

HPW_WITH_FUZZ=1 "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHPW_FUZZ=ON -DHPW_SANITIZE=ON -DHPW_BENCH=OFF >/dev/null
# Only the fuzz programs: they build their own copies of the system's
# libraries, with the fuzzer's coverage.
cmake --build "$build" -j"$(nproc)" --target fuzz_programs

out=$build/fuzz-out
mkdir -p "$out"

run_target() {
  local target=$1 place=$out/$1
  mkdir -p "$place/corpus"
  rm -f "$place"/crash-* "$place"/leak-* "$place"/timeout-* "$place"/oom-*
  local inputs=("$place/corpus" "$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
  # setsid: no controlling terminal; the report text the system sends to the
  # screen (standard output) is discarded by -close_fd_mask, not shown.
  setsid -w "$build/bin/${target}_fuzz" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=20 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$place/" "${inputs[@]}" >"$place/log" 2>&1
}

echo "Running ${#targets[@]} targets for ${seconds} s each, $jobs at a time; logs in $out/TARGET/log"
pids=()
names=()
failed=0
wait_one() {
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name/log")
    echo "  $name: ${runs:-?} runs, no fault"
  else
    failed=1
    echo "  $name: FAULT FOUND; see $out/$name/log"
    for artifact in "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-*; do
      if [ -e "$artifact" ]; then echo "    input: $artifact"; fi
    done
  fi
}
for target in "${targets[@]}"; do
  if [ ${#pids[@]} -ge "$jobs" ]; then wait_one; fi
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
exit "$failed"
