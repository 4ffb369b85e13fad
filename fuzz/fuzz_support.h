// Shared pieces of the fuzz targets: reading a fuzz input as fields and sections,
// failing loudly when a property does not hold, and the checks several targets make
// on what reaches a caller or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Ends the run with a message on standard error (libFuzzer keeps the input as a crash).
[[noreturn]] void Fail(const std::string& what);
// Fails unless `condition` holds.
void Check(bool condition, const std::string& what);

// Runs one fuzz case: a std::exception other than the ones the case expects and
// catches itself is a finding (the door would have taken its fatal path on input that
// should have been handled), and so is any other thrown object.
void RunCase(const char* target, const std::function<void()>& body);

// Reads a fuzz input front to back. Missing bytes read as 0 and missing sections as
// empty, so every input means something.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  explicit InputReader(std::string_view bytes) : bytes_(bytes) {}

  uint8_t Byte();
  // Up to `count` bytes (fewer at the end of the input).
  std::string_view Bytes(size_t count);
  // The bytes up to the next separator line "\n-8<-\n" (not included), or to the end.
  std::string_view Section();
  std::string_view Rest();
  bool AtEnd() const { return position_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

inline constexpr std::string_view kSectionSeparator = "\n-8<-\n";

// Lines of a text: LF ends a line, a CR before it is dropped; a last line without an
// ending counts.
std::vector<std::string> SplitLines(std::string_view text);

// True for the bytes 0-31 and 127.
bool IsControl(unsigned char byte);

// Checks that every ESC in `stream` (bytes the door sent to a caller) begins one of the
// sequences the door itself sends: cursor position ESC [ r ; c H, colour ESC [ a ; f ; b m
// or ESC [ b m, clear ESC [ 2 J, and ANSI music ESC [ M ... byte 14 followed by SI (15);
// and that no other control byte appears outside music. A sequence cut short by the end of the
// stream is fine (the line went down while it was sent). `where` names the stream in messages.
void CheckOnlyDoorSequences(std::string_view stream, const std::string& where);

// Checks that a stream to a UTF-8 caller holds no C1 control (U+0080-U+009F, the bytes
// C2 80 to C2 9F), which a terminal could take as an 8-bit escape.
void CheckNoC1Controls(std::string_view utf8Stream, const std::string& where);

// Checks that the bulletin holds nothing a reader's terminal would act on except its own
// colour and clear sequences and CR LF line ends.
void CheckBulletinIsClean(std::string_view bulletin);

// The cp437 bytes of a screen row as a printable text for messages.
std::string Printable(std::string_view bytes);

}  // namespace fuzz

// The libFuzzer entry point every target defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
