#include "questions/question_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "door/core/line_splitter.h"
#include "door/platform/data_file.h"
#include "door/platform/file_ops.h"
#include "door/runtime/errors.h"
#include "questions/question_key.h"  // generated from the build setting TAVI_QUESTION_KEY

namespace bonus {
namespace {

constexpr std::string_view kBuildKey = TAVI_QUESTION_KEY;
static_assert(IsValidQuestionKey(kBuildKey),
              "TAVI_QUESTION_KEY must be 25 characters, each a printable 7-bit character "
              "other than the blank (codes 33 to 126)");

// CR LF or LF ends a line, a DOS end-of-file mark the text; a CR that ends the text is
// kept in its line. Lines have no length bound here.
door::LineRules QuestionLineRules(size_t capacity) {
  return {.endOfFileMark = true, .dropLastLineCr = false, .maxLines = capacity};
}

// A file longer than the capacity is refused (error 9: the list of lines would overflow).
void RefuseOverflow(const door::LineSplitter& splitter, size_t capacity, Overflow overflow) {
  if (overflow == Overflow::Refuse && splitter.Overflowed()) {
    door::RaiseError(door::kSubscriptOutOfRange,
                     "more than " + std::to_string(capacity) + " lines");
  }
}

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

const std::string& QuestionFileKey() {
  static const std::string key(kBuildKey);
  return key;
}

void ScrambleText(std::string& line, std::string_view key) {
  if (key.empty()) return;
  for (size_t i = 0; i < line.size(); ++i) {
    line[i] = static_cast<char>(static_cast<unsigned char>(line[i]) ^
                                static_cast<unsigned char>(key[i % key.size()]) ^ 0x80);
  }
}

std::string Scrambled(std::string_view line, std::string_view key) {
  std::string text(line);
  ScrambleText(text, key);
  return text;
}

std::vector<std::string> SplitFileLines(std::string_view bytes, size_t capacity,
                                        Overflow overflow) {
  door::LineSplitter splitter(QuestionLineRules(capacity));
  splitter.Feed(bytes);
  RefuseOverflow(splitter, capacity, overflow);
  return splitter.Finish();
}

std::vector<std::string> ReadFileLines(const std::string& path, size_t capacity,
                                       Overflow overflow) {
  Descriptor file(door::OpenDataFile(path, O_RDONLY));
  door::LineSplitter splitter(QuestionLineRules(capacity));
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      door::RaiseErrno(errno, path);
    }
    if (got == 0) break;
    if (!splitter.Feed(std::string_view(buffer, static_cast<size_t>(got)))) break;
  }
  RefuseOverflow(splitter, capacity, overflow);
  return splitter.Finish();
}

BonusQuestion QuestionAt(const std::vector<std::string>& storedLines, int index) {
  BonusQuestion question;
  const size_t first = static_cast<size_t>(kLinesPerQuestion) * static_cast<size_t>(index - 1);
  for (size_t i = 0; i < question.lines.size(); ++i) {
    if (first + i < storedLines.size()) {
      question.lines[i] = Scrambled(storedLines[first + i], QuestionFileKey());
    }
  }
  return question;
}

std::string JoinFileLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void AppendQuestion(const std::string& path, const BonusQuestion& question) {
  std::vector<std::string> stored;
  for (const std::string& line : question.lines) {
    stored.push_back(Scrambled(line, QuestionFileKey()));
  }
  door::AppendToFile(path, JoinFileLines(stored));
}

void RewriteScrambled(const std::string& path, const std::vector<std::string>& lines) {
  std::vector<std::string> changed;
  changed.reserve(lines.size());
  for (const std::string& line : lines) changed.push_back(Scrambled(line, QuestionFileKey()));
  door::ReplaceFile(path, JoinFileLines(changed));
}

void ToggleQuestionFile(const std::string& path) {
  RewriteScrambled(path, ReadFileLines(path, kEditorLineCapacity, Overflow::Refuse));
}

}  // namespace bonus
