#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says,
# and names those that are not; with --fix, formats them in place.
#
#   scripts/check-format.sh [--fix] [FILE...]    (default: every *.cc and *.h git knows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
HPW_WITH_FORMAT=1 ./scripts/install-deps.sh
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(git ls-files '*.cc' '*.h')
fi
if [ "$fix" = 1 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror --style=file "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "see the changes with: clang-format --style=file FILE | diff FILE -; fix with: $0 --fix" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files are formatted"
