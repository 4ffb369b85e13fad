#!/usr/bin/env bash
# Sets up, builds and runs every test: the fuzz targets for a short, bounded time, then
# the whole suite in a plain build, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer (without the end-to-end tests, which drive the plain build, and
# the install tests, which check what a sysop installs, and the clean-root check of the
# README's commands).
#
# Both builds have crash points (TAVI_CRASH_POINTS=ON) and live in folders of their own,
# build-test/ and build-test-asan/, so that a build by hand in build/ (and the package
# made from it) never picks up their cached settings.
#
#   bash scripts/test.sh            # what CI runs
#   TAVI_FUZZ_SECONDS=0 bash scripts/test.sh   # skip the fuzzing step
#   eatmydata bash scripts/test.sh             # the same on a disk whose fsync is free
#   taskset -c 0,1 bash scripts/test.sh        # the same on two cores
#   TAVI_JOBS=6 bash scripts/test.sh           # at most 6 build and test jobs
#   TAVI_CONFIGURE_ONLY=1 bash scripts/test.sh # set up and configure every build, no more
#                                              # (what the clean-root check runs)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${TAVI_JOBS:-$(nproc)}  # TAVI_JOBS: fewer on a shared machine
status=0

configure_only=${TAVI_CONFIGURE_ONLY:-0}
fuzz_seconds=${TAVI_FUZZ_SECONDS:-15}
if [ "$configure_only" = "1" ]; then
  TAVI_CONFIGURE_ONLY=1 bash scripts/fuzz.sh || status=1
elif [ "$fuzz_seconds" != "0" ]; then
  echo "== fuzzing (${fuzz_seconds} s per target)"
  bash scripts/fuzz.sh "$fuzz_seconds" || status=1
fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_CRASH_POINTS=ON >/dev/null
[ "$configure_only" = "1" ] || cmake --build build-test -j "$jobs"
# The benchmarks are built (and so kept compiling) in the plain build only: nothing runs
# them under the sanitizers.
cmake -S . -B build-test-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVI_SANITIZE=ON -DTAVI_CRASH_POINTS=ON \
  -DTAVI_BENCH=OFF >/dev/null
if [ "$configure_only" = "1" ]; then
  echo "== every build configured (TAVI_CONFIGURE_ONLY=1: nothing built, no test run)"
  exit $status
fi
cmake --build build-test-asan -j "$jobs"

echo "== tests (plain build)"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600 || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
# verify_asan_link_order=0: the suite also runs under a preloaded library such as
# eatmydata's (which makes fsync free), which ASan otherwise refuses to start beside.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-test-asan --output-on-failure -j "$jobs" --timeout 600 -LE "e2e|install|cleanroot" || status=1
exit $status
