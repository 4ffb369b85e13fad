// Copies and fills of a few bytes (a card, a number, a short label, a piece's sequences)
// as two overlapping word moves, not a library call. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace door {

// `count` bytes from `from` to `to` (the two must not overlap).
[[gnu::always_inline]] inline void SmallCopy(void* to, const void* from, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (count >= 2 && count < 4) {
    std::memcpy(out, in, 2);
    std::memcpy(out + count - 2, in + count - 2, 2);
  } else if (count >= 4 && count < 8) {
    std::memcpy(out, in, 4);
    std::memcpy(out + count - 4, in + count - 4, 4);
  } else if (count >= 8 && count <= 16) {
    std::memcpy(out, in, 8);
    std::memcpy(out + count - 8, in + count - 8, 8);
  } else if (count == 1) {
    *out = *in;
  } else if (count > 16) {
    std::memcpy(out, in, count);
  }
}

// `count` bytes at `to` set to `value`.
[[gnu::always_inline]] inline void SmallFill(void* to, uint8_t value, size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  if (count >= 2 && count < 4) {
    std::memset(out, value, 2);
    std::memset(out + count - 2, value, 2);
  } else if (count >= 4 && count <= 8) {
    std::memset(out, value, 4);
    std::memset(out + count - 4, value, 4);
  } else if (count == 1) {
    *out = value;
  } else if (count > 8) {
    std::memset(out, value, count);
  }
}

}  // namespace door
