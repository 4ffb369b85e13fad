#include "door/runtime/screen_write.h"

#include <cstring>

#include "door/core/caller_stream.h"
#include "door/core/markup.h"
#include "door/core/small_copy.h"
#include "door/core/text_block.h"
#include "door/core/util.h"
#include "door/runtime/context.h"

namespace door {
namespace {

bool SendsToCaller(DoorContext& ctx) {
  return ctx.ComPort != 0 && ctx.Link().IsOpen();
}

// The compact stream's piece: its bytes depend on what the caller's screen shows, which
// is the image before the piece is written on it.
void EmitCompactPiece(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  CallerTerminal& terminal = ctx.callerTerminal;
  terminal.bytes.clear();
  AppendCompactPiece(terminal, &ctx.screen, row, col, fg, bg, text, terminal.bytes);
  ctx.screen.Write(row, col, text, fg, bg);
  CallerLink& link = ctx.Link();
  if (!terminal.bytes.empty()) link.ComSendText(terminal.bytes);
  if (link.IsCarrierKnownLost()) link.ComClose();
}

// Sends what the pieces still owe the caller: the cursor (and in the compact stream the
// colour) they leave.
void SendOwed(DoorContext& ctx) {
  CallerTerminal& terminal = ctx.callerTerminal;
  if ((!terminal.cursorOwed && !terminal.colourOwed) || !SendsToCaller(ctx)) return;
  terminal.bytes.clear();
  AppendOwed(terminal, terminal.bytes);
  if (!terminal.bytes.empty()) ctx.Link().ComSendText(terminal.bytes);
}

// Shows one piece locally, sends it to the caller and watches the carrier. (Inlined in
// WriteAt, where nearly every printed text is one piece.)
[[gnu::always_inline]] inline void EmitPieceInline(DoorContext& ctx, std::string_view text, int fg,
                                                   int bg, int row, int col) {
  if (!SendsToCaller(ctx)) {
    ctx.screen.Write(row, col, text, fg, bg);
    return;
  }
  CallerTerminal& terminal = ctx.callerTerminal;
  if (terminal.compact) {
    EmitCompactPiece(ctx, text, fg, bg, row, col);
    return;
  }
  ctx.screen.Write(row, col, text, fg, bg);
  CallerLink& link = ctx.Link();
  if (terminal.charset == CallerCharset::Cp437) {
    // The default stream in code page 437: the piece's cursor and colour, then its text
    // as it is (what AppendPiece builds), handed to the link without a copy.
    char sequence[kAnsiCursorAndColourChars];
    const char* end = PutAnsiCursorAndColour(sequence, row, col, fg, bg);
    link.ComSendPiece(std::string_view(sequence, static_cast<size_t>(end - sequence)), text);
    NoteFullPiece(terminal, row, col, text.size());
  } else {
    terminal.bytes.clear();
    AppendPiece(terminal, row, col, fg, bg, text, terminal.bytes);
    link.ComSendText(terminal.bytes);
  }
  if (link.IsCarrierKnownLost()) link.ComClose();
}

void EmitPiece(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  EmitPieceInline(ctx, text, fg, bg, row, col);
}

}  // namespace

std::string WithoutControlCharacters(std::string_view text) {
  return ReplaceControlCharacters(text, '?');
}

void WriteAt(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  CheckColourPair(fg, bg);
  if (!HasMarkup(text)) {  // most texts: one piece in the given colours
    EmitPieceInline(ctx, text, fg, bg, row, col);
    return;
  }
  // Every marker is checked before anything is shown, so a bad text changes nothing.
  MarkupViews pieces;
  SplitMarkupViews(text, fg, bg, pieces);
  int column = col;
  for (size_t i = 0; i < pieces.count; ++i) {
    const MarkupView& piece = pieces.pieces[i];
    EmitPiece(ctx, piece.text, piece.fg, piece.bg, row, column);
    column = ColumnAfter(column, piece.text.size());
  }
}

void WriteBlock(DoorContext& ctx, const TextBlock& block) {
  if (!SendsToCaller(ctx)) {  // locally nothing is sent
    block.WriteOnto(ctx.screen);
    return;
  }
  if (ctx.callerTerminal.compact) {
    // In the compact stream each piece's bytes depend on where the one before left off:
    // piece by piece, as WriteAt prints them.
    for (const TextBlock::Piece& piece : block.Pieces()) {
      EmitPiece(ctx, piece.text, piece.fg, piece.bg, piece.row, piece.col);
    }
    return;
  }
  block.WriteOnto(ctx.screen);
  CallerLink& link = ctx.Link();
  link.ComSendText(block.DefaultStream(ctx.callerTerminal.charset));
  if (!block.Pieces().empty()) {
    const TextBlock::Piece& last = block.Pieces().back();
    NoteFullPiece(ctx.callerTerminal, last.row, last.col, last.text.size());
  }
  if (link.IsCarrierKnownLost()) link.ComClose();
}

namespace {

// A text that TextWriter hands to WriteAt or WriteLiteral whole: markup to split, control
// characters to replace, or a colour pair that raises an error.
bool NeedsWholeWrite(const PlacedText& text) {
  if ((static_cast<unsigned>(text.fg) | static_cast<unsigned>(text.bg)) > 15) return true;
  return text.literal ? HasControlCharacters(text.text) : HasMarkup(text.text);
}

void WriteWhole(DoorContext& ctx, const PlacedText& text) {
  if (text.block != nullptr) {
    WriteBlock(ctx, *text.block);
  } else if (text.literal) {
    WriteLiteral(ctx, text.text, text.fg, text.bg, text.row, text.col);
  } else {
    WriteAt(ctx, text.text, text.fg, text.bg, text.row, text.col);
  }
}

}  // namespace

void TextWriter::Send() {
  if (!gathering_) return;
  gathering_ = false;
  Queue();
  CallerLink& link = ctx_.Link();
  if (link.IsCarrierKnownLost()) link.ComClose();
}

inline void TextWriter::AddPiece(std::string_view text, int fg, int bg, int row, int col) {
  if (text.size() + kAnsiCursorAndColourChars > sizeof bytes_ - size_) {
    Queue();
    if (text.size() + kAnsiCursorAndColourChars > sizeof bytes_) {  // too long to gather
      char sequence[kAnsiCursorAndColourChars];
      const char* end = PutAnsiCursorAndColour(sequence, row, col, fg, bg);
      ctx_.Link().ComSendPiece(std::string_view(sequence, static_cast<size_t>(end - sequence)),
                               text);
      return;
    }
  }
  char* end = PutAnsiCursorAndColour(bytes_ + size_, row, col, fg, bg);
  SmallCopy(end, text.data(), text.size());  // the buffer has room for the words' overlap
  size_ = static_cast<size_t>(end - bytes_) + text.size();
}

inline void TextWriter::AddBytes(std::string_view bytes) {
  if (bytes.size() > sizeof bytes_ - size_) {
    Queue();
    if (bytes.size() > sizeof bytes_) {
      ctx_.Link().ComSendText(bytes);
      return;
    }
  }
  std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void TextWriter::Write(std::span<const PlacedText> texts) {
  if (!SendsToCaller(ctx_) || ctx_.callerTerminal.compact ||
      ctx_.callerTerminal.charset != CallerCharset::Cp437) {
    // Locally, and in every stream whose pieces are built by caller_stream: one by one.
    for (const PlacedText& text : texts) WriteWhole(ctx_, text);
    return;
  }
  gathering_ = true;
  // Where the caller's cursor ends up is the last piece's end: noted once, after them.
  const PlacedText* last = nullptr;
  for (const PlacedText& text : texts) {
    if (text.block != nullptr) {
      text.block->WriteOnto(ctx_.screen);
      AddBytes(text.block->DefaultStream(CallerCharset::Cp437));
      if (!text.block->Pieces().empty()) last = &text;
      continue;
    }
    if (NeedsWholeWrite(text)) {
      Queue();                 // what came before it goes first
      WriteWhole(ctx_, text);  // notes its own pieces
      last = nullptr;
      continue;
    }
    ctx_.screen.Write(text.row, text.col, text.text, text.fg, text.bg);
    AddPiece(text.text, text.fg, text.bg, text.row, text.col);
    last = &text;
  }
  if (last == nullptr) return;
  if (last->block != nullptr) {
    const TextBlock::Piece& piece = last->block->Pieces().back();
    NoteFullPiece(ctx_.callerTerminal, piece.row, piece.col, piece.text.size());
  } else {
    NoteFullPiece(ctx_.callerTerminal, last->row, last->col, last->text.size());
  }
}

void TextWriter::Queue() {
  if (size_ == 0) return;
  ctx_.Link().ComSendText(std::string_view(bytes_, size_));
  size_ = 0;
}

void WriteTexts(DoorContext& ctx, std::span<const PlacedText> texts) {
  TextWriter writer(ctx);
  writer.Write(texts);
  writer.Send();
}

void WriteLiteral(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  CheckColourPair(fg, bg);
  if (!HasControlCharacters(text)) {  // nearly always: shown as it is, without a copy
    EmitPiece(ctx, text, fg, bg, row, col);
    return;
  }
  EmitPiece(ctx, WithoutControlCharacters(text), fg, bg, row, col);
}

void WriteClear(DoorContext& ctx, int bg) {
  CheckColourPair(0, bg);
  ctx.screen.Clear(ctx.screen.CurrentFg(), bg);
  if (SendsToCaller(ctx)) {
    // The clear leaves the caller's foreground as it was and its cursor where the
    // terminal puts it: the next piece sends both in full. Its cells are the image's.
    // Only the compact stream counts on the caller's cells: the default stream keeps
    // none known, so that nothing needs forgetting when text is shown locally only.
    SendOwed(ctx);
    ctx.callerTerminal.Forget();
    if (ctx.callerTerminal.compact) ctx.callerTerminal.KnowClearedScreen();
    ctx.callerTerminal.pieceEndRow = 0;  // where a clear leaves it is the terminal's
    // ESC [ 4n m ESC [ 2 J: bg is 0..15, its ANSI background two digits.
    const int ansi = AnsiBackground(bg);
    const char clear[] = {'\x1b',
                          '[',
                          static_cast<char>('0' + ansi / 10),
                          static_cast<char>('0' + ansi % 10),
                          'm',
                          '\x1b',
                          '[',
                          '2',
                          'J'};
    ctx.Link().ComSendText(std::string_view(clear, sizeof clear));
  }
}

void SendUnfollowed(DoorContext& ctx, std::string_view bytes) {
  SendOwed(ctx);  // what these bytes do may depend on where the cursor is
  ctx.callerTerminal.Forget();
  if (ctx.ComPort != 0) ctx.Link().ComSendText(bytes);
}

void PutCallerCursorAt(DoorContext& ctx, int row, int col) {
  CallerTerminal& terminal = ctx.callerTerminal;
  terminal.cursorOwed = true;
  terminal.owedRow = row;
  terminal.owedCol = col;
  terminal.pieceEndRow = row;
  terminal.pieceEndCol = col;
}

CallerCursorKept::CallerCursorKept(DoorContext& ctx)
    : ctx_(ctx),
      known_(ctx.callerTerminal.PieceEndKnown()),
      row_(ctx.callerTerminal.pieceEndRow),
      col_(ctx.callerTerminal.pieceEndCol) {}

CallerCursorKept::~CallerCursorKept() {
  const CallerTerminal& terminal = ctx_.callerTerminal;
  if (!known_) return;  // the pieces before left it where the terminal decides
  const bool moved = terminal.pieceEndRow != row_ || terminal.pieceEndCol != col_;
  if (moved && SendsToCaller(ctx_)) PutCallerCursorAt(ctx_, row_, col_);
}

void PrintLocal(DoorContext& ctx, std::string_view text, int fg, int bg, int row, int col) {
  ctx.screen.Write(row, col, text, fg, bg);
  // The caller's cells differ now (none is known in the default stream).
  if (ctx.callerTerminal.compact) ctx.callerTerminal.ForgetCells(row, col, text.size());
}

int ScreenCharAt(const DoorContext& ctx, int row, int col) {
  return ctx.screen.CharAt(row, col);
}

void FlushScreen(DoorContext& ctx) {
  SendOwed(ctx);
  ctx.Link().FlushOutput();
  ctx.console.Present(ctx.screen);
}

}  // namespace door
