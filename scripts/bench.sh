#!/usr/bin/env bash
# Builds the door without sanitizers (RelWithDebInfo, build-bench/) and runs every
# benchmark, then prints one table: medians of several runs, ratios against floors
# measured in the same run. Takes several minutes (the idle measurement alone is 30 s);
# it is not part of CI. BENCH_QUICK=1 shortens every run (for trying the script out).
# BENCH_BEFORE_DOOR=PATH (a tavi-on built from an earlier commit as this one is) also
# counts that door's instructions and times it on one CPU back to back, in the same run,
# and the table sets the two side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build="$PWD/build-bench"
results=$build/bench-results
work=$build/bench-work
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_SANITIZE=OFF -DTAVI_CRASH_POINTS=OFF \
  -DTAVI_TESTS=ON >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target tavi-on standings_bench load_bench door_bench \
  startup_floor stream_capture league_bench
rm -rf "$results" "$work"
mkdir -p "$results" "$work"

if [ "${BENCH_QUICK:-0}" = 1 ]; then
  reps=2 load_seconds=1 paced_seconds=4 load_repeats=1 runs=2 idle_seconds=5
else
  reps=5 load_seconds=3 paced_seconds=10 load_repeats=3 runs=5 idle_seconds=30
fi

echo "== cost growth: player-file operations, scoreboard, month reset, bulletin"
"$build/standings_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/standings.json" --benchmark_out_format=json \
  >"$results/standings.txt" 2>&1
echo "== player file under load (1, 8, 24, 49 other nodes)"
"$build/load_bench" --dir "$work/load" --seconds "$load_seconds" --paced-seconds "$paced_seconds" \
  --repeats "$load_repeats" \
  >"$results/load.jsonl"
door=("$build/door_bench" --door "$build/tavi-on" --work "$work/door")
echo "== instructions per key (under callgrind)"
if command -v valgrind >/dev/null; then
  "${door[@]}" instructions --runs "$((runs > 3 ? 3 : runs))" >"$results/door-instructions.jsonl"
else
  echo "valgrind is not installed: no instruction counts"
fi
echo "== start-up"
"${door[@]}" startup --runs $((runs * 2)) >"$results/door-startup.jsonl"
echo "== response (free placement, then caller and door on one CPU, then on two)"
# Two CPUs this process may run on; on a machine of one CPU only the free placement runs.
read -r cpu_a cpu_b < <(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); c = c[1:] if len(c) > 2 else c; print(c[0], c[1] if len(c) > 1 else -1)')
"${door[@]}" response --runs "$runs" >"$results/door-response.jsonl"
if [ "$cpu_b" -ge 0 ]; then
  "${door[@]}" response --runs "$runs" --cpus "$cpu_a,$cpu_a" >>"$results/door-response.jsonl"
  "${door[@]}" response --runs "$runs" --cpus "$cpu_a,$cpu_b" >>"$results/door-response.jsonl"
fi
if [ -n "${BENCH_BEFORE_DOOR:-}" ]; then
  echo "== the door before ($BENCH_BEFORE_DOOR): instructions, and response on one CPU"
  before=("$build/door_bench" --door "$BENCH_BEFORE_DOOR" --work "$work/door-before")
  if command -v valgrind >/dev/null; then
    "${before[@]}" instructions --runs "$((runs > 3 ? 3 : runs))" \
      >"$results/before-door-instructions.jsonl"
  fi
  if [ "$cpu_b" -ge 0 ]; then
    "${before[@]}" response --runs "$runs" --cpus "$cpu_a,$cpu_a" \
      >"$results/before-door-response.jsonl"
  fi
fi
echo "== bytes and writes per screen (under strace)"
"${door[@]}" screens --runs 3 >"$results/door-screens.jsonl"
echo "== bytes per screen, default and compact stream (exact, from one scripted call)"
TAVI_BUILD_DIR="$build" /usr/bin/python3 tests/e2e/test_compact_stream.py --table \
  >"$results/compact-bytes.md"
echo "== peak memory of a whole game"
"${door[@]}" rss --runs 3 >"$results/door-rss.jsonl"
echo "== the league's hub at 100 and 1,000 members"
"$build/league_bench" --dir "$work/league" --members 100,1000 --runs "$runs" \
  >"$results/league.jsonl"
echo "== idle (${idle_seconds} s)"
"${door[@]}" idle --runs 3 --seconds "$idle_seconds" >"$results/door-idle.jsonl"

(cd "$work" && python3 "$OLDPWD/bench/report.py" "$results") | tee "$results/table.md"
echo
echo "### Bytes per screen, default and compact (/COMPACT)"
echo
cat "$results/compact-bytes.md"
