// The caller's character set: code page 437 text sent as UTF-8, and UTF-8 typing read
// back as keys, whole characters only.
#include "door/core/caller_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/core/cp437.h"

namespace door {
namespace {

// Letter case, hyphens, underscores and blanks make no difference, but the rest of the name must
// match as a whole: "CP4370" is refused although it starts with a known name. An unknown or empty
// name gives no value rather than a default, so the choice stays with the calling code.
TEST(CallerCharsetFromNameTest, TheNamesBoardsAndTerminalsUse) {
  const struct {
    const char* name;
    std::optional<CallerCharset> charset;
  } cases[] = {
      {"cp437", CallerCharset::Cp437},  {"CP437", CallerCharset::Cp437},
      {"IBM437", CallerCharset::Cp437}, {"ibm-437", CallerCharset::Cp437},
      {"437", CallerCharset::Cp437},    {"csPC8CodePage437", CallerCharset::Cp437},
      {"PC-8", CallerCharset::Cp437},   {"IBM PC", CallerCharset::Cp437},
      {"OEM437", CallerCharset::Cp437}, {"UTF-8", CallerCharset::Utf8},
      {"utf8", CallerCharset::Utf8},    {"Utf_8", CallerCharset::Utf8},
      {"csUTF8", CallerCharset::Utf8},  {"US-ASCII", std::nullopt},
      {"ISO-8859-1", std::nullopt},     {"windows-1252", std::nullopt},
      {"UTF-16", std::nullopt},         {"CP4370", std::nullopt},
      {"PETSCII", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CallerCharsetFromName(c.name), c.charset) << c.name;
}

// Control bytes become the glyphs the console draws, so an escape byte arrives as a left arrow and
// cannot start a sequence on the terminal. The string with the NUL is given its length, 4, because
// it would otherwise end before the first byte.
TEST(Cp437AsUtf8Test, BoxDrawingGlyphsAndControlBytesAsTheConsoleShowsThem) {
  const struct {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"Draw Card?", "Draw Card?"},
      {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},            // the frame's corner and line
      {"\xda\xc4\xbf\xb3", "\u250c\u2500\u2510\u2502"},  // a card's box
      {"\xb0\xb1\xb2\xdb", "\u2591\u2592\u2593\u2588"},  // shades and the full block
      {"\xae\xaf", "\u00ab\u00bb"},
      {std::string("\x00\x03\x1b\x7f", 4), " \u2665\u2190\u2302"},  // glyphs, NUL a blank
      {"\xff", "\u00a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437AsUtf8(c.cp437), c.utf8) << c.utf8;
}

// Encoding and decoding must be inverse for 0x80 to 0xFF. Each byte gets a new decoder, so a fault
// with one cannot spill into the next.
TEST(Utf8KeyDecoderTest, EveryHighByteSentAsUtf8ReadsBackAsItself) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    Utf8KeyDecoder decoder;
    decoder.SetCharset(CallerCharset::Utf8);
    std::string keys;
    decoder.Feed(Cp437AsUtf8(std::string(1, static_cast<char>(byte))), keys);
    EXPECT_EQ(keys, std::string(1, static_cast<char>(byte))) << "byte " << byte;
  }
}

TEST(Cp437HighByteForTest, FindsTheHighByteOfEveryCharacterOfTheBasicPlaneAndNoOther) {
  // The expected byte is found by searching the forward table, so the reverse lookup is checked
  // against it for all 65536 values. The counter is 32 bits wide; a 16-bit one would wrap after
  // 0xFFFF and loop forever.
  for (char32_t character = 0; character <= 0xFFFF; ++character) {
    std::optional<uint8_t> expected;
    for (int byte = 0x80; byte <= 0xFF && !expected; ++byte) {
      if (Cp437ToUnicode(static_cast<uint8_t>(byte)) == character && character >= 0x80) {
        expected = static_cast<uint8_t>(byte);
      }
    }
    // Stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(Cp437HighByteFor(character), expected)
        << "U+" << std::hex << static_cast<uint32_t>(character);
  }
  // Lies above the loop's range and must have no byte either.
  EXPECT_EQ(Cp437HighByteFor(0x1F600), std::nullopt);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct KeyCase {
  const char* name;
  std::string typed;
  std::string keys;
};

class Utf8KeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Utf8KeysTest, WholeAndSplitAtEveryByte) {
  const KeyCase& c = GetParam();
  Utf8KeyDecoder whole;
  whole.SetCharset(CallerCharset::Utf8);
  std::string keys;
  whole.Feed(c.typed, keys);
  EXPECT_EQ(keys, c.keys) << "fed whole";
  // A separate decoder, so nothing held back from the first run can affect this one.
  Utf8KeyDecoder split;
  split.SetCharset(CallerCharset::Utf8);
  // Feed appends to its output, so the first run's keys have to go.
  keys.clear();
  // The view points at the loop variable and is valid during the call alone. The decoder must keep
  // the bytes of an unfinished character itself.
  for (char byte : c.typed) split.Feed(std::string_view(&byte, 1), keys);
  EXPECT_EQ(keys, c.keys) << "fed a byte at a time";
}

// The dropped inputs are each followed by a plain letter, which shows that decoding picks up again
// at once. The euro sign contains 0x82, which is é in code page 437, yet no part of it may come
// through as a key. E2 97 98 is the glyph for byte 8 and must not act as a backspace.
INSTANTIATE_TEST_SUITE_P(
    Keys, Utf8KeysTest,
    ::testing::Values(KeyCase{"ascii", "aJ0\r ", "aJ0\r "},
                      KeyCase{"accented_letter_is_its_code_page_byte", "\xc3\xa9", "\x82"},
                      KeyCase{"no_code_page_character_is_dropped_whole",
                              "a\xe2\x82\xac"
                              "b",
                              "ab"},
                      KeyCase{"emoji_dropped_whole",
                              "\xf0\x9f\x98\x80"
                              "c",
                              "c"},
                      KeyCase{"glyph_of_a_control_byte_is_no_control_key",
                              "\xe2\x97\x98"
                              "d",
                              "d"},
                      KeyCase{"cut_off_by_ascii",
                              "\xc3"
                              "e",
                              "e"},
                      KeyCase{"stray_continuation",
                              "\xa9"
                              "f",
                              "f"},
                      KeyCase{"overlong_slash",
                              "\xc0\xaf\xe0\x80\xaf"
                              "g",
                              "g"},
                      KeyCase{"surrogate",
                              "\xed\xa0\x80"
                              "h",
                              "h"},
                      KeyCase{"code_page_bytes_of_a_misconfigured_terminal",
                              "\x82\xc9"
                              "i",
                              "i"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The character set is not set here, so this also fixes code page 437 as the starting mode. Bytes
// that would be invalid UTF-8 pass unchanged.
TEST(Utf8KeyDecoderTest, CodePage437ModePassesEveryByte) {
  Utf8KeyDecoder decoder;
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string keys;
  decoder.Feed(all, keys);
  EXPECT_EQ(keys, all);
}

}  // namespace
}  // namespace door
