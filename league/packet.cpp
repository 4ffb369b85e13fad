/*
 * Writes and strictly reads the signed text packets that boards and hub exchange. Reading goes
 * through one cursor in a fixed order: after a check of the whole text come the heading, the
 * members, the players and the signature, each stage relying on fields filled before it, and the
 * first wrong line ends the parse with a PacketError. Writing passes its body through the same
 * parser before signing, so both directions keep one set of rules. Parsing records the signature
 * and the length it covers; checking it against a key is a separate call.
 */
#include "league/packet.h"

#include <algorithm>
#include <map>
#include <set>

#include "door/core/line_splitter.h"
#include "door/core/util.h"
#include "door/core/wall_time.h"

namespace league {
namespace {

// Eighteen digits stay below 10^18, which an int64_t holds, so a sequence cannot overflow when
// converted.
constexpr size_t kMaxSequenceDigits = 18;
// The most lines a packet may have: its ten heading lines, the most member and player
// lines, "end" and the signature.
constexpr size_t kMaxPacketLines = 10 + kMaxMembers + kMaxMembers * kMaxPlayersPerMember + 2;

// The blank is left out because it separates fields, and '%' because it begins an escape.
// EncodeName and DecodeName must share this test, or one would write what the other refuses.
bool StandsForItself(unsigned char byte) {
  return byte >= 0x21 && byte <= 0x7E && byte != '%';
}
bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int TwoDigitsAt(std::string_view text, size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

std::string Padded(int64_t value, size_t width) {
  std::string text = std::to_string(value);
  return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

const char* KindName(PacketKind kind) {
  return kind == PacketKind::League ? "league" : "snapshot";
}

// The lines of a packet (a text CheckText has passed: LF-ended lines of printable ASCII),
// taken one after the other.
class PacketLines {
 public:
  explicit PacketLines(std::string_view text)
      : split_(door::SplitBoundedText(
            text, {.endOfFileMark = false, .dropLastLineCr = false, .maxLines = kMaxPacketLines})) {
  }

  // When the split stopped at its line bound, using up the kept lines is not the end of the text,
  // so this stays false.
  bool AtEnd() const { return next_ >= split_.lines.size() && !split_.tooManyLines; }
  // The bytes of the lines taken so far.
  size_t Offset() const { return offset_; }

  // The next line without its LF; raises at the end of the text.
  const std::string& Next() {
    if (next_ >= split_.lines.size()) {
      if (split_.tooManyLines) {
        Fail("more than the " + std::to_string(kMaxPacketLines) + " lines a packet may have");
      }
      throw PacketError("it ends before its \"end\" and signature lines");
    }
    const std::string& line = split_.lines[next_++];
    // The 1 is the LF that the split took off. The count is exact because CheckText lets no CR
    // through and demands a final LF; ReadSignature depends on it for the signed size.
    offset_ += line.size() + 1;
    return line;
  }
  // An empty view stands for an empty line and for the end alike. Neither matches a key in
  // NextRow, so the row loops stop there and the next reader reports the trouble.
  std::string_view Peek() const {
    return next_ < split_.lines.size() ? std::string_view(split_.lines[next_]) : std::string_view();
  }
  // The next line when it begins with `key` and a blank: what follows them.
  std::optional<std::string_view> NextRow(std::string_view key) {
    // A line that does not match is not taken. That is how ReadMembers stops at the first player
    // line and ReadPlayers at "end", each leaving the line for the next reader.
    const std::string_view line = Peek();
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') {
      return std::nullopt;
    }
    return std::string_view(Next()).substr(key.size() + 1);
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw PacketError("line " + std::to_string(next_) + ": " + what);
  }

  // The value of a line "KEY VALUE" whose value is one field.
  std::string_view Field(std::string_view key) {
    // This views a line stored in split_, which does not change after construction, so the
    // returned value stays valid as long as this object lives, even after more lines are taken.
    const std::string_view line = Next();
    // A key followed by a blank and nothing else is refused too: "kind " has 5 bytes, and at least
    // 6 are needed.
    if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key ||
        line[key.size()] != ' ') {
      Fail("expected \"" + std::string(key) + " ...\"");
    }
    const std::string_view value = line.substr(key.size() + 1);
    if (value.find(' ') != std::string_view::npos) Fail(std::string(key) + ": more than one field");
    return value;
  }

  int64_t NumberField(std::string_view key, int64_t most, size_t maxDigits) {
    // DecimalNumber refuses 0, which makes 1 the least value without a test here.
    const std::optional<int64_t> value = DecimalNumber(Field(key), maxDigits);
    if (!value || *value > most) {
      Fail(std::string(key) + ": not a number from 1 to " + std::to_string(most));
    }
    return *value;
  }

 private:
  door::SplitText split_;
  size_t next_ = 0;    // the index of the next line, and so the number of the last one taken
  size_t offset_ = 0;  // the bytes of the lines taken
};

// The fields of a row line after its key, split at single blanks.
std::vector<std::string_view> RowFields(std::string_view rest) {
  // Two blanks in a row, or one at the end, give an empty field: "12  Ann" becomes "12", "" and
  // "Ann". The field count or the check of the empty field then refuses the row, so a row has only
  // one accepted spacing.
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t blank = rest.find(' ', start);
    fields.push_back(rest.substr(start, blank == std::string_view::npos ? blank : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return fields;
}

std::string DecodedName(const PacketLines& lines, std::string_view token, size_t most,
                        const char* what) {
  const std::optional<std::string> name = DecodeName(token);
  if (!name) lines.Fail(std::string(what) + ": not an encoded name");
  // The bound is on the decoded bytes, not on the token, which may be three times as long: "%20"
  // counts as one byte.
  if (name->empty() || name->size() > most) {
    lines.Fail(std::string(what) + ": a name of 1 to " + std::to_string(most) + " bytes");
  }
  return *name;
}

void CheckText(std::string_view bytes) {
  if (bytes.size() > kMaxPacketBytes) {
    throw PacketError("over its size bound (" + std::to_string(bytes.size()) + " bytes, at most " +
                      std::to_string(kMaxPacketBytes) + ")");
  }
  if (bytes.empty() || bytes.back() != '\n') throw PacketError("it does not end with a line end");
  int line = 1;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      ++line;
    } else if (byte < 0x20 || byte > 0x7E) {
      // CR is refused here as well, so a packet whose line ends were turned into CR LF on the way
      // fails. Its signature would not match either, since the signed bytes changed.
      throw PacketError("line " + std::to_string(line) + ": a byte that is not printable ASCII");
    }
  }
}

// The format line and the kind: version 1 of either kind, version 2 of a league packet.
void ReadVersionAndKind(PacketLines& lines, Packet& packet, size_t bytes) {
  const std::string& format = lines.Next();
  if (format == kFormatLine) {
    packet.version = 1;
  } else if (format == kLeagueFormatLine) {
    packet.version = 2;
  } else {
    lines.Fail("not a league packet (no \"TAVI-LEAGUE 1\" or \"TAVI-LEAGUE 2\" line)");
  }
  const std::string_view kind = lines.Field("kind");
  if (kind == "snapshot") {
    packet.kind = PacketKind::Snapshot;
  } else if (kind == "league") {
    packet.kind = PacketKind::League;
  } else {
    lines.Fail("kind: neither snapshot nor league");
  }
  if (packet.version == 2 && packet.kind != PacketKind::League) {
    lines.Fail("version 2 is a league packet's; a snapshot is \"TAVI-LEAGUE 1\"");
  }
  // This bound depends on the version, so CheckText, which runs before the format line is read,
  // cannot apply it.
  if (packet.version == 2 && bytes > kMaxLeaguePacketBytes) {
    throw PacketError("over its size bound (" + std::to_string(bytes) + " bytes, at most " +
                      std::to_string(kMaxLeaguePacketBytes) + " for version 2)");
  }
}

// The lines every packet begins with, through "time", and in version 2 the league's
// totals.
void ReadHeading(PacketLines& lines, Packet& packet, size_t bytes) {
  ReadVersionAndKind(lines, packet, bytes);
  packet.league = static_cast<int>(lines.NumberField("league", kMaxNumber, 5));
  packet.board = static_cast<int>(lines.NumberField("board", kMaxNumber, 5));
  packet.name = DecodedName(lines, lines.Field("name"), kMaxBoardName, "name");
  packet.month = std::string(lines.Field("month"));
  if (!IsMonthText(packet.month)) lines.Fail("month: not YYYY-MM");
  packet.sequence = lines.NumberField("sequence", INT64_MAX, kMaxSequenceDigits);
  packet.time = std::string(lines.Field("time"));
  if (!IsUtcTimeText(packet.time)) lines.Fail("time: not YYYY-MM-DDTHH:MM:SSZ");
  if (packet.version == 2) {
    packet.boards = lines.NumberField("boards", kMaxNumber, 5);
    const std::string_view players = lines.Field("players");
    // A league total of no players is allowed, but DecimalNumber refuses 0, so that one spelling
    // is tested apart.
    const std::optional<int64_t> count = players == "0" ? 0 : DecimalNumber(players, 7);
    if (!count || *count > kMaxLeaguePlayers) {
      lines.Fail("players: not a number from 0 to " + std::to_string(kMaxLeaguePlayers));
    }
    packet.playerCount = *count;
  }
}

// A league packet's member lines: at least one, in ascending board order.
void ReadMembers(PacketLines& lines, Packet& packet) {
  while (const std::optional<std::string_view> rest = lines.NextRow("member")) {
    const std::vector<std::string_view> fields = RowFields(*rest);
    if (fields.size() != 2) lines.Fail("member: two fields, the board and its name");
    const std::optional<int64_t> board = DecimalNumber(fields[0], 5);
    if (!board || *board > kMaxNumber) lines.Fail("member: not a board number");
    // Strictly rising numbers rule out a board listed twice and give IsListedMember the order its
    // binary search needs.
    if (!packet.members.empty() && *board <= packet.members.back().board) {
      lines.Fail("member: not in ascending board order");
    }
    if (packet.members.size() == kMaxMembers) {
      lines.Fail("more than " + std::to_string(kMaxMembers) + " members");
    }
    packet.members.push_back(
        {static_cast<int>(*board), DecodedName(lines, fields[1], kMaxBoardName, "member")});
  }
  if (packet.members.empty()) lines.Fail("a league packet lists its members first");
  if (packet.version == 1) {
    // Version 1 carries no total, so its member lines are counted. Version 2 states the total in
    // its heading and may list fewer members than that, but not more.
    packet.boards = static_cast<int64_t>(packet.members.size());
  } else if (static_cast<int64_t>(packet.members.size()) > packet.boards) {
    lines.Fail("more member lines than the league's " + std::to_string(packet.boards) + " boards");
  }
}

bool IsListedMember(const Packet& packet, int64_t board) {
  // The row searched for needs no name, as the comparison looks at the board alone. The cast loses
  // nothing because the caller passes a number of at most five digits.
  return std::binary_search(
      packet.members.begin(), packet.members.end(), MemberRow{static_cast<int>(board), {}},
      [](const MemberRow& a, const MemberRow& b) { return a.board < b.board; });
}

// The player lines, in ranking order: a snapshot's "NET NAME", a league packet's
// "BOARD NET NAME" of a listed member.
void ReadPlayers(PacketLines& lines, Packet& packet) {
  const bool league = packet.kind == PacketKind::League;
  const bool ranked = packet.version == 2;
  // In version 2 "player 7 3 500 Ann" is rank 7, board 3 and net score 500. A version 1 league
  // packet leaves out the rank, and a snapshot the board too; `at` steps over whichever fields are
  // there.
  const size_t fieldCount = league ? (ranked ? 4 : 3) : 2;
  std::map<int, size_t> rowsOf;  // a league packet's rows of each member
  while (const std::optional<std::string_view> rest = lines.NextRow("player")) {
    const std::vector<std::string_view> fields = RowFields(*rest);
    if (fields.size() != fieldCount) {
      lines.Fail("player: " + std::to_string(fieldCount) + " fields");
    }
    // A snapshot is bounded as a whole, while a league packet is bounded for each member through
    // rowsOf below.
    if (!league && packet.players.size() == kMaxSnapshotPlayers) {
      lines.Fail("more than " + std::to_string(kMaxSnapshotPlayers) + " players");
    }
    PlayerRow row;
    size_t at = 0;
    if (ranked) {
      const std::optional<int64_t> rank = DecimalNumber(fields[at++], 7);
      if (!rank || *rank > packet.playerCount) {
        lines.Fail("player: the rank is not a number from 1 to the league's " +
                   std::to_string(packet.playerCount) + " players");
      }
      // Ranks may skip but not repeat: with 50 players in the league, 1, 2, 40 passes and 1, 2, 2
      // does not.
      if (!packet.players.empty() && *rank <= packet.players.back().rank) {
        lines.Fail("player: the ranks do not rise");
      }
      row.rank = *rank;
    } else if (league) {
      // Without a rank on the line its position gives it: with two rows already read, the next one
      // has rank 3.
      row.rank = static_cast<int64_t>(packet.players.size()) + 1;
    }
    if (league) {
      const std::optional<int64_t> board = DecimalNumber(fields[at++], 5);
      if (!board || !IsListedMember(packet, *board)) {
        lines.Fail("player: the board is not a listed member");
      }
      row.board = static_cast<int>(*board);
      if (++rowsOf[row.board] > kMaxPlayersPerMember) {
        lines.Fail("more than " + std::to_string(kMaxPlayersPerMember) + " players of board " +
                   std::to_string(row.board));
      }
    }
    const std::optional<int64_t> net = DecimalNumber(fields[at++], 6);
    if (!net) lines.Fail("player: the net score is not a number from 1 to 999999");
    // Equal scores may follow each other, and only a rise is refused: 500, 500, 300 passes, 300,
    // 500 does not. The order among equals is not checked.
    if (!packet.players.empty() && *net > packet.players.back().net) {
      lines.Fail("player: not in ranking order");
    }
    row.net = *net;
    row.name = DecodedName(lines, fields[at], kMaxPlayerName, "player");
    packet.players.push_back(std::move(row));
  }
  // Version 2 keeps the total of its heading, which its rows cannot exceed because their ranks
  // rise strictly and end at playerCount at the latest.
  if (league && packet.version == 1)
    packet.playerCount = static_cast<int64_t>(packet.players.size());
}

// "end", the signature line, and nothing after it.
void ReadSignature(PacketLines& lines, ParsedPacket& parsed) {
  if (lines.Next() != "end") lines.Fail("expected \"end\"");
  // Taken just after "end" and before the signature line, so the signed part runs through the LF
  // of "end". Reading another line first would shift the range and make every signature fail.
  parsed.signedSize = lines.Offset();
  const std::string_view signature = lines.Field("signature");
  if (!ParseHex(signature, parsed.signature.data(), parsed.signature.size(), false)) {
    lines.Fail("signature: not 128 lower-case hexadecimal digits");
  }
  // The signature does not cover what comes after it, so nothing may follow.
  if (!lines.AtEnd()) lines.Fail("more after the signature line");
}

}  // namespace

std::optional<int64_t> DecimalNumber(std::string_view text, size_t maxDigits) {
  const door::ScannedNumber number = door::ScanNumber(text, {});
  // The whole part must fill the entire text, which refuses "12x" and "1.5". Refusing a first
  // digit 0 rules out "0" and "007", so each number has a single spelling.
  if (number.negative || number.whole.size() != text.size() || text.empty() ||
      text.size() > maxDigits || text[0] == '0') {
    return std::nullopt;
  }
  return static_cast<int64_t>(number.WholeValue());
}

std::string EncodeName(std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string token;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (StandsForItself(byte)) {
      token += c;
    } else {
      // "Al B" becomes "Al%20B". The digits are upper case because DecodeName takes no others. A
      // control byte is encoded here as well; it is the parse in PacketBody that refuses it.
      token += '%';
      token += kDigits[byte >> 4];
      token += kDigits[byte & 15];
    }
  }
  return token;
}

std::optional<std::string> DecodeName(std::string_view token) {
  std::string name;
  for (size_t i = 0; i < token.size(); ++i) {
    const auto byte = static_cast<unsigned char>(token[i]);
    if (byte != '%') {
      if (!StandsForItself(byte)) return std::nullopt;
      name += token[i];
      continue;
    }
    // Both digits must be there: in "a%2" the '%' is at 1, and 1 + 2 reaches the size 3, so the
    // token is refused.
    if (i + 2 >= token.size()) return std::nullopt;
    const int high = HexDigitValue(token[i + 1], HexLetters::Upper);
    const int low = HexDigitValue(token[i + 2], HexLetters::Upper);
    if (high < 0 || low < 0) return std::nullopt;
    const auto decoded = static_cast<unsigned char>(high * 16 + low);
    // "%41" is refused because 'A' must be written plainly, which leaves each name one token.
    // "%0A" is refused so that no name brings in a line end or another control byte. Bytes from
    // 0x80 up pass.
    if (StandsForItself(decoded) || IsControlByte(decoded)) return std::nullopt;
    name += static_cast<char>(decoded);
    i += 2;
  }
  return name;
}

std::string MonthText(int year, int month) {
  return Padded(year, 4) + "-" + Padded(month, 2);
}

bool IsMonthText(std::string_view text) {
  if (text.size() != 7 || text[4] != '-' || !AllDigits(text.substr(0, 4)) ||
      !AllDigits(text.substr(5))) {
    return false;
  }
  const int month = TwoDigitsAt(text, 5);
  // A first digit 0 is refused, so years run from 1000 to 9999.
  return text[0] != '0' && month >= 1 && month <= 12;
}

bool IsUtcTimeText(std::string_view text) {
  if (text.size() != 20 || !IsMonthText(text.substr(0, 7)) || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  for (const size_t at : {8u, 11u, 14u, 17u}) {
    if (!AllDigits(text.substr(at, 2))) return false;
  }
  // IsMonthText has shown these four characters to be digits, so stoi cannot throw.
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const int day = TwoDigitsAt(text, 8);
  // The day is held against its own month, so 2024-02-29 passes and 2023-02-29 does not. A leap
  // second written as 60 is refused.
  return day >= 1 && day <= door::DaysInMonth(year, TwoDigitsAt(text, 5)) &&
         TwoDigitsAt(text, 11) < 24 && TwoDigitsAt(text, 14) < 60 && TwoDigitsAt(text, 17) < 60;
}

// Raises PacketError when the packet breaks a rule of the parser, such as an empty name or players
// out of ranking order, so SignedPacket never signs it.
std::string PacketBody(const Packet& packet) {
  const bool ranked = packet.version == 2;
  std::string body;
  body += std::string(ranked ? kLeagueFormatLine : kFormatLine) + "\n";
  body += std::string("kind ") + KindName(packet.kind) + "\n";
  body += "league " + std::to_string(packet.league) + "\n";
  body += "board " + std::to_string(packet.board) + "\n";
  body += "name " + EncodeName(packet.name) + "\n";
  body += "month " + packet.month + "\n";
  body += "sequence " + std::to_string(packet.sequence) + "\n";
  body += "time " + packet.time + "\n";
  if (ranked) {
    body += "boards " + std::to_string(packet.boards) + "\n";
    body += "players " + std::to_string(packet.playerCount) + "\n";
  }
  for (const MemberRow& member : packet.members) {
    body += "member " + std::to_string(member.board) + " " + EncodeName(member.name) + "\n";
  }
  for (const PlayerRow& player : packet.players) {
    body += "player ";
    if (ranked) body += std::to_string(player.rank) + " ";
    if (packet.kind == PacketKind::League) body += std::to_string(player.board) + " ";
    body += std::to_string(player.net) + " " + EncodeName(player.name) + "\n";
  }
  body += "end\n";
  // What is sent must be what a receiver accepts: parse it back with a dummy signature.
  ParsePacket(body + "signature " + std::string(128, '0') + "\n");
  // The dummy signature line is not part of the result. The body ends with the LF of "end",
  // exactly the range a receiver finds as signedSize.
  return body;
}

std::string SignedPacket(const Packet& packet, const SecretKey& key) {
  const std::string body = PacketBody(packet);
  const Signature signature = Sign(body, key);
  return body + "signature " + Hex(signature.data(), signature.size()) + "\n";
}

ParsedPacket ParsePacket(std::string_view bytes) {
  CheckText(bytes);
  PacketLines lines(bytes);
  ParsedPacket parsed;
  ReadHeading(lines, parsed.packet, bytes.size());
  // Members come before players because each player's board is looked up among them. In a snapshot
  // a member line is taken by no reader, so ReadSignature fails on it where it expects "end".
  if (parsed.packet.kind == PacketKind::League) ReadMembers(lines, parsed.packet);
  ReadPlayers(lines, parsed.packet);
  ReadSignature(lines, parsed);
  return parsed;
}

bool VerifyPacket(std::string_view bytes, const ParsedPacket& parsed, const PublicKey& key) {
  // `bytes` must be the text that `parsed` came from. A text shorter than the signed part gives
  // false here, since substr would otherwise quietly cut the range to what is there.
  return parsed.signedSize <= bytes.size() &&
         Verify(bytes.substr(0, parsed.signedSize), parsed.signature, key);
}

}  // namespace league
