#include "door/runtime/caller_terminal.h"

#include <string>

#include "door/core/caller_keys.h"
#include "door/runtime/context.h"
#include "door/runtime/screen_write.h"
#include "door/runtime/terminal_probe.h"

namespace door {
namespace {

constexpr std::string_view kCharsetSwitch = "/CHARSET=";
constexpr std::string_view kMusicIntroducerM = "\x1b[M";

}  // namespace

CallerTerminalSwitches::Charset SwitchCharsetFor(CallerCharset charset) {
  return charset == CallerCharset::Utf8 ? CallerTerminalSwitches::Charset::Utf8
                                        : CallerTerminalSwitches::Charset::Cp437;
}

bool TakeCallerTerminalSwitch(std::string_view upper, CallerTerminalSwitches& switches) {
  using Charset = CallerTerminalSwitches::Charset;
  if (upper == "/CP437") {
    switches.charset = Charset::Cp437;
  } else if (upper == "/UTF8") {
    switches.charset = Charset::Utf8;
  } else if (upper == "/AUTO") {
    switches.charset = Charset::Ask;
  } else if (upper.starts_with(kCharsetSwitch)) {
    // A name the door does not know is no switch of its: it is kept with the unknown
    // ones, and the character set stays as the other switches or the drop file say.
    const std::optional<CallerCharset> named =
        CallerCharsetFromName(upper.substr(kCharsetSwitch.size()));
    if (!named) return false;
    switches.charset = SwitchCharsetFor(*named);
  } else if (upper == "/MUSIC") {
    switches.music = true;
  } else if (upper == "/NOMUSIC") {
    switches.music = false;
  } else if (upper == "/NOTELNET") {
    switches.telnetNegotiation = false;
  } else if (upper == "/COMPACT") {
    switches.compact = true;
  } else {
    return false;
  }
  return true;
}

void SetUpCallerTerminal(DoorContext& ctx, const CallerTerminalSwitches& switches) {
  if (ctx.ComPort == 0 || !ctx.Link().IsOpen()) return;
  CallerTerminal& terminal = ctx.callerTerminal;
  const bool asked = switches.charset == CallerTerminalSwitches::Charset::Ask;
  CallerCharset charset = CallerCharset::Cp437;
  if (switches.charset == CallerTerminalSwitches::Charset::Utf8) charset = CallerCharset::Utf8;
  if (asked) {
    const TerminalAnswers answers = ProbeCallerTerminal(ctx);
    charset = answers.charset;
    terminal.cterm = answers.cterm;
    if (answers.columns && answers.rows) {
      terminal.columns = answers.columns;
      terminal.rows = answers.rows;
    }
  }
  terminal.charset = charset;
  terminal.compact = switches.compact;
  // A UTF-8 terminal of today plays no ANSI music: it would show the text, or run
  // ESC [ M as Delete Line. Asked, only a terminal that says it plays music gets it.
  terminal.music =
      switches.music.value_or(asked ? terminal.cterm : charset == CallerCharset::Cp437);
  if (CallerKeyReader* keys = ctx.Link().Keys()) keys->SetCharset(charset);
  if (asked && terminal.columns && terminal.rows &&
      (*terminal.columns < kPictureColumns || *terminal.rows < kPictureRows)) {
    TellOfSmallScreen(ctx, *terminal.columns, *terminal.rows);
  }
}

void SendAnsiMusic(DoorContext& ctx, std::string_view music) {
  if (ctx.ComPort == 0 || !ctx.callerTerminal.music) return;
  std::string bytes;
  CallerTerminal& terminal = ctx.callerTerminal;
  if (terminal.cterm && !terminal.ctermMusicModeSet &&
      music.find(kMusicIntroducerM) != std::string_view::npos) {
    // A CTerm terminal plays ESC [ M music only in its music mode 2 (where ESC [ M is
    // no longer Delete Line), until the end of the call.
    bytes = kCtermMusicModeM;
    terminal.ctermMusicModeSet = true;
  }
  bytes += music;
  bytes += kShiftIn;
  SendUnfollowed(ctx, bytes);
}

}  // namespace door
