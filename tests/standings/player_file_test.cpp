// The player file's layout: header, records, day slots, reading and writing lines.
#include "standings/player_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "door/runtime/errors.h"
#include "testing/harness.h"

namespace standings {
namespace {

TEST(PlayerFileLayout, DefaultHeaderIsTheFiftySixCharacterLine) {
  const std::string header = DefaultHeader(MonthCode(door::WallTime{1995, 3, 14}));
  EXPECT_EQ(header, "0395nobody                   0Lumo Vartell         30000");
  EXPECT_EQ(header.size(), kHeaderLength);
  const HeaderFields fields = SplitHeader(header);
  EXPECT_EQ(fields.monthCode, "0395");
  EXPECT_EQ(fields.lastMonthName, "nobody              ");
  EXPECT_EQ(fields.lastMonthScore, "     0");
  EXPECT_EQ(fields.allTimeName, "Lumo Vartell        ");
  EXPECT_EQ(fields.allTimeScore, " 30000");
}

TEST(PlayerFileLayout, MonthCodeIsMonthThenTwoYearDigits) {
  EXPECT_EQ(MonthCode(door::WallTime{2026, 11, 1}), "1126");
  EXPECT_EQ(MonthCode(door::WallTime{2000, 1, 31}), "0100");
}

TEST(PlayerFileLayout, NewRecordIsUpperCasedNameAndZeros) {
  const std::string record = NewRecord("Tom                 ");
  EXPECT_EQ(record, "TOM" + std::string(17, ' ') + std::string(255, '0'));
  EXPECT_EQ(record.size(), kRecordLength);
  // Only a to z are upper-cased; control characters cannot break the file's lines.
  EXPECT_EQ(NewRecord("j\xE9r\x1b\r\nme").substr(0, 20), "J\xE9R   ME            ");
}

TEST(PlayerFileLayout, DaySlotsSitAtColumnsFiveDPlusSixteen) {
  std::string record = NewRecord("ANN");
  // Day d's slot starts at column 5d+16: day 1 at 21, day 3 at 31, day 31 at 171.
  record = ReplaceDaySlot(record, 3, "2", " 350");
  record = ReplaceDaySlot(record, 31, "1", "   9");
  EXPECT_EQ(Columns(record, 31, 5), "2 350");
  EXPECT_EQ(Columns(record, 171, 5), "1   9");
  EXPECT_EQ(HandsOnDay(record, 3), 2);
  EXPECT_EQ(DayScore(record, 3), 350);
  EXPECT_EQ(DayTotalText(record, 31), "   9");
  // Everything outside the two slots is as it was.
  std::string expected = NewRecord("ANN");
  expected.replace(30, 5, "2 350");
  expected.replace(170, 5, "1   9");
  EXPECT_EQ(record, expected);
}

TEST(PlayerFileLayout, ReplacingASlotKeepsReservedColumnsAndPadsShortRecords) {
  std::string record = NewRecord("BOB");
  record.replace(175, 100, std::string(50, 'x') + std::string(50, '\xB2'));
  const std::string rewritten = ReplaceDaySlot(record, 2, "1", "  40");
  EXPECT_EQ(rewritten.substr(175), record.substr(175));
  EXPECT_EQ(rewritten.size(), kRecordLength);

  // A record cut short (written by hand or by a crash of another program) is padded with
  // "0" before its slot is replaced, so the slot lands where it belongs.
  const std::string shortRecord = "BOB" + std::string(17, ' ') + "00000";
  const std::string padded = ReplaceDaySlot(shortRecord, 5, "1", " 120");
  EXPECT_EQ(padded.size(), kRecordLength);
  EXPECT_EQ(Columns(padded, 41, 5), "1 120");
  EXPECT_EQ(Columns(padded, 21, 20), std::string(20, '0'));
  EXPECT_EQ(padded.substr(45), std::string(230, '0'));
}

TEST(PlayerFileLayout, ReplacingASlotOutsideTheMonthIsAnError) {
  for (int day : {0, 32, -1}) {
    try {
      ReplaceDaySlot(NewRecord("X"), day, "1", "   1");
      ADD_FAILURE() << "day " << day << " was accepted";
    } catch (const door::DoorError& error) {
      EXPECT_EQ(error.Number(), 5);
    }
  }
}

TEST(PlayerFileLayout, ShortLinesReadAsEmptyColumns) {
  EXPECT_EQ(HandsOnDay("BOB", 1), 0);
  EXPECT_EQ(DayScore("BOB" + std::string(17, ' ') + "3  4", 1), 4);
  EXPECT_EQ(DayTotalText("BOB", 1), "");
  EXPECT_EQ(SplitHeader("0326nob").lastMonthScore, "");
}

TEST(PlayerFileLayout, WideNumbersReadLikeTextNumberWithoutWrapping) {
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {
      {"     0", 0}, {" 30000", 30000}, {"313069", 313069}, {"  -250", -250},
      {"", 0},       {"abc", 0},        {"+5", 0},          {" 12abc", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(WideNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(PlayerFileLayout, SixColumnFieldsClampInsteadOfWrapping) {
  EXPECT_EQ(SixColumnField(0), "     0");
  EXPECT_EQ(SixColumnField(313069), "313069");
  EXPECT_EQ(SixColumnField(40000), " 40000");  // beyond 16 bits, still exact
  EXPECT_EQ(SixColumnField(1234567), "999999");
  EXPECT_EQ(SixColumnField(-1234567), "-99999");
}

TEST(PlayerFileLines, ParseAndFormatRoundTripWithCrLf) {
  const std::string header = DefaultHeader("0326");
  const std::string bytes = header + "\r\n" + NewRecord("A") + "\r\n" + NewRecord("B") + "\r\n";
  const PlayerFile file = ParsePlayerFile(bytes);
  EXPECT_EQ(file.header, header);
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[1], NewRecord("B"));
  EXPECT_EQ(FormatPlayerFile(file), bytes);
}

TEST(PlayerFileLines, LineEndsAreFoundWithoutAFinalCrLfOrWithBareLf) {
  const PlayerFile headerOnly = ParsePlayerFile("0326nobody");
  EXPECT_EQ(headerOnly.header, "0326nobody");
  EXPECT_TRUE(headerOnly.records.empty());
  const PlayerFile mixed = ParsePlayerFile("H\nR1\r\nR2");
  EXPECT_EQ(mixed.header, "H");
  EXPECT_EQ(mixed.records, (std::vector<std::string>{"R1", "R2"}));
}

// Where the player file's lines part from the other text files: a DOS end-of-file mark is
// a byte of its line, and a CR that ends the text goes as one before an LF does.
TEST(PlayerFileLines, TheEndOfFileMarkIsTextAndALastCrGoes) {
  const PlayerFile file = ParsePlayerFile(
      "H\r\n\x1a"
      "R1\r\nR2\r");
  EXPECT_EQ(file.header, "H");
  EXPECT_EQ(file.records, (std::vector<std::string>{"\x1aR1", "R2"}));
}

TEST(PlayerFileLines, AnEmptyFileHasNoHeaderToRead) {
  try {
    ParsePlayerFile("");
    FAIL() << "an empty file was read";
  } catch (const door::DoorError& error) {
    EXPECT_EQ(error.Number(), 62);
  }
}

// The file holds at most a header and 50 records (51 lines) of at most 275 characters.
// A file beyond that was made or changed by something else: it is a damaged file, error 9
// naming the damage, read no further than the bound and never written (a rewrite would
// drop what lies beyond). Both readers, the one of bytes and the one of the file, agree.
TEST(PlayerFileBounds, JustUnderIsReadAndJustOverIsADamagedFile) {
  const std::string header = DefaultHeader("0326") + "\r\n";
  std::string fifty;
  for (int i = 1; i <= 50; ++i) fifty += NewRecord("PLAYER " + std::to_string(i)) + "\r\n";
  const std::string longRecord = NewRecord("LONG") + "0";
  struct Case {
    std::string what;
    std::string bytes;
    bool hugeHole = false;              // 2 GB of zeros (sparse, no disk space) after the bytes
    std::optional<std::string> damage;  // the EditText of error 9; none: read
    size_t records = 0;
  };
  const Case cases[] = {
      {"51 lines of 275", header + fifty, false, std::nullopt, 50},
      {"51 lines, the last without CR LF", header + fifty.substr(0, fifty.size() - 2), false,
       std::nullopt, 50},
      {"a record of 275 with a CR at the bound", header + NewRecord("A") + "\r", false,
       std::nullopt, 1},
      {"52 lines", header + fifty + NewRecord("LATE") + "\r\n", false,
       "TAVIPLAY.DAT: damaged: more than 51 lines"},
      {"an empty 52nd line", header + fifty + "\r\n", false,
       "TAVIPLAY.DAT: damaged: more than 51 lines"},
      {"a record of 276", header + NewRecord("A") + "\r\n" + longRecord + "\r\n", false,
       "TAVIPLAY.DAT: damaged: line 3 is longer than 275 characters"},
      {"a header of 276 without an end", std::string(276, 'H'), false,
       "TAVIPLAY.DAT: damaged: line 1 is longer than 275 characters"},
      {"2 GB of zeros after the header", header, true,
       "TAVIPLAY.DAT: damaged: line 2 is longer than 275 characters"},
      {"2 GB of zeros after 51 lines", header + fifty, true,
       "TAVIPLAY.DAT: damaged: more than 51 lines"},
  };
  for (const Case& c : cases) {
    door::testing::Scenario scenario;
    scenario.dir.Write(kPlayerFileName, c.bytes);
    if (c.hugeHole) std::filesystem::resize_file(kPlayerFileName, uintmax_t{2} << 30);
    const auto sizeBefore = std::filesystem::file_size(kPlayerFileName);
    std::vector<std::function<PlayerFile()>> readers = {
        [&] { return ReadPlayerFile(scenario.ctx); }};
    if (!c.hugeHole) readers.push_back([&] { return ParsePlayerFile(c.bytes); });
    for (const auto& read : readers) {
      try {
        const PlayerFile file = read();
        EXPECT_FALSE(c.damage) << c.what << ": read as a file of " << file.records.size();
        EXPECT_EQ(file.records.size(), c.records) << c.what;
      } catch (const door::DoorError& error) {
        ASSERT_TRUE(c.damage) << c.what << ": " << error.what();
        EXPECT_EQ(error.Number(), 9) << c.what;
        EXPECT_EQ(error.EditText(), *c.damage) << c.what;
      }
    }
    EXPECT_EQ(std::filesystem::file_size(kPlayerFileName), sizeBefore) << c.what;
    if (!c.hugeHole) {
      EXPECT_EQ(scenario.dir.Read(kPlayerFileName), c.bytes) << c.what;
    }
  }
}

}  // namespace
}  // namespace standings
