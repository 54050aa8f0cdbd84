#!/usr/bin/env bash
# One benchmark program built from this tree and from another commit, run
# alternately with the same options, and ours / base for each case.
#
#   bench/against.sh [-n RUNS] [-o FOLDER] [-j JOBS] BASE_COMMIT PROGRAM [benchmark options]
#   e.g. bench/against.sh -n 5 main bench_registry
#
# The base is built in a git worktree of its own, made at
# ${TMPDIR:-/tmp}/zeph-base-<commit> (or $ZEPH_BASE_TREE) and kept for the
# next call (`git worktree remove --force` it when done). When the base has
# no bench/<name>.cpp, this tree's is put in there, with the headers of
# bench/ the base lacks; and when the program needs lines of its own in
# bench/CMakeLists.txt, it has them in bench/<name>.cmake (its sources
# beyond the .cpp in bench/<name>/): this tree's .cmake and folder are put
# in there too, and the base's bench/CMakeLists.txt includes the .cmake (in
# that worktree only). The program must build on the base's headers. Both
# builds are release builds in build/bench of their tree (as ./zeph bench
# makes them), of the program and what it depends on (the programs and data
# its .cmake names with add_dependencies), with JOBS jobs (as many as
# cores unless given).
#
# RUNS (3 unless given) rounds each run ours and the base once, in turns
# (ours first in odd rounds, the base first in even ones), each with the
# options given (without any: 9 repetitions, interleaved). The JSON and the
# console output of every run stay in FOLDER (a new temporary one unless
# given). Then bench/figures.py prints, for ours and for the base, each
# case against its best other way and its floor (for programs whose cases
# are named work/who), and ours / base of each case, paired by round.
set -euo pipefail

usage() {
  sed -n '4,5p' "$0" | sed 's/^# *//' >&2
  exit 2
}

runs=3
out=
jobs=$(nproc 2>/dev/null || echo 2)
while getopts "n:o:j:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    o) out=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage
base=$1
name=${2#bench_}
program=bench_$name
shift 2
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true)

top=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$top" rev-parse --verify --quiet "$base^{commit}") || {
  echo "against.sh: $base is no commit" >&2
  exit 2
}
[ -f "$top/bench/$name.cpp" ] || {
  echo "against.sh: there is no bench/$name.cpp" >&2
  exit 2
}

tree=${ZEPH_BASE_TREE:-${TMPDIR:-/tmp}/zeph-base-${commit:0:12}}
if [ ! -e "$tree" ]; then
  git -C "$top" worktree add --detach "$tree" "$commit"
elif [ "$(git -C "$tree" rev-parse HEAD 2>/dev/null)" != "$commit" ]; then
  echo "against.sh: $tree is not a worktree of $commit" >&2
  exit 2
fi
if ! git -C "$tree" cat-file -e "$commit:bench/$name.cpp" 2>/dev/null; then
  cp "$top/bench/$name.cpp" "$tree/bench/$name.cpp"
  # The headers of bench/ it may include that the base has not.
  for header in "$top"/bench/*.h; do
    [ -f "$header" ] || continue
    git -C "$tree" cat-file -e "$commit:bench/${header##*/}" 2>/dev/null || cp "$header" "$tree/bench/"
  done
  # Its own lines for bench/CMakeLists.txt, and its sources beside them.
  if [ -f "$top/bench/$name.cmake" ]; then
    cp "$top/bench/$name.cmake" "$tree/bench/$name.cmake"
    if [ -d "$top/bench/$name" ]; then
      rm -rf "${tree:?}/bench/$name"
      cp -R "$top/bench/$name" "$tree/bench/$name"
    fi
    include="include(\${CMAKE_CURRENT_SOURCE_DIR}/$name.cmake)"
    grep -qxF "$include" "$tree/bench/CMakeLists.txt" || printf '\n%s\n' "$include" >>"$tree/bench/CMakeLists.txt"
  fi
  echo "against.sh: $base has no bench/$name.cpp; this tree's is built there"
fi

build() {
  local dir=$1/build/bench
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$1" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEPH_TESTS=OFF -DZEPH_BENCH=ON >/dev/null
  fi
  cmake --build "$dir" --target "$program" -j "$jobs"
}
build "$top"
build "$tree"

if [ -z "$out" ]; then
  out=$(mktemp -d "${TMPDIR:-/tmp}/zeph-against-XXXXXX")
fi
mkdir -p "$out"
ours_json=()
base_json=()
for ((i = 1; i <= runs; i++)); do
  order=(ours base)
  [ $((i % 2)) -eq 0 ] && order=(base ours)
  for who in "${order[@]}"; do
    if [ "$who" = ours ]; then bin=$top/build/bench/bench/$program; else bin=$tree/build/bench/bench/$program; fi
    echo "against.sh: round $i of $runs: $who"
    if ! "$bin" "${options[@]}" --benchmark_out="$out/$who$i.json" --benchmark_out_format=json >"$out/$who$i.txt" 2>&1; then
      echo "against.sh: $who's $program failed in round $i (see $out/$who$i.txt)" >&2
      exit 1
    fi
  done
  ours_json+=("$out/ours$i.json")
  base_json+=("$out/base$i.json")
done

echo
echo "ours ($(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- . 2>/dev/null || echo ', changed')), in $out:"
python3 "$top/bench/figures.py" ways "${ours_json[@]}"
echo
echo "base ($(git -C "$tree" rev-parse --short HEAD)):"
python3 "$top/bench/figures.py" ways "${base_json[@]}"
echo
echo "ours / base:"
python3 "$top/bench/figures.py" against "${ours_json[@]}" -- "${base_json[@]}"
