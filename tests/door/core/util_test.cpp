// The conversions and small routines the whole game uses, and the wall-time texts.
#include "door/core/util.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "door/core/wall_time.h"

namespace door {
namespace {

// Tables of input and expected result check the number, calendar, random, text and clock routines
// one at a time. The edge cases carry the rules: numbers wrap at 16 bits, text that cannot be read
// as a number gives 0, justified text is cut to its width, and a time that is not in the accepted
// form gives no value at all. The random tests use fixed seeds, so a run can be repeated exactly.
TEST(TextNumberTest, ConvertsLikeTheDoorLibrary) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"abc", 0},
      {" 12abc", 12},
      {"+5", 0},  // a plus sign is not a sign
      {"-5", -5},
      {"\t\x01\x1f 42", 42},  // every code up to 32 is skipped
      {"\xff"
       "5",
       0},  // code 255 is not a blank
      {"12 34", 12},
      {"--5", 0},
      {"- 5", 0},
      {"-0", 0},
      {"007", 7},
      {"32767", 32767},
      {"32768", -32768},  // 16-bit wrap-around
      {"65536", 0},
      {"65537", 1},
      {"100000", -31072},
      {"-32768", -32768},
      {"-32769", 32767},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(TextNumber(text), expected) << '"' << text << '"';
  }
}

TEST(NumberTextTest, HasNoLeadingBlankAndRoundTrips) {
  const std::vector<std::pair<int, std::string>> cases = {
      {7, "7"},   {0, "0"},   {-5, "-5"},   {-32768, "-32768"}, {32767, "32767"}, {400, "400"},
      {10, "10"}, {99, "99"}, {100, "100"}, {999, "999"},       {1000, "1000"}};
  for (const auto& [number, expected] : cases) {
    EXPECT_EQ(NumberText(number), expected);
    EXPECT_EQ(TextNumber(NumberText(number)), number);
  }
}

TEST(DaysInMonthTest, FollowsTheGregorianCalendar) {
  struct Case {
    int year, month, days;
  };
  // 1900 and 2100 divide by 100 but not by 400 and have 28 days in February; 2000 divides by 400
  // and has 29.
  const std::vector<Case> cases = {
      {1996, 2, 29}, {2000, 2, 29}, {1997, 2, 28},  {1900, 2, 28},  {2100, 2, 28}, {2024, 2, 29},
      {2025, 1, 31}, {2025, 3, 31}, {2025, 4, 30},  {2025, 5, 31},  {2025, 6, 30}, {2025, 7, 31},
      {2025, 8, 31}, {2025, 9, 30}, {2025, 10, 31}, {2025, 11, 30}, {2025, 12, 31}};
  for (const Case& c : cases) {
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

TEST(RandomRangeTest, StaysWithinItsBoundsAndReachesEachValue) {
  Random random(12345);
  std::set<int> seen;
  // This is about 400 draws for each of the 50 values, so a value never seen points to a wrong
  // range and not to bad luck.
  for (int i = 0; i < 20000; ++i) {
    const int value = RandomRange(random, 1, 50);
    ASSERT_GE(value, 1);
    ASSERT_LE(value, 50);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 50u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomRange(random, 1, 1), 1);
  // With no hints the program asks for (1, 0), which gives 1.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomRange(random, 1, 0), 1);
  // A range across zero shows that a negative lower bound is not rounded or cut toward zero.
  for (int i = 0; i < 1000; ++i) {
    const int value = RandomRange(random, -3, 3);
    ASSERT_GE(value, -3);
    ASSERT_LE(value, 3);
  }
}

TEST(RandomTest, SameSeedSameSequence) {
  Random first(99);
  Random second(99);
  for (int i = 0; i < 10; ++i) {
    const double value = first.Next();
    // Exact comparison of doubles is right here: equal seeds must give identical values, not
    // merely close ones.
    EXPECT_EQ(value, second.Next());
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
  }
}

TEST(TextHelpersTest, TrimJustifyAndUpperCase) {
  EXPECT_EQ(Trim("  two words  "), "two words");
  EXPECT_EQ(Trim("\tkeeps tabs\t"), "\tkeeps tabs\t");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(RightJustify("42", 4), "  42");
  EXPECT_EQ(RightJustify("12345", 4), "1234");
  EXPECT_EQ(LeftJustify("AB", 4), "AB  ");
  EXPECT_EQ(LeftJustify("ABCDEF", 4), "ABCD");
  EXPECT_EQ(UpperAscii("abc XYZ z{\xE9"), "ABC XYZ Z{\xE9");
}

TEST(ClockTest, FormatsDateAndTime) {
  const WallTime t{1996, 2, 9, 7, 5, 3, 250};
  EXPECT_EQ(DateText(t), "02-09-1996");
  EXPECT_EQ(TimeText(t), "07:05:03");
  EXPECT_EQ(SecondsSinceMidnight(t), 7 * 3600 + 5 * 60 + 3);
  EXPECT_EQ(MillisecondsSinceMidnight(t), (7 * 3600 + 5 * 60 + 3) * 1000LL + 250);
  const WallTime last{2025, 12, 31, 23, 59, 59, 999};
  EXPECT_EQ(TimeText(last), "23:59:59");
  EXPECT_EQ(SecondsSinceMidnight(last), 86399);
  // The date's fields are cut to their widths and padded with zeros, the year to four
  // digits; a field of no real date still gives a text.
  const struct {
    WallTime time;
    const char* date;
  } dates[] = {
      {{2025, 12, 31, 0, 0, 0, 0}, "12-31-2025"}, {{999, 1, 1, 0, 0, 0, 0}, "01-01-0999"},
      {{10001, 10, 9, 0, 0, 0, 0}, "10-09-0001"}, {{0, 0, 0, 0, 0, 0, 0}, "00-00-0000"},
      {{2026, 123, 7, 0, 0, 0, 0}, "23-07-2026"}, {{2026, -3, 7, 0, 0, 0, 0}, "-3-07-2026"},
  };
  for (const auto& want : dates) EXPECT_EQ(DateText(want.time), want.date) << want.date;
}

// Seconds since 1970 UTC of the times a drop file states (e.g. "2026-08-29T20:00:00Z",
// 1788033600 by `date -u -d 2026-08-29T20:00:00Z +%s`).
TEST(UtcSecondsFromTextTest, InternetTimesAndNothingElse) {
  const struct {
    const char* text;
    // An empty optional marks text that was refused. No number could do so, since -1 is itself a
    // valid time, one second before 1970. For an offset the local time is taken back to UTC: 22:30
    // at +02:30 is 20:00Z.
    std::optional<int64_t> seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-08-29T20:00:00Z", 1'788'033'600},
      {" 2026-08-29t20:00:00z ", 1'788'033'600},
      {"2026-08-29 20:00:00Z", 1'788'033'600},
      {"2026-08-29T20:00:00.750Z", 1'788'033'600},  // the fraction is dropped
      {"2026-08-29T22:30:00+02:30", 1'788'033'600},
      {"2026-08-29T15:00:00-05:00", 1'788'033'600},
      {"2024-02-29T12:00:00Z", 1'709'208'000},
      {"2016-12-31T23:59:60Z", 1'483'228'799},  // a leap second counts as :59
      {"1969-12-31T23:59:59Z", -1},
      {"2026-08-29T20:00:00", std::nullopt},  // no zone: local to whom?
      {"2026-02-29T12:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-08-29T24:00:00Z", std::nullopt},
      {"2026-08-29T20:00Z", std::nullopt},
      {"2026-8-29T20:00:00Z", std::nullopt},
      {"2026-08-29T20:00:00.Z", std::nullopt},
      {"2026-08-29T20:00:00+0200", std::nullopt},
      {"2026-08-29T20:00:00Z trailing", std::nullopt},
      {"", std::nullopt},
      {"90", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(UtcSecondsFromText(c.text), c.seconds) << c.text;
}

// The text of a time in UTC, and back to the same seconds: the epoch, a leap day, the
// last second of a year, a time before 1970 (`date -u -d @-1`).
TEST(UtcTimeTextTest, SecondsAsInternetTimes) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'788'033'600, "2026-08-29T20:00:00Z"},
      {1'709'208'000, "2024-02-29T12:00:00Z"},
      {1'483'228'799, "2016-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UtcTimeText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(UtcSecondsFromText(UtcTimeText(c.seconds)), c.seconds) << c.seconds;
  }
}

// Dates from days since 1970-01-01 and back: known dates, and the round trip over every
// day of 1600-2400 (leap centuries, 29 February) and before 1970.
TEST(CivilFromDaysTest, InvertsDaysFromCivil) {
  const struct {
    int64_t days;
    int64_t year;
    int month;
    int day;
  } known[] = {
      {0, 1970, 1, 1},       {-1, 1969, 12, 31},    {20'694, 2026, 8, 29}, {19'782, 2024, 2, 29},
      {11'016, 2000, 2, 29}, {-25'508, 1900, 3, 1}, {-719'468, 0, 3, 1},
  };
  for (const auto& k : known) {
    const CivilDate date = CivilFromDays(k.days);
    EXPECT_EQ(date.year, k.year) << k.days;
    EXPECT_EQ(date.month, k.month) << k.days;
    EXPECT_EQ(date.day, k.day) << k.days;
  }
  for (int64_t days = DaysFromCivil(1600, 1, 1); days <= DaysFromCivil(2400, 12, 31); ++days) {
    const CivilDate date = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
    ASSERT_TRUE(date.month >= 1 && date.month <= 12 && date.day >= 1 &&
                date.day <= DaysInMonth(static_cast<int>(date.year), date.month))
        << date.year << "-" << date.month << "-" << date.day;
  }
}

}  // namespace
}  // namespace door
