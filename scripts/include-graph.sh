#!/usr/bin/env bash
# Prints which folders of src/ and of tools/ include which, and checks that
# every include points down the layers. The program, src/:
#
#   run                the program's top: start-up, the walk of the drive, the summary
#   walk               the walk of the outbound folders and the archivers it runs
#   db  route          the bundle database; the rewriting of route lines
#   context            the run's shared state and its report channel
#   handoff            what the walk and the archivers it runs share
#   platform           the DOS services over the host
#   text               bounded strings, words, integers, line reading
#
# The tools, tools/, on src/'s DOS layer and hand-off:
#
#   hpwcmd             the command interpreter
#   arc  zip           the archivers of each format
#   common             what the archivers share: names, members, the bundle replace
#   handoff platform text   (from src/)
#
# A file may include files of its own folder and of folders on lower lines,
# never of its own line's other folders or of higher ones. text and platform
# form the DOS layer; the tools link it and handoff alone. In tools/ every
# include names its folder ("common/bundle_replace.h", also beside).
#
#   scripts/include-graph.sh [--check] [--quiet] [--dot] [--tools|--all] [TREE]
#
# --check  exit with status 1 when an include points sideways or up, when a
#          file includes through "..", when a folder has no layer, or when an
#          include in tools/ names no folder
# --quiet  print only the faults, not the graph (the build's check)
# --dot    print the graph for Graphviz instead of as text (of src/ alone,
#          unless --tools or --all)
# --tools  TREE holds tools, with the tools' layers
# --all    with --dot: src/ and tools/ in one graph, each tree's own folders
#          in a box of its own (docs/include-graph.svg is drawn so)
# TREE     the tree to read (default: src/ and tools/ beside this script)
set -euo pipefail

# Bottom first; folders on one line are on the same layer.
program_layers=(
  "text"
  "platform"
  "handoff"
  "context"
  "db route"
  "walk"
  "run"
)
tool_layers=(
  "text"
  "platform"
  "handoff"
  "common"
  "arc zip"
  "hpwcmd"
)

check=0
format=text
tree=""
tools=0
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --quiet) format=none; shift ;;
    --dot) format=dot; shift ;;
    --tools) tools=1; shift ;;
    --all) tools=2; shift ;;
    -h|--help) sed -n '2,36p' "$0"; exit 0 ;;
    -*) echo "include-graph.sh: unknown option $1" >&2; exit 2 ;;
    *) tree=$1; shift ;;
  esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"

# check_tree TREE STYLE LAYER...: prints and checks one tree; STYLE 1 wants
# every include to name its folder. Ends with 1 on faults when checking.
check_tree() {
local src=$1 style=$2
shift 2
if [ ! -d "$src" ]; then
  echo "include-graph.sh: no folder $src" >&2
  exit 2
fi

layer_list=$(printf '%s\n' "$@")
# Every file of the tree with every quoted include it holds, as
# "path<TAB>line number<TAB>included name"; a file without includes still
# names its folder.
includes=$(cd "$src" && find . -type f \( -name '*.h' -o -name '*.cc' \) | sed 's|^\./||' | sort |
  while read -r file; do
    printf '%s\t0\t\n' "$file"
    grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
      sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1\t\2/' | sed "s|^|$file\t|" || true
  done)

printf '%s\n' "$includes" | awk -F '\t' -v layers="$layer_list" -v format="$format" \
    -v check="$check" -v src="$src" -v style="$style" '
BEGIN {
  count = split(layers, lines, "\n")
  for (i = 1; i <= count; i++) {
    n = split(lines[i], names, " ")
    for (j = 1; j <= n; j++) { level[names[j]] = i; order[++folders] = names[j] }
  }
  faults = 0
}
function fault(text) { print text > "/dev/stderr"; faults++ }
{
  file = $1; line = $2; name = $3
  split(file, parts, "/")
  from = (index(file, "/") > 0) ? parts[1] : "."
  if (!(from in seen)) {
    seen[from] = 1
    if (!(from in level)) fault(src "/" from ": a folder with no layer; place it in scripts/include-graph.sh")
  }
  if (name == "") next
  if (name ~ /(^|\/)\.\.(\/|$)/) { fault(src "/" file ":" line ": includes \"" name "\" through .."); next }
  if (style && index(name, "/") == 0) {
    fault(src "/" file ":" line ": includes \"" name "\", which names no folder"); next
  }
  # An include without a folder is a file beside the includer.
  to = (index(name, "/") > 0) ? substr(name, 1, index(name, "/") - 1) : from
  if (to == from) next
  edge[from, to] = 1
  if (!(to in level)) {
    fault(src "/" file ":" line ": includes \"" name "\" from " to "/, which is no folder of the tree")
  } else if ((from in level) && level[to] >= level[from]) {
    way = level[to] == level[from] ? "beside" : "above"
    fault(src "/" file ":" line ": includes \"" name "\": " to "/ is " way " " from "/")
  }
}
END {
  if (format == "dot" || format == "dotpart") {
    # dotpart: this tree as a part of a graph of several, its own folders in
    # a box named after it; the layers beneath, from another tree, are
    # placed by the other tree.
    if (format == "dot") {
      print "digraph includes {"
      print "  rankdir=BT;"
    } else {
      tree_name = src
      sub(/\/+$/, "", tree_name)
      sub(/.*\//, "", tree_name)
      print "  subgraph \"cluster_" tree_name "\" {"
      print "    label=\"" tree_name "/\";"
    }
    for (i = 1; i <= count; i++) {
      n = split(lines[i], names, " ")
      if (format == "dotpart" && !(names[1] in seen)) continue
      printf "%s{ rank=same;", format == "dotpart" ? "    " : "  "
      for (j = 1; j <= n; j++) printf " \"%s\";", names[j]
      print " }"
    }
    if (format == "dotpart") print "  }"
    for (a = 1; a <= folders; a++) for (b = 1; b <= folders; b++)
      if ((order[a], order[b]) in edge) {
        style = level[order[b]] < level[order[a]] ? "" : " [color=red]"
        printf "  \"%s\" -> \"%s\"%s;\n", order[a], order[b], style
      }
    if (format == "dot") print "}"
  } else if (format == "text") {
    print "Includes of " src ", top layer first (a -> b: a includes b):"
    for (a = folders; a >= 1; a--) {
      if (!(order[a] in seen)) continue  # a layer beneath, from another tree
      targets = ""
      for (b = 1; b <= folders; b++)
        if ((order[a], order[b]) in edge) targets = targets " " order[b]
      printf "  %-9s ->%s\n", order[a], targets == "" ? " (nothing)" : targets
    }
  }
  if (check && faults > 0) {
    printf "%d fault(s): includes must point down the layers\n", faults > "/dev/stderr"
    exit 1
  }
}'
}

if [ -n "$tree" ]; then
  if [ "$tools" -eq 1 ]; then
    check_tree "$tree" 1 "${tool_layers[@]}"
  else
    check_tree "$tree" 0 "${program_layers[@]}"
  fi
elif [ "$format" = dot ]; then
  if [ "$tools" -eq 2 ]; then
    printf 'digraph includes {\n  rankdir=BT;\n'
    format=dotpart
    check_tree "$root/src" 0 "${program_layers[@]}"
    check_tree "$root/tools" 1 "${tool_layers[@]}"
    printf '}\n'
  elif [ "$tools" -eq 1 ]; then
    check_tree "$root/tools" 1 "${tool_layers[@]}"
  else
    check_tree "$root/src" 0 "${program_layers[@]}"
  fi
else
  status=0
  check_tree "$root/src" 0 "${program_layers[@]}" || status=1
  check_tree "$root/tools" 1 "${tool_layers[@]}" || status=1
  exit $status
fi
