// The 80x25 cell image: clipping, the cursor and change tracking.
#include "door/core/screen_image.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

namespace door {
namespace {

// Columns count from 1 and the text from 0, so column 78 is at index 77 of the result.
std::string RowText(const ScreenImage& image, int row) {
  std::string text;
  for (int col = 1; col <= ScreenImage::kCols; ++col)
    text += static_cast<char>(image.At(row, col).ch);
  return text;
}

TEST(ScreenImageTest, ClipsWritesToTheScreen) {
  ScreenImage image;
  // Columns -2, -1 and 0 take "abc" off the screen, so "d" lands in column 1.
  image.Write(1, -2, "abcdef", 12, 1);  // starts left of the screen
  image.Write(2, 78, "xyz123", 7, 0);   // runs past column 80
  image.Write(0, 1, "above", 7, 0);
  image.Write(26, 1, "below", 7, 0);
  // Adding the text's length to this column would pass the largest int, so clipping must not rely
  // on a plain int sum.
  image.Write(3, std::numeric_limits<int>::max() - 1, "far right", 7, 0);
  image.Write(3, std::numeric_limits<int>::min(), "far left", 7, 0);
  EXPECT_EQ(RowText(image, 1).substr(0, 4), "def ");
  EXPECT_EQ(image.At(1, 1), (Cell{'d', 12, 1}));
  EXPECT_EQ(RowText(image, 2).substr(77), "xyz");
  EXPECT_EQ(RowText(image, 3), std::string(80, ' '));
  // "below" must vanish, not be moved up from row 26 to the last row.
  EXPECT_EQ(RowText(image, 25), std::string(80, ' '));
  EXPECT_EQ(image.At(0, 1).ch, ' ');
  EXPECT_EQ(image.At(3, 81).ch, ' ');
}

TEST(ScreenImageTest, CharsAreReadWithinOneRowOfTheScreenOnly) {
  ScreenImage image;
  image.Write(4, 75, "abcdef", 7, 0);  // ends exactly on column 80
  image.Write(5, 1, "x", 7, 0);
  const struct {
    int row, col;
    size_t count;
    std::string_view chars;
  } cases[] = {
      {4, 75, 6, "abcdef"}, {4, 79, 2, "ef"}, {4, 80, 1, "f"}, {4, 79, 3, ""}, {5, 1, 2, "x "},
      {4, 75, 0, ""},       {0, 1, 1, ""},    {26, 1, 1, ""},  {4, 0, 1, ""},  {4, 81, 1, ""},
  };
  for (const auto& c : cases) {
    // A run that doesn't fit gives nothing rather than a shortened text: 3 characters from column
    // 79 would need column 81, so the result is empty, not "ef".
    EXPECT_EQ(image.Chars(c.row, c.col, c.count), c.chars)
        << c.row << "," << c.col << " " << c.count;
  }
  EXPECT_EQ(image.CursorCol(), 2);  // after "x"
}

TEST(ScreenImageTest, CursorFollowsTheTextAndStaysOnTheScreen) {
  ScreenImage image;
  image.Write(5, 10, "abc", 7, 0);
  EXPECT_EQ(image.CursorRow(), 5);
  EXPECT_EQ(image.CursorCol(), 13);
  image.Write(6, 79, "abc", 7, 0);
  // Three characters from column 79 would leave the cursor at 82; it is held at 80.
  EXPECT_EQ(image.CursorCol(), 80);
  image.Clear(7, 0);
  EXPECT_EQ(image.CursorRow(), 1);
  EXPECT_EQ(image.CursorCol(), 1);
}

TEST(ScreenImageTest, ClearFillsEveryRowAndKeepsTheForeground) {
  ScreenImage image;
  image.Write(25, 1, "status", 15, 1);
  image.Clear(12, 8);
  EXPECT_EQ(RowText(image, 25), std::string(80, ' '));
  EXPECT_EQ(image.At(25, 1), (Cell{' ', 12, 8})) << "background 8 is kept as given";
  // Clear's colours also become the current ones, replacing the 15 on 1 of the last write.
  EXPECT_EQ(image.CurrentFg(), 12);
  EXPECT_EQ(image.CurrentBg(), 8);
}

TEST(ScreenImageTest, VersionChangesWithEveryChange) {
  ScreenImage image;
  // Only a difference is checked, not its size; the value is taken anew after each change so that
  // each step is tested alone.
  uint64_t version = image.Version();
  image.Write(1, 1, "a", 7, 0);
  EXPECT_NE(image.Version(), version);
  version = image.Version();
  image.SetCursor(10, 10);
  EXPECT_NE(image.Version(), version);
  version = image.Version();
  image.SetCursor(10, 10);
  EXPECT_EQ(image.Version(), version) << "nothing changed";
  image.Clear(7, 0);
  EXPECT_NE(image.Version(), version);
}

}  // namespace
}  // namespace door
