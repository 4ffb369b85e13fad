/*
 * Gives fuzz targets a way to cut raw input into fields and to abort the process when a property
 * is broken. InputReader moves one position forward through bytes it doesn't own, so the order of
 * its calls decides which bytes each field gets, and the views it returns last only as long as the
 * input. The stream checks walk their bytes from the front and stop at the first violation through
 * Fail, which never returns. RunCase sends exceptions that escape a case down the same path.
 */
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace fuzz {
namespace {

constexpr char kEscape = 0x1b;
constexpr char kMusicEnd = 0x0e;
constexpr char kShiftIn = 0x0f;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the door sequence starting at `at` (which holds ESC), 0 when the bytes there
// are not one of them, or kCutShort when the stream ends inside one (the caller hung up
// while it was on its way).
constexpr size_t kCutShort = static_cast<size_t>(-1);

// Reads the parameters as a count of numbers, then lets the final letter decide whether that count
// is allowed. For example, ESC [24;29H has two numbers ending in H and gives length 8.
size_t DoorSequenceLength(std::string_view stream, size_t at) {
  size_t i = at + 1;
  if (i >= stream.size()) return kCutShort;
  if (stream[i] != '[') return 0;
  if (++i >= stream.size()) return kCutShort;
  if (stream[i] == 'M') {  // music: printable text up to byte 14
    for (++i; i < stream.size(); ++i) {
      if (stream[i] == kMusicEnd) {
        // SI always follows, putting a terminal that plays no music back in its normal
        // character set.
        if (i + 1 >= stream.size()) return kCutShort;
        return stream[i + 1] == kShiftIn ? i + 2 - at : 0;
      }
      // A control byte before byte 14, another ESC included, makes the music invalid rather than
      // cut short.
      if (IsControl(static_cast<unsigned char>(stream[i]))) return 0;
    }
    return kCutShort;
  }
  int numbers = 0;
  for (;;) {
    // A position the caller of PrintAt got wrong may be negative: still the door's own.
    if (i < stream.size() && stream[i] == '-') ++i;
    const size_t start = i;
    while (i < stream.size() && IsDigit(stream[i])) ++i;
    if (i >= stream.size()) return kCutShort;
    // The minus sign is not counted among the digits. An empty parameter, as in ESC [H or ESC
    // [1;m, is refused.
    if (i == start || i - start > 10) return 0;  // an int is at most 10 digits
    ++numbers;
    if (stream[i] == ';') {
      ++i;
      continue;
    }
    const char final = stream[i];
    if (final == 'H' && numbers == 2) return i + 1 - at;
    if (final == 'm' && numbers <= 3) return i + 1 - at;
    // The exact comparison also rejects spellings such as ESC [02J, which the number count alone
    // would let through.
    if (final == 'J' && numbers == 1 && stream.substr(at, i + 1 - at) == "\x1b[2J") {
      return i + 1 - at;
    }
    return 0;
  }
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** fuzz finding: %s\n", what.c_str());
  // Flushed first because abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

void Check(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

void RunCase(const char* target, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    Fail(std::string(target) + ": unexpected exception: " + error.what());
  } catch (...) {
    Fail(std::string(target) + ": unexpected thrown object");
  }
}

uint8_t InputReader::Byte() {
  if (position_ >= bytes_.size()) return 0;
  return static_cast<uint8_t>(bytes_[position_++]);
}

std::string_view InputReader::Bytes(size_t count) {
  // Capped by what is left, so a huge count cannot push the position past the end.
  const size_t take = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
  const std::string_view part = bytes_.substr(std::min(position_, bytes_.size()), take);
  position_ += take;
  return part;
}

std::string_view InputReader::Section() {
  if (position_ >= bytes_.size()) return {};
  const size_t end = bytes_.find(kSectionSeparator, position_);
  if (end == std::string_view::npos) return Rest();
  const std::string_view part = bytes_.substr(position_, end - position_);
  // Steps over the separator too, so two separators in a row give an empty section.
  position_ = end + kSectionSeparator.size();
  return part;
}

std::string_view InputReader::Rest() {
  if (position_ >= bytes_.size()) return {};
  const std::string_view part = bytes_.substr(position_);
  position_ = bytes_.size();
  return part;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Without a final LF this lands past the end and stops the loop. "a\r\nb\n" gives "a" and "b",
    // with no empty line after them.
    start = end + 1;
  }
  return lines;
}

bool IsControl(unsigned char byte) {
  return byte < 32 || byte == 127;
}

void CheckOnlyDoorSequences(std::string_view stream, const std::string& where) {
  for (size_t i = 0; i < stream.size();) {
    const auto byte = static_cast<unsigned char>(stream[i]);
    if (byte == static_cast<unsigned char>(kEscape)) {
      const size_t length = DoorSequenceLength(stream, i);
      // Only running out of bytes gives this result, so nothing is left to check.
      if (length == kCutShort) return;
      if (length == 0) {
        Fail(where + ": a stray ESC at byte " + std::to_string(i) + ": " +
             Printable(stream.substr(i, 24)));
      }
      // Skips the sequence whole, so the bytes 14 and 15 that close music never reach the control
      // check below.
      i += length;
      continue;
    }
    if (IsControl(byte)) {
      Fail(where + ": control byte " + std::to_string(byte) + " at byte " + std::to_string(i) +
           ": " + Printable(stream.substr(i >= 12 ? i - 12 : 0, 24)));
    }
    ++i;
  }
}

void CheckNoC1Controls(std::string_view utf8Stream, const std::string& where) {
  for (size_t i = 0; i + 1 < utf8Stream.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8Stream[i]);
    const auto next = static_cast<unsigned char>(utf8Stream[i + 1]);
    if (lead == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // Printable turns byte 85 hex into "\x85"; dropping two characters leaves "85", so the
      // message reads U+0085.
      Fail(where + ": the C1 control U+00" + Printable(utf8Stream.substr(i + 1, 1)).substr(2) +
           " at byte " + std::to_string(i));
    }
  }
}

void CheckBulletinIsClean(std::string_view bulletin) {
  // The bulletin's own sequences: clear, the four colours, and the CR LF line ends.
  static constexpr std::string_view kAllowed[] = {
      "\x1b[2J", "\x1b[1;35;44m", "\x1b[1;32;44m", "\x1b[0;30;42m", "\x1b[44m", "\r\n",
  };
  for (size_t i = 0; i < bulletin.size();) {
    bool matched = false;
    for (std::string_view allowed : kAllowed) {
      // Near the end substr returns fewer bytes, which cannot match, so a truncated sequence fails
      // here on its ESC. A lone CR or LF fails too.
      if (bulletin.substr(i, allowed.size()) == allowed) {
        i += allowed.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const auto byte = static_cast<unsigned char>(bulletin[i]);
    if (IsControl(byte)) {
      Fail("bulletin: control byte " + std::to_string(byte) + " at byte " + std::to_string(i) +
           ": " + Printable(bulletin.substr(i >= 12 ? i - 12 : 0, 24)));
    }
    ++i;
  }
}

std::string Printable(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a literal "\x1b" in the data cannot be mistaken for an
    // escaped ESC.
    if (byte >= 32 && byte < 127 && byte != '\\') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace fuzz
