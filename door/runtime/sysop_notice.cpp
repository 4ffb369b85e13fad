// The fatal path's word to the sysop on standard error.
#include "door/runtime/sysop_notice.h"

#include <cstdio>
#include <vector>

#include "door/core/error_numbers.h"
#include "door/core/util.h"
#include "door/files/file_facts.h"
#include "door/files/file_identity.h"
#include "door/runtime/context.h"

namespace door {
namespace {

// The record's lines shown when ERROR.LOG could not take them: date, time, error,
// EditText, caller, command line (the empty line and the rule are left out).
constexpr size_t kRecordLinesShown = 6;

std::string Printable(std::string_view text) {
  return ReplaceControlCharacters(text, '?');
}

// Splits at each CR LF and keeps empty lines, so a line's index is its place in the record:
// "a\r\n\r\nb\r\n" gives "a", "" and "b", with no extra entry for the final CR LF.
std::vector<std::string> RecordLines(const std::string& record) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < record.size()) {
    size_t end = record.find("\r\n", start);
    if (end == std::string::npos) end = record.size();
    lines.push_back(record.substr(start, end - start));
    // For a last line without CR LF this steps past the end of the record, which ends the loop.
    start = end + 2;
  }
  return lines;
}

}  // namespace

void NoteCallerDescriptor(DoorContext& ctx, int fd) {
  // A descriptor that yields no identity adds nothing to the list.
  if (const auto identity = IdentityOf(fd)) ctx.callerFiles.push_back(*identity);
}

void NoteStandardIoCaller(DoorContext& ctx) {
  NoteCallerDescriptor(ctx, kStandardInput);
  NoteCallerDescriptor(ctx, kStandardOutput);
}

void NoteCallerDevice(DoorContext& ctx, const std::string& path) {
  if (const auto identity = IdentityOfPath(path.c_str())) ctx.callerFiles.push_back(*identity);
}

bool StandardErrorIsCallerLink(const DoorContext& ctx) {
  const auto standardError = IdentityOf(kStandardError);
  if (!standardError) return false;
  // Files are compared by identity, not descriptor number, so standard error matches when it is
  // another descriptor for the caller's file.
  for (const FileIdentity& caller : ctx.callerFiles) {
    if (SameFile(*standardError, caller)) return true;
  }
  return IsTcpSocket(kStandardError);
}

std::string FatalErrorLine(std::string_view program, int number, std::string_view what) {
  std::string message = ErrorMessage(number);
  // The stop would otherwise stand before the colon; back() needs the check for an empty message.
  if (!message.empty() && message.back() == '.') message.pop_back();
  return std::string(program) + ": error " + std::to_string(number) + ", " + message + ": " +
         Printable(what);
}

void TellSysopOfFatalError(const DoorContext& ctx, int number, const std::string& record,
                           const std::string& logFailure) noexcept {
  try {
    // StandardErrorIsCallerLink also returns false when standard error is not open, so that case
    // is tested separately.
    if (!IdentityOf(kStandardError) || StandardErrorIsCallerLink(ctx)) return;
    const std::vector<std::string> lines = RecordLines(record);
    constexpr size_t kEditTextLine = 3;  // the fourth line of the record
    // The record's own copy of EditText is preferred; a record of three lines or fewer falls back
    // to the context's.
    const std::string what = lines.size() > kEditTextLine ? lines[kEditTextLine] : ctx.EditText;
    std::string text = FatalErrorLine("tavi-on", number, what);
    if (logFailure.empty()) {
      text += "; see ERROR.LOG\n";
    } else {
      text += "; ERROR.LOG could not be written (" + Printable(logFailure) + "); the record:\n";
      for (size_t i = 0; i < lines.size() && i < kRecordLinesShown; ++i) {
        text += "  " + lines[i] + "\n";
      }
    }
    WriteToStandardError(text);
  } catch (...) {
  }
}

}  // namespace door
