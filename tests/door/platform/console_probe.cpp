// A small program for the terminal console test: it shows a fixed picture through the
// ncurses console, then logs every local key (as hex bytes, one key a line) to the file
// named by its argument until it reads "q" or 20 seconds pass. Run inside tmux. Whether a
// curses library was mapped into it once the console was asked for goes to the file
// named by the argument and ".curses" ("loaded" or "not loaded").
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "door/core/screen_image.h"
#include "door/platform/console_terminal.h"
#include "door/ports/console.h"

namespace {

void DrawPicture(door::ScreenImage& image) {
  image.Clear(7, 0);
  image.Write(1, 1, "\xC9\xCD\xCD\xBB", 14, 1);     // box corners and lines, yellow on blue
  image.Write(1, 6, "\x01\x7F\xB0\xDB\x82", 7, 0);  // control glyphs, shade, block, e acute
  image.Write(2, 1, "Bright", 12, 0);               // light red on black
  image.Write(2, 10, "Dim", 4, 6);                  // red on brown
  image.Write(2, 20, "T8", 15, 8);                  // background 8 shows black
  image.Write(3, 1, "READY", 10, 0);
  image.Write(25, 78, "END", 11, 4);  // the bottom-right corner cell
  image.SetCursor(10, 40);
}

// Whether ncursesw or its libtinfo is mapped into this process.
bool CursesMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libncurses") != std::string::npos || line.find("libtinfo") != std::string::npos)
      return true;
  }
  return false;
}

std::string Hex(const std::string& key) {
  std::string text;
  char byte[4];
  for (unsigned char c : key) {
    std::snprintf(byte, sizeof byte, text.empty() ? "%02x" : " %02x", c);
    text += byte;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_probe KEY-LOG\n");
    return 2;
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return 2;
  std::unique_ptr<door::LocalConsole> console = door::MakeTerminalConsole();
  {
    const std::string path = std::string(argv[1]) + ".curses";
    std::ofstream((path + ".part").c_str()) << (CursesMapped() ? "loaded" : "not loaded");
    std::rename((path + ".part").c_str(), path.c_str());  // appears whole
  }
  if (console == nullptr) {
    std::fprintf(log, "no terminal\n");
    std::fclose(log);
    return 3;
  }
  door::ScreenImage image;
  DrawPicture(image);
  console->Present(image);

  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::seconds(120);  // a safety end: the test sends q
  int keys = 0;
  bool quit = false;
  while (!quit && std::chrono::steady_clock::now() < end) {
    pollfd fd{console->PollFd(), POLLIN, 0};
    poll(&fd, 1, 100);
    for (door::LocalKey key = console->ReadKey(); !key.empty(); key = console->ReadKey()) {
      std::fprintf(log, "%s\n", Hex(key).c_str());
      std::fflush(log);
      ++keys;
      // The count on screen shows that a changed image is drawn again.
      image.Write(4, 1, "KEYS " + std::to_string(keys), 7, 0);
      image.SetCursor(10, 40);
      if (key == "q") quit = true;
    }
    console->Present(image);
  }
  console->Restore();
  console->Restore();  // a second call must do no harm
  std::fprintf(log, "end\n");
  std::fclose(log);
  return quit ? 0 : 1;
}
