# Run by cpack before it packs a build configured with -DTAVI_CRASH_POINTS=ON (see
# cmake/Packaging.cmake): such programs kill themselves at the step TAVI_CRASH_AT names,
# so they are for the crash tests only and never go into a package.
message(FATAL_ERROR
  "this build has crash points (TAVI_CRASH_POINTS=ON, as scripts/test.sh configures its "
  "own builds): its programs are for the crash tests and are never packaged. Package a "
  "build without them:\n"
  "  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_CRASH_POINTS=OFF\n"
  "  cmake --build build && cd build && cpack -G DEB")
