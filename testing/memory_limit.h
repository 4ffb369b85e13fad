// Running a piece of a test in a child process whose address space is held to what it
// already has plus a headroom, so that a reader that took a huge file whole could not
// get the memory (std::bad_alloc, the door's error 7) while a bounded reader goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace door::testing {

// AddressSanitizer (and the thread and memory sanitizers) reserve terabytes of address
// space for their shadow memory, so a sanitizer build cannot hold a process to a small
// address space: there the body runs without the limit, and the test says it was skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// Runs `body` in a forked child held to its present address space plus `headroom` bytes
// (where a limit can be set) and returns what the body found wrong ("" when nothing: the
// body returns its own problem text). Running out of memory, an exception, a signal or a
// failed limit come back as their own problem texts.
std::string RunHeldToItsMemory(const std::function<std::string()>& body,
                               size_t headroom = size_t{64} << 20);

}  // namespace door::testing
