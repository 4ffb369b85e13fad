// Drop files: which format a path names, and taking the port, the caller's name and the
// minutes left from their lines (read with ReadTextLines, door/files/file_ops.h).
#include "door/core/dropfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "door/core/caller_charset.h"
#include "door/core/error_numbers.h"
#include "door/core/util.h"
#include "door/core/wall_time.h"

namespace door {
namespace {

struct KindByName {
  std::string_view name;  // upper case
  DropFileKind kind;
  int lineCount;
};

// Tested in this order; a later name found in the file name wins.
// clang-format off
constexpr KindByName kKinds[] = {
    {"DOOR.SYS", DropFileKind::DoorSys, 20},
    {"DORINFO", DropFileKind::DorInfo, 12},
    {"SFDOORS.DAT", DropFileKind::SfDoors, 7},
    {"DOOR32.SYS", DropFileKind::Door32, 9},
    {"BBSDEV.DRP", DropFileKind::BbsDev, 18},  // of 19 lines: the last is not read
};
// clang-format on

constexpr int kMostMinutes = 32767;  // the most a caller record holds

struct LinkByName {
  std::string_view name;  // upper case
  BbsDevLink link;
};
constexpr LinkByName kBbsDevLinks[] = {
    {"LOCAL", BbsDevLink::Local},
    {"STDIO", BbsDevLink::Stdio},
    {"SOCKET", BbsDevLink::Socket},
    {"SERIAL", BbsDevLink::Serial},
};

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsControl(unsigned char code) {
  return code < 32 || code == 127;
}

const std::string& LineAt(const std::vector<std::string>& lines, int number) {
  return lines[static_cast<size_t>(number - 1)];
}

// The last character of a text (trailing blanks ignored) as a number: "COM2" gives 2.
int LastCharacterNumber(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0;
  return DropFileNumber(text.substr(text.size() - 1));
}

// A screen size line: a number of 1 to 32767, else unknown.
std::optional<int> ScreenSize(std::string_view text) {
  const int value = DropFileNumber(text);
  if (value < 1 || value > kMostMinutes) return std::nullopt;
  return value;
}

// A UTF-8 text in code page 437, as the door keeps names.
std::string Cp437FromUtf8(std::string_view text) {
  Utf8KeyDecoder decoder;
  decoder.SetCharset(CallerCharset::Utf8);
  std::string out;
  decoder.Feed(text, out);
  return out;
}

void ParseBbsDev(const std::vector<std::string>& lines, DropFileInfo& info) {
  std::string_view version = LineAt(lines, 1);
  if (version.starts_with("\xef\xbb\xbf")) version.remove_prefix(3);  // a byte-order mark
  info.bbsDevVersion = Trim(version);
  info.bbsDevLinkText = Trim(LineAt(lines, 2));
  const std::string link = UpperAscii(info.bbsDevLinkText);
  for (const auto& entry : kBbsDevLinks) {
    if (link == entry.name) info.bbsDevLink = entry.link;
  }
  info.comPort = info.bbsDevLink == BbsDevLink::Local ? 0 : 1;
  // The handle's line is empty for the links that have none: no descriptor, not 0.
  const std::string& handle = LineAt(lines, 3);
  info.bbsDevHandle = Trim(handle).empty() ? -1 : DropFileNumber(handle);
  info.userName = Cp437FromUtf8(LineAt(lines, 4));
  info.columns = ScreenSize(LineAt(lines, 6));
  info.rows = ScreenSize(LineAt(lines, 7));
  const std::string logoff = Trim(LineAt(lines, 11));
  info.noDeadline = logoff.empty();
  if (!info.noDeadline) info.logoffUtc = UtcSecondsFromText(logoff);
  info.charset = Trim(LineAt(lines, 12));
  info.node = DropFileNumber(LineAt(lines, 18));
}

}  // namespace

DropFileKind DropFileKindFromPath(std::string_view path) {
  const std::string name = UpperAscii(FileNameOf(path));
  DropFileKind kind = DropFileKind::None;
  for (const auto& entry : kKinds) {
    if (name.find(entry.name) != std::string::npos) kind = entry.kind;
  }
  return kind;
}

int DropFileLineCount(DropFileKind kind) {
  for (const auto& entry : kKinds) {
    if (entry.kind == kind) return entry.lineCount;
  }
  return 0;
}

int DropFileNumber(std::string_view text) {
  constexpr NumberRules kRules{LeadingBlanks::SpacesAndTabs, true, true};
  const ScannedNumber number = ScanNumber(text, kRules);
  if (!number.HasDigits()) return 0;
  // The whole part saturates far beyond any value the door keeps; only the first fraction
  // digit matters for rounding to the nearest (halves away from zero).
  constexpr uint64_t kSaturation = 1'000'000'000'000ULL;
  auto whole = static_cast<long long>(number.WholeValue(kSaturation));
  if (!number.fraction.empty() && number.fraction.front() >= '5') ++whole;
  const long long value = number.negative ? -whole : whole;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

DropFileInfo ParseDropFile(DropFileKind kind, const std::vector<std::string>& lines) {
  DropFileInfo info;
  if (kind == DropFileKind::None) return info;
  if (lines.size() < static_cast<size_t>(DropFileLineCount(kind))) RaiseError(kInputPastEnd);
  switch (kind) {
    case DropFileKind::DoorSys: {
      const std::string& port = LineAt(lines, 1);  // "COM1:"; "COM0:" is local
      info.comPort = port.size() >= 4 ? DropFileNumber(port.substr(3, 1)) : 0;
      info.userName = LineAt(lines, 10);
      info.minutesLeft = DropFileNumber(LineAt(lines, 19));
      break;
    }
    case DropFileKind::DorInfo:
      info.comPort = LastCharacterNumber(LineAt(lines, 4));  // "COM2"; "COM0" or "0" local
      info.userName = LineAt(lines, 7) + " " + LineAt(lines, 8);
      info.minutesLeft = DropFileNumber(LineAt(lines, 12));
      break;
    case DropFileKind::SfDoors:
      info.comPort = DropFileNumber(LineAt(lines, 6));
      info.userName = LineAt(lines, 2);
      info.minutesLeft = DropFileNumber(LineAt(lines, 7));
      break;
    case DropFileKind::Door32: {
      info.door32CommType = DropFileNumber(LineAt(lines, 1));
      info.door32Handle = DropFileNumber(LineAt(lines, 2));
      info.comPort = info.door32CommType == 0 ? 0 : 1;
      const std::string& alias = LineAt(lines, 7);
      info.userName = Trim(alias).empty() ? LineAt(lines, 6) : alias;
      info.minutesLeft = DropFileNumber(LineAt(lines, 9));
      break;
    }
    case DropFileKind::BbsDev:
      ParseBbsDev(lines, info);
      break;
    case DropFileKind::None:
      break;
  }
  return info;
}

int BbsDevMinutesLeft(const DropFileInfo& info, int64_t nowUtc) {
  if (info.noDeadline) return kMostMinutes;
  if (!info.logoffUtc) return 0;
  const int64_t seconds = *info.logoffUtc - nowUtc;
  const int64_t minutes = seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
  return static_cast<int>(std::clamp<int64_t>(minutes, INT_MIN, INT_MAX));
}

std::string CallerNameField(std::string_view name) {
  std::string field(name.substr(0, std::min<size_t>(name.size(), 20)));
  for (char& c : field) {
    if (IsControl(static_cast<unsigned char>(c))) c = ' ';
  }
  field.resize(20, ' ');
  return field;
}

}  // namespace door
