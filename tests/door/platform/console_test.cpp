// The local console: code page 437 glyphs and stand-ins, and the ncurses console run
// for real inside a private tmux server (tests/door/console_probe.cpp draws a fixed
// picture and logs the keys it reads).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/core/cp437.h"

namespace door {
namespace {

// The UTF-8 form of a code point.
std::string Utf8(char32_t c) {
  // Up to three bytes are built, so the code point must not exceed U+FFFF. For example U+00E9
  // gives C3 A9, and U+2554 gives E2 95 94.
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(Cp437Test, ShowsPcGlyphsAndAsciiStandIns) {
  struct Case {
    uint8_t byte;
    std::string glyph;  // UTF-8
    char standIn;
  };
  const std::vector<Case> cases = {
      {0x00, " ", ' '}, {0x01, "☺", 'o'}, {0x1E, "▲", '^'}, {0x7F, "⌂", '^'}, {'A', "A", 'A'},
      {0xAE, "«", '<'}, {0xAF, "»", '>'}, {0xB0, "░", '#'}, {0xB2, "▓", '#'}, {0xB3, "│", '|'},
      {0xBA, "║", '|'}, {0xBB, "╗", '+'}, {0xBC, "╝", '+'}, {0xC4, "─", '-'}, {0xC9, "╔", '+'},
      {0xCD, "═", '='}, {0xCE, "╬", '+'}, {0xDA, "┌", '+'}, {0xDB, "█", '#'}, {0x82, "é", 'e'},
      {0xE1, "ß", 'B'}, {0xFE, "■", '#'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(Cp437ToUnicode(c.byte)), c.glyph) << int(c.byte);
    EXPECT_EQ(Cp437AsciiStandIn(c.byte), c.standIn) << int(c.byte);
  }
  // Every byte but 0 has its own glyph (a shifted table would repeat or lose one), and
  // every stand-in is printable ASCII.
  std::set<char32_t> glyphs;
  // Byte 0 is left out because it shows as a blank, just like byte 32, and would count as a
  // repeat.
  for (int byte = 1; byte < 256; ++byte) {
    glyphs.insert(Cp437ToUnicode(static_cast<uint8_t>(byte)));
    const char standIn = Cp437AsciiStandIn(static_cast<uint8_t>(byte));
    EXPECT_TRUE(standIn >= 32 && standIn < 127) << byte;
  }
  EXPECT_EQ(glyphs.size(), 255u);
}

// --- The ncurses console under tmux.

std::string RunCommand(const std::string& command) {
  std::string output;
  // If the pipe cannot be opened the result is an empty string. The command's exit status is
  // dropped, so callers judge by the output alone.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The newline at the end of the text does not add an empty line, but empty lines in between are
// kept. A capture of 25 rows therefore gives 25 entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Polls until `done` holds; thirty seconds without it is a failure.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The deadline may pass during the last sleep, so the condition gets one more check.
  return done();
}

// One private tmux server running the probe in a pane of the given size.
class ProbeSession {
 public:
  // The session starts detached and the constructor does not wait for the probe. A test must wait
  // for text or for the probe's end before it looks at results.
  ProbeSession(int width, int height, const std::string& term, const std::string& locale) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tavi-console-XXXXXX";
    directory_ = mkdtemp(pattern);
    // The process id keeps parallel test runs apart and the counter keeps sessions of one run
    // apart, so no two share a tmux server.
    socket_ = "tavi-console-" + std::to_string(getpid()) + "-" + std::to_string(++counter_);
    const std::string probe = std::string(TAVI_BUILD_DIR) + "/console_probe";
    // The script passes through an outer shell inside double quotes. The backslash before $? keeps
    // that shell from expanding it, so the inner sh fills in the probe's status. The status file
    // gets its final name last, which means that keys.log and stty.after are complete once it
    // exists. The sleep keeps the pane open after the probe has ended.
    const std::string d = directory_.string();
    // The pane records the terminal modes before and after the probe, then the probe's
    // exit status; each file appears whole (written aside, then renamed).
    const std::string script = "stty -g > " + d + "/stty.before; " + probe + " " + d +
                               "/keys.log; echo \\$? > " + d + "/status.part; stty -g > " + d +
                               "/stty.after; mv " + d + "/status.part " + d + "/status; sleep 60";
    // An empty configuration keeps the user's own tmux settings from changing the outcome.
    Tmux("-f /dev/null -L " + socket_ + " new-session -d -x " + std::to_string(width) + " -y " +
         std::to_string(height) + " \"env LC_ALL=" + locale + " TERM=" + term + " sh -c '" +
         script + "'\"");
    // This is a server option, so it can be set only once new-session has started the server.
    Tmux("-L " + socket_ + " set -s escape-time 0");
  }
  ~ProbeSession() {
    // The server goes first, because the processes in its pane still use the directory. The
    // removal reports errors through a code, as an exception must not leave the destructor.
    Tmux("-L " + socket_ + " kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  // A copy would kill the same server and remove the same directory a second time.
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  static bool TmuxAvailable() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

  // The pane's rows; with `escapes` the colours too (as tmux writes them).
  std::vector<std::string> Capture(bool escapes) const {
    return Lines(Tmux("-L " + socket_ + " capture-pane -p -N" + (escapes ? " -e" : "")));
  }
  bool WaitForText(const std::string& text) const {
    return Eventually([&] {
      for (const std::string& row : Capture(false)) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  std::string Cursor() const {
    return Tmux("-L " + socket_ + " display -p '#{cursor_x},#{cursor_y}'");
  }
  void SendKeys(const std::string& keys) const { Tmux("-L " + socket_ + " send-keys " + keys); }
  void SendLiteral(const std::string& text) const {
    Tmux("-L " + socket_ + " send-keys -l '" + text + "'");
  }
  // The key log once the probe has ended; empty when it did not end.
  std::vector<std::string> KeyLogAfterEnd() const {
    const bool ended = Eventually([&] { return std::filesystem::exists(directory_ / "status"); });
    return ended ? Lines(ReadWhole(directory_ / "keys.log")) : std::vector<std::string>{};
  }
  std::string ExitStatus() const { return ReadWhole(directory_ / "status"); }
  // "loaded" or "not loaded": a curses library in the probe once it asked for its console.
  std::string Curses() const {
    Eventually([&] { return std::filesystem::exists(directory_ / "keys.log.curses"); });
    return ReadWhole(directory_ / "keys.log.curses");
  }
  bool TerminalRestored() const {
    return Eventually([&] { return std::filesystem::exists(directory_ / "status"); }) &&
           !ReadWhole(directory_ / "stty.before").empty() &&
           ReadWhole(directory_ / "stty.before") == ReadWhole(directory_ / "stty.after");
  }

 private:
  static std::string Tmux(const std::string& arguments) {
    return RunCommand("tmux " + arguments + " 2>/dev/null");
  }

  static inline int counter_ = 0;
  std::filesystem::path directory_;
  std::string socket_;
};

// This is a macro because GTEST_SKIP returns from the function it stands in, which has to be the
// test itself.
#define REQUIRE_TMUX() \
  if (!ProbeSession::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

TEST(TerminalConsoleTest, MirrorsTheImageWithGlyphsColoursAndCursor) {
  REQUIRE_TMUX();
  ProbeSession session(80, 25, "tmux-256color", "C.UTF-8");
  ASSERT_TRUE(session.WaitForText("READY"));
  const std::vector<std::string> rows = session.Capture(false);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, rows[0].find_last_not_of(' ') + 1), "╔══╗ ☺⌂░█é");
  EXPECT_EQ(rows[24], std::string(77, ' ') + "END") << "the bottom-right cell is drawn";
  EXPECT_EQ(session.Cursor(), "39,9\n");

  // Sixteen colours: bright foregrounds are colours 8-15 (tmux writes them as 90-97).
  const std::vector<std::string> coloured = session.Capture(true);
  EXPECT_EQ(coloured[0].rfind("\x1b[93m\x1b[44m╔══╗", 0), 0u) << coloured[0];
  EXPECT_NE(coloured[1].find("\x1b[91mBright"), std::string::npos) << coloured[1];
  EXPECT_NE(coloured[1].find("\x1b[31m\x1b[43mDim"), std::string::npos) << coloured[1];
  // Background 8 shows black: the colour after "Dim" goes back to 40 before "T8".
  EXPECT_NE(coloured[1].find("\x1b[37m\x1b[40m       \x1b[97mT8"), std::string::npos)
      << coloured[1];
  EXPECT_NE(coloured[24].find("\x1b[96m\x1b[41mEND"), std::string::npos) << coloured[24];
  EXPECT_EQ(session.Curses(), "loaded") << "ncursesw is loaded for the console";
}

TEST(TerminalConsoleTest, ReadsLocalKeysAsPcCodesAndRestoresTheTerminal) {
  REQUIRE_TMUX();
  ProbeSession session(80, 25, "tmux-256color", "C.UTF-8");
  ASSERT_TRUE(session.WaitForText("READY"));
  struct KeyCase {
    std::string tmuxKey;
    std::string logged;  // the key's bytes in hex
  };
  const std::vector<KeyCase> cases = {
      {"F1", "00 3b"},    {"F2", "00 3c"},    {"F3", "00 3d"},   {"F4", "00 3e"},
      {"F5", "00 3f"},    {"F10", "00 44"},   {"Up", "00 48"},   {"Down", "00 50"},
      {"Left", "00 4b"},  {"Right", "00 4d"}, {"Home", "00 47"}, {"End", "00 4f"},
      {"PPage", "00 49"}, {"NPage", "00 51"}, {"IC", "00 52"},   {"DC", "00 53"},
      {"BSpace", "08"},   {"C-h", "08"},      {"Enter", "0d"},   {"C-j", "0d"},
      {"a", "61"},        {"C-c", "03"},      {"Escape", "1b"},
  };
  session.SendLiteral("é");  // typed as UTF-8, read as code page 437 byte 130
  std::string keys;
  for (const KeyCase& c : cases) keys += " " + c.tmuxKey;
  session.SendKeys(keys);  // a lone Escape last: it is a key once the short delay passes
  // The 23 table keys and the "é" make 24, a number to adjust when a case is added. Waiting here
  // also lets the Escape be read alone; a "q" right behind it could be taken as part of one key
  // sequence.
  ASSERT_TRUE(session.WaitForText("KEYS 24"));
  session.SendKeys("q");

  const std::vector<std::string> log = session.KeyLogAfterEnd();
  std::string logText;
  for (const std::string& line : log) logText += line + "|";
  // The three extra lines are the "é" at the front and the "q" and "end" at the back. The size
  // must hold before the log is indexed below.
  ASSERT_EQ(log.size(), cases.size() + 3) << logText;
  EXPECT_EQ(log[0], "82");
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(log[i + 1], cases[i].logged) << cases[i].tmuxKey;
  }
  EXPECT_EQ(log[cases.size() + 1], "71");
  EXPECT_EQ(log[cases.size() + 2], "end");
  EXPECT_EQ(session.ExitStatus(), "0\n");
  EXPECT_TRUE(session.TerminalRestored());
}

TEST(TerminalConsoleTest, EightColourTerminalShowsBrightAsBold) {
  REQUIRE_TMUX();
  ProbeSession session(80, 25, "screen", "C.UTF-8");  // 8 colours, 64 pairs
  ASSERT_TRUE(session.WaitForText("READY"));
  const std::vector<std::string> coloured = session.Capture(true);
  // With only eight colours, bright yellow is sent as bold plus colour 3, so 1 and 33 stand where
  // the larger terminal gets 93.
  EXPECT_EQ(coloured[0].rfind("\x1b[1m\x1b[33m\x1b[44m╔══╗", 0), 0u) << coloured[0];
  EXPECT_NE(coloured[1].find("\x1b[1m\x1b[31mBright"), std::string::npos) << coloured[1];
  EXPECT_NE(coloured[1].find("\x1b[31m\x1b[43mDim"), std::string::npos) << coloured[1];
  session.SendKeys("q");
  EXPECT_EQ(session.KeyLogAfterEnd().back(), "end");
}

TEST(TerminalConsoleTest, SmallNonUnicodeTerminalShowsWhatFitsInStandIns) {
  REQUIRE_TMUX();
  ProbeSession session(40, 10, "tmux-256color", "C");
  ASSERT_TRUE(session.WaitForText("READY"));
  const std::vector<std::string> rows = session.Capture(false);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].substr(0, rows[0].find_last_not_of(' ') + 1), "+==+ o^##e");
  // "Dim" starts in column 10 and "T8" in column 20, so 21 characters cover the three texts and
  // the blanks between them.
  EXPECT_EQ(rows[1].substr(0, 21), "Bright   Dim       T8");
  for (const std::string& row : rows) EXPECT_LE(row.size(), 40u);
  // Row 10, column 40 is the last cell of this small terminal, so the position needs no change.
  EXPECT_EQ(session.Cursor(), "39,9\n") << "the cursor is kept on the terminal";
  session.SendKeys("q");
  const std::vector<std::string> log = session.KeyLogAfterEnd();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "71");
  EXPECT_EQ(session.ExitStatus(), "0\n");
}

TEST(TerminalConsoleTest, UnknownTerminalTypeGivesNoConsole) {
  REQUIRE_TMUX();
  ProbeSession session(80, 25, "no-such-terminal", "C.UTF-8");
  // Nothing is drawn in this case, so the test waits for the probe's end instead of for text on
  // the screen.
  EXPECT_EQ(session.KeyLogAfterEnd(), std::vector<std::string>{"no terminal"});
  EXPECT_EQ(session.ExitStatus(), "3\n") << "and nothing leaked on the way";
}

TEST(TerminalConsoleTest, NoTerminalGivesNoConsole) {
  char pattern[] = "/tmp/tavi-console-XXXXXX";
  const std::filesystem::path directory = mkdtemp(pattern);
  const std::string log = (directory / "keys.log").string();
  const int status = std::system(
      (std::string(TAVI_BUILD_DIR) + "/console_probe " + log + " </dev/null >/dev/null 2>&1")
          .c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadWhole(log), "no terminal\n");
  // A call from a board has no console: no curses library is loaded for it.
  EXPECT_EQ(ReadWhole(log + ".curses"), "not loaded");
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace door
