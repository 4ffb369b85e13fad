#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one for a bounded time from its seeds and kept regression inputs.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Default: 20 seconds for every target (the CI run); `bash scripts/fuzz.sh 600` is the
# longer run. Prints per target the executions done and whether anything was found.
# A finding (crash, hang, leak, undefined behaviour, a broken property) is kept under
# build-fuzz/fuzz-findings/<target>/; copy it into fuzz/regressions/<target>/ once fixed.
# The corpus each target grows is kept in build-fuzz/fuzz-corpus/<target>/ for the next run.
# Exit status: 0 nothing found, 1 a finding, 2 the build failed.
set -u

seconds=${1:-20}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVI_FUZZ_BUILD_DIR:-$root/build-fuzz}
all_targets=(startup player_file question_file hint_file markup telnet caller_keys league)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all_targets[@]}"); fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTAVI_FUZZ=ON -DTAVI_TESTS=OFF \
  -DTAVI_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log"
  echo "fuzz: configuring the fuzz build failed" >&2
  exit 2
}
# TAVI_CONFIGURE_ONLY=1: the configure step alone (the clean-root check's quick form).
[ "${TAVI_CONFIGURE_ONLY:-0}" = "1" ] && exit 0
build_targets=()
for target in "${targets[@]}"; do build_targets+=("fuzz_$target"); done
cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}" >"$build/build.log" 2>&1 || {
  tail -40 "$build/build.log"
  echo "fuzz: building the fuzz targets failed" >&2
  exit 2
}

# Every fuzz case works in a directory of its own; in memory, the files' fsync costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavi-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
found=0
total=0
printf '%-14s %12s  %s\n' target executions result
for target in "${targets[@]}"; do
  # The working corpus stays in the build directory, so a later run goes on from it.
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings"
  # Every run takes in the seeds and every input kept from earlier findings.
  for kept in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
    [ -d "$kept" ] && cp -r "$kept/." "$corpus/"
  done
  dictionary=()
  [ -f "$root/fuzz/dictionaries/$target.dict" ] &&
    dictionary=("-dict=$root/fuzz/dictionaries/$target.dict")
  log="$work/$target.log"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    "$build/fuzz_$target" "$corpus" "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
  status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -z "$executions" ] && executions=$(grep -o '#[0-9]*' "$log" | tail -1 | tr -d '#')
  total=$((total + ${executions:-0}))
  if [ $status -eq 0 ]; then
    printf '%-14s %12s  %s\n' "$target" "${executions:-0}" "nothing found"
  else
    found=1
    printf '%-14s %12s  %s\n' "$target" "${executions:-0}" "FINDING (exit $status)"
    cp "$log" "$findings/last-run.log"
    grep -E 'fuzz finding|ERROR: |SUMMARY: |runtime error|Test unit written' "$log" | head -8 |
      sed 's/^/    /'
  fi
done
printf '%-14s %12s\n' total "$total"
exit $found
