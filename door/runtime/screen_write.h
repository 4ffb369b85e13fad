// Writing on the screen: each operation changes the local screen image and queues the
// same picture for the caller as ANSI bytes. Nothing else happens here: no sysop key and
// no status tick is serviced (door/runtime/output.h is the write path the game uses, which
// first lets the events between two steps run).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace door {

class DoorContext;
class TextBlock;

// One text of several written together (WriteTexts, PrintTexts): a markup text as WriteAt
// takes it, or with `literal` a text as WriteLiteral takes it; or, with `block`, that
// block (door/core/text_block.h) as WriteBlock writes it, the other fields unused.
struct PlacedText {
  std::string_view text;
  int fg = 0;
  int bg = 0;
  int row = 0;
  int col = 0;
  bool literal = false;
  const TextBlock* block = nullptr;
};
// The block as one of several texts.
inline PlacedText BlockInPlace(const TextBlock& block) {
  PlacedText placed;
  placed.block = &block;
  return placed;
}

// Up to N texts gathered for one WriteTexts or PrintTexts, kept without the heap.
template <size_t N>
class PlacedTexts {
 public:
  void Add(const PlacedText& text) { items_.at(count_++) = text; }
  std::span<const PlacedText> View() const { return {items_.data(), count_}; }

 private:
  std::array<PlacedText, N> items_{};
  size_t count_ = 0;
};

// Writes a markup text at (row, col), locally and to the caller; each piece sends its
// cursor and colour sequence, even an empty one, and its text in the caller's character
// set (door/core/caller_charset.h); in compact mode only the sequences and the text that change
// something on the caller's screen (door/core/caller_stream.h). After each piece the carrier is
// checked; a lost carrier closes the link. fg and bg must be 0..15 (error 5 otherwise);
// a bad marker raises error 5 before anything of the call is shown or sent.
void WriteAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Writes every piece of a block (door/core/text_block.h), locally and to the caller: the same
// picture and the same bytes as writing its texts one by one with WriteAt. The default
// stream sends the block's prepared bytes at once and checks the carrier after them.
void WriteBlock(DoorContext& ctx, const TextBlock& block);
// Writes texts in order, each as WriteAt (WriteLiteral, WriteBlock) writes it: the same
// picture and the same bytes. The screen changes at once; in the default stream in code
// page 437 the pieces' bytes are gathered and queued for the caller at Send (one check of
// the carrier after them), so that several Writes whose later texts depend on what the
// screen shows after the earlier ones still give the caller one queueing. Every other
// stream is sent piece by piece as it is written. Nothing else may send to the caller
// between a Write and the Send (the destructor sends what is left).
class TextWriter {
 public:
  explicit TextWriter(DoorContext& ctx) : ctx_(ctx) {}
  ~TextWriter() { Send(); }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Write(std::span<const PlacedText> texts);
  void Send();

 private:
  [[gnu::always_inline]] inline void AddPiece(std::string_view text, int fg, int bg, int row,
                                              int col);
  // Bytes already made (a block's).
  [[gnu::always_inline]] inline void AddBytes(std::string_view bytes);
  void Queue();  // hands what is gathered to the link

  DoorContext& ctx_;
  bool gathering_ = false;
  size_t size_ = 0;
  char bytes_[1024];
};
// The texts written and sent (TextWriter's Write, then Send).
void WriteTexts(DoorContext& ctx, std::span<const PlacedText> texts);
// Writes text exactly as given, never as markup; control characters (0-31, 127) become
// '?'. One piece.
void WriteLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// Clears the image to `bg` and sends the caller the clear sequence (bg must be 0..15).
void WriteClear(DoorContext& ctx, int bg);
// Sends the caller bytes whose effect on its screen the door does not follow (music, a
// terminal probe): in compact mode what the stream owes goes first, and afterwards the
// next piece sends its cursor and colour in full and only the cells written since (or a
// clear) count as what the caller sees. Nothing is sent in local mode.
void SendUnfollowed(DoorContext& ctx, std::string_view bytes);
// The caller's cursor is to stand at (row, col), where the next character the door writes
// lands (after the blank of a Backspace, say): the move goes out with what the pieces owe,
// before the next wait, unless a piece is written first (it takes the cursor itself). Only
// the cursor: the cells stay as written.
void PutCallerCursorAt(DoorContext& ctx, int row, int col);
// Writes that are not the game's own (the status rows a tick draws, a limit's warning), for
// the object's lifetime: afterwards the caller's cursor goes back to where the pieces
// before them left it (PutCallerCursorAt), so that a terminal that echoes typed keys
// shows them where the game reads them. Nothing when those writes sent nothing.
class CallerCursorKept {
 public:
  explicit CallerCursorKept(DoorContext& ctx);
  ~CallerCursorKept();
  CallerCursorKept(const CallerCursorKept&) = delete;
  CallerCursorKept& operator=(const CallerCursorKept&) = delete;

 private:
  DoorContext& ctx_;
  bool known_;
  int row_;
  int col_;
};
// Writes on the local screen only (status rows, "LOCK RETRY"). Nothing sent; the text is
// written byte for byte (no markup); the compact stream no longer counts on those cells.
void PrintLocal(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col);
// The character code shown in a cell of the local screen (0..255; a blank outside it).
int ScreenCharAt(const DoorContext& ctx, int row, int col);
// Sends everything gathered for the caller (in compact mode with what the stream owes:
// the caller's cursor and colour where the pieces left them) and mirrors the image on the
// console. Runs before every wait and at exit.
void FlushScreen(DoorContext& ctx);

// Text from outside the door (caller names, the sysop's hints, question lines) as text:
// control characters (0-31, 127) become '?', so none of it can reach the caller's terminal
// as a control; "||" colour markers are printable and survive for WriteAt. The bytes
// 128-159 stay: they are characters of code page 437 (Ç ü é ... ¢ £ ¥ ƒ), sent as they are
// to a code page 437 terminal and as those characters (never as the C1 controls U+0080-
// U+009F) to a UTF-8 one.
std::string WithoutControlCharacters(std::string_view text);

}  // namespace door
