#!/usr/bin/env bash
# Counts how often the door's modules are entered again while already on the call stack
# (a trip back and forth between modules) from the start of EndHand, in two scripted
# calls: one hand to its end with ticks and sysop keys in the waits, and the same hand
# ended by F1. The code of one revision is built at -O0 with -finstrument-functions
# (the door library, game, standings, questions, bonus, screens), and every call is recorded.
#
#   bash scripts/door_trips.sh            # the working tree
#   bash scripts/door_trips.sh 95e8398    # a commit, to compare
#
# Needs an ordinary build in build/ (for the generated question-key header).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -gt 0 ]; then
  git archive "$1" | tar -x -C "$work" --one-top-level=src
else
  mkdir "$work/src" && git ls-files -z | xargs -0 -I{} cp --parents {} "$work/src"
fi
src=$work/src
gen=$repo/build/questions/generated
mkdir -p "$work/obj"
flags=(-std=c++20 -O0 -g -I"$src" -I"$gen" -I"$src/tests/game")
# door/files is not there in a commit from before the file library had a folder of its own.
for dir in door/core door/files door/platform door/runtime game standings questions bonus screens; do
  for file in "$src/$dir"/*.cpp; do
    [[ -e $file && $file != */main.cpp ]] || continue
    echo "$file"
  done
done | xargs -P 8 -I{} sh -c 'g++ "$@" -finstrument-functions -finstrument-functions-exclude-file-list=/usr/ -c {} -o "'"$work"'/obj/$(echo {} | tr / _).o"' _ "${flags[@]}"
g++ "${flags[@]}" -c "$src/testing/harness.cpp" -o "$work/obj/harness.o"
g++ "${flags[@]}" -c "$repo/scripts/door_trips/tracer.cpp" -o "$work/obj/tracer.o"
for probe in probe_end_of_hand probe_f1; do
  g++ "${flags[@]}" -c "$repo/scripts/door_trips/$probe.cpp" -o "$work/$probe.o"
  g++ -no-pie -o "$work/$probe" "$work"/obj/*.o "$work/$probe.o" -lgtest -lgtest_main -lpthread \
    -lncursesw -lasound
  (cd "$work" && TRIP_LOG="$work/$probe.log" "./$probe" >"$work/$probe.out" 2>&1) ||
    { cat "$work/$probe.out"; exit 1; }
  echo "== $probe"
  python3 "$repo/scripts/door_trips/reentry.py" "$work/$probe" "$work/$probe.log"
done
