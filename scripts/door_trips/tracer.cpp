// Records function entries and exits of the instrumented code (addresses only) and
// writes them to $TRIP_LOG at exit.
#include <cstdio>
#include <cstdlib>
#include <vector>
namespace {
bool done = false;
std::vector<std::pair<char, void*>>& Events() {
  static auto* events = new std::vector<std::pair<char, void*>>;
  return *events;
}
struct Dump {
  ~Dump() {
    done = true;
    FILE* f = std::fopen(std::getenv("TRIP_LOG") ? std::getenv("TRIP_LOG") : "trips.log", "w");
    for (auto& e : Events()) std::fprintf(f, "%c %p\n", e.first, e.second);
    std::fclose(f);
  }
} dump;
}  // namespace
extern "C" {
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void*) {
  if (!done) Events().emplace_back('>', fn);
}
__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* fn, void*) {
  if (!done) Events().emplace_back('<', fn);
}
}
