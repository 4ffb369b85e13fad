// The caller's side of the line for the injection tests: an 80x25 ANSI terminal that
// understands exactly what the door is meant to send (cursor position, colour, clear,
// ANSI music) and notes everything else a real terminal would act on (any other escape
// sequence, any control byte), and a waiter that renders the caller's screen before
// every wait of the door and compares it with the door's own screen image.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/screen_image.h"
#include "door/ports/waiter.h"
#include "testing/harness.h"

namespace security::testing {

class CallerTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  struct Cell {
    uint8_t ch = ' ';
    int fg = 7;  // text-mode colour 0..15
    int bg = 0;  // 0..7
  };

  // Takes the next bytes of the line (a sequence may be split over calls).
  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<uint8_t>(c);
      switch (state_) {
        case State::Text:
          if (byte == 0x1b) {
            state_ = State::Escape;
          } else if (byte < 32 || byte == 127) {
            NoteForeign("control byte " + std::to_string(byte));
          } else {
            Put(byte);
          }
          break;
        case State::Escape:
          if (byte == '[') {
            state_ = State::Csi;
            parameters_.clear();
          } else {
            NoteForeign("ESC " + Shown(byte));
            state_ = State::Text;
          }
          break;
        case State::Csi:
          if ((byte >= '0' && byte <= '9') || byte == ';') {
            parameters_ += static_cast<char>(byte);
          } else if (byte == 'M' && parameters_.empty()) {
            state_ = State::Music;
          } else {
            Perform(static_cast<char>(byte));
            state_ = State::Text;
          }
          break;
        case State::Music:
          if (byte == 0x0e) {
            state_ = State::MusicEnd;
          } else if (byte < 32 || byte == 127) {
            NoteForeign("control byte " + std::to_string(byte) + " inside music");
          }
          break;
        case State::MusicEnd:
          // SI right after the music's SO, every time.
          if (byte != 0x0f) NoteForeign("music without SI after it");
          state_ = State::Text;
          break;
      }
    }
  }

  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  // Every byte or sequence the door is not meant to send, described, in order.
  const std::string& Foreign() const { return foreign_; }

  // The first cell of rows 1-23 where this screen and the door's image differ, described;
  // empty when they agree. A blank is compared by its background only.
  std::string FirstDifference(const door::ScreenImage& image) const {
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const Cell& shown = At(row, col);
        const door::Cell& drawn = image.At(row, col);
        const int drawnBg = drawn.bg & 7;
        const bool blank = drawn.ch == ' ' && shown.ch == ' ';
        if (shown.ch != drawn.ch || shown.bg != drawnBg || (!blank && shown.fg != drawn.fg)) {
          return "row " + std::to_string(row) + " column " + std::to_string(col) +
                 ": caller sees " + Shown(shown.ch) + " " + std::to_string(shown.fg) + "/" +
                 std::to_string(shown.bg) + ", the door drew " + Shown(drawn.ch) + " " +
                 std::to_string(drawn.fg) + "/" + std::to_string(drawnBg);
        }
      }
    }
    return {};
  }

  std::string RowText(int row) const {
    std::string text;
    for (int col = 1; col <= kCols; ++col) text += static_cast<char>(At(row, col).ch);
    return text;
  }

 private:
  static size_t Index(int row, int col) {
    return static_cast<size_t>((row - 1) * kCols + (col - 1));
  }
  static std::string Shown(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, byte >= 32 && byte < 127 ? "'%c'" : "\\x%02x", byte);
    return text;
  }
  // ANSI base colour -> text-mode colour: blue/red and cyan/brown swap.
  static int TextColour(int ansi) {
    static constexpr int kFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kFromAnsi[ansi];
  }

  // A character at the cursor; the cursor wraps at the right edge as a VT100 does.
  void Put(uint8_t ch) {
    if (wrapPending_) {
      wrapPending_ = false;
      col_ = 1;
      if (row_ < kRows) ++row_;
    }
    cells_[Index(row_, col_)] = Cell{ch, fg_ + (bold_ ? 8 : 0), bg_};
    if (col_ == kCols) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }

  void Perform(char final) {
    std::array<int, 8> values{};
    int count = 0;
    for (const char c : parameters_) {
      if (c == ';') {
        if (++count >= static_cast<int>(values.size())) break;
      } else {
        values[static_cast<size_t>(count)] = values[static_cast<size_t>(count)] * 10 + (c - '0');
      }
    }
    if (!parameters_.empty()) ++count;
    if (final == 'H' && count == 2) {
      row_ = std::clamp(values[0], 1, kRows);
      col_ = std::clamp(values[1], 1, kCols);
      wrapPending_ = false;
    } else if (final == 'm' && count >= 1) {
      for (int i = 0; i < count; ++i) {
        const int value = values[static_cast<size_t>(i)];
        if (value == 0) {
          bold_ = false;
          fg_ = 7;
          bg_ = 0;
        } else if (value == 1) {
          bold_ = true;
        } else if (value >= 30 && value <= 37) {
          fg_ = TextColour(value - 30);
        } else if (value >= 40 && value <= 47) {
          bg_ = TextColour(value - 40);
        } else if (value >= 48 && value <= 55) {
          // The door's background 8 (title screen, calendar legend) goes out untranslated
          // as 48; the caller's screen shows it as black, as the local console does.
          bg_ = value - 48;
        } else {
          NoteForeign("colour parameter " + std::to_string(value));
        }
      }
    } else if (final == 'J' && parameters_ == "2") {
      for (Cell& cell : cells_) cell = Cell{' ', fg_ + (bold_ ? 8 : 0), bg_};
    } else {
      NoteForeign("ESC [" + parameters_ + Shown(static_cast<uint8_t>(final)));
    }
  }

  void NoteForeign(const std::string& what) {
    if (!foreign_.empty()) foreign_ += "; ";
    foreign_ += what;
  }

  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool wrapPending_ = false;
  bool bold_ = false;
  int fg_ = 7;
  int bg_ = 0;
  enum class State { Text, Escape, Csi, Music, MusicEnd } state_ = State::Text;
  std::string parameters_;
  std::string foreign_;
};

// Wraps the scripted waiter: before each wait it feeds what the door has sent so far to
// the caller's terminal and keeps the first difference between the two screens.
class ComparingWaiter final : public door::Waiter {
 public:
  explicit ComparingWaiter(door::testing::ScriptedWaiter& script) : script_(script) {}
  // The caller's line and the door's screen image to compare (nothing is compared before).
  void Watch(const door::testing::FakeLink* link, const door::ScreenImage* image) {
    link_ = link;
    image_ = image;
  }

  short Wait(const door::WaitSources& sources, int64_t deadlineMs, door::WaitKind kind) override {
    ++waits_;
    if (link_ != nullptr && image_ != nullptr) {
      const std::string& sent = link_->Sent();
      terminal_.Feed(std::string_view(sent).substr(fed_));
      fed_ = sent.size();
      if (firstDifference_.empty()) {
        const std::string difference = terminal_.FirstDifference(*image_);
        if (!difference.empty()) {
          firstDifference_ = "wait " + std::to_string(waits_) + ": " + difference;
        }
      }
      if (kind == door::WaitKind::Key) {
        std::string screen;
        for (int row = 1; row <= CallerTerminal::kRows; ++row) screen += terminal_.RowText(row);
        keyWaitScreens_.push_back(std::move(screen));
      }
    }
    return script_.Wait(sources, deadlineMs, kind);
  }
  bool HangupSignalled() const override { return script_.HangupSignalled(); }

  const CallerTerminal& Terminal() const { return terminal_; }
  const std::string& FirstDifference() const { return firstDifference_; }
  // True when the caller's screen showed `text` at (row, col) at some key wait.
  bool CallerSaw(int row, int col, std::string_view text) const {
    const size_t at = static_cast<size_t>((row - 1) * CallerTerminal::kCols + (col - 1));
    for (const std::string& screen : keyWaitScreens_) {
      if (screen.compare(at, text.size(), text) == 0) return true;
    }
    return false;
  }

 private:
  door::testing::ScriptedWaiter& script_;
  const door::testing::FakeLink* link_ = nullptr;
  const door::ScreenImage* image_ = nullptr;
  CallerTerminal terminal_;
  size_t fed_ = 0;
  int waits_ = 0;
  std::string firstDifference_;
  std::vector<std::string> keyWaitScreens_;  // the caller's 25 rows at each key wait
};

}  // namespace security::testing
