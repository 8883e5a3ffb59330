# What the tests of the tree checks share; sourced, not run. A test defines
# make_clean_tree TREE and expect_check NAME STATUS [TEXT], then feeds
# plant_cases its cases.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect_outcome NAME STATUS GOT OUTPUT [TEXT [GREP_OPTIONS]]: the check of
# tree NAME ended with GOT and printed OUTPUT; it should have ended with
# STATUS and, when TEXT is given, printed it (grep -qF plus GREP_OPTIONS).
expect_outcome() {
  local name=$1 status=$2 got=$3 output=$4 text=${5:-} options=${6:-}
  if [ "$got" -ne "$status" ]; then
    echo "FAIL $name: status $got, expected $status; output: $output"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF $options -- "$text" <<<"$output"; then
    echo "FAIL $name: output does not name \"$text\": $output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# Reads lines "name|file|text|what the check names" from standard input;
# for each, a clean tree with the text appended to the file must fail the
# check and name it.
plant_cases() {
  local name file text named
  while IFS='|' read -r name file text named; do
    make_clean_tree "$work/$name"
    printf '%s\n' "$text" >>"$work/$name/$file"
    expect_check "$name" 1 "$named"
  done
}
