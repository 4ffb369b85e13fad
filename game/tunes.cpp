#include "game/tunes.h"

#include "door/core/colours.h"
#include "door/core/util.h"
#include "door/runtime/caller_terminal.h"
#include "door/runtime/close_door.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/sound.h"

namespace game {
namespace {

constexpr char kStartTuneBytes[] = "\x1b[MS T 120 L8 o3 F. L16 C L8 F. L16 C  F C F  A o4 L8 C\x0e";
// Black on black first, so a terminal without ANSI music shows nothing of it.
constexpr char kFarewellTuneBytes[] =
    "\x1b[30;40m\x1b[MB T 60 MS o3 L16 f f L10 g L16 e c ML L8 E d L8 C \x0e";

// The silent pause: a tone above hearing for 9 clock ticks, about half a second.
constexpr double kSilentHz = 32000;
constexpr double kSilentTicks = 9;

using door::kBlack;
constexpr int kLineFg = door::kLightBlue;
constexpr int kLineRow = 12, kLineCol = 22;

// Sequences go to the caller only when a port is in use; the door does not follow what
// they do to the caller's screen.
void SendToCaller(door::DoorContext& ctx, std::string_view bytes) {
  door::SendUnfollowed(ctx, bytes);
}

}  // namespace

const std::string_view kStartTuneRemote{kStartTuneBytes, sizeof kStartTuneBytes - 1};
const std::string_view kFarewellTuneRemote{kFarewellTuneBytes, sizeof kFarewellTuneBytes - 1};

bool LocalMusicOn(const door::DoorContext& ctx) {
  return door::TextNumber(ctx.LocalMusic) == 1;
}

void PlayStartTune(door::DoorContext& ctx) {
  const bool local = LocalMusicOn(ctx);
  // With local music on, the silent pause is queued in the background ahead of the tune.
  if (local) door::PlayMusic(ctx, "MB");
  door::SoundTone(ctx, kSilentHz, kSilentTicks);
  door::SendAnsiMusic(ctx, kStartTuneRemote);
  if (local) {
    door::PlayMusic(ctx, "MB" + std::string(kStartTuneLocal));
    door::PlayMusic(ctx, "MF");
  }
}

void Farewell(door::DoorContext& ctx) {
  door::ClearScreen(ctx, kBlack);
  door::PrintAt(ctx, kFarewellLine, kLineFg, kBlack, kLineRow, kLineCol);
  door::SoundTone(ctx, kSilentHz, kSilentTicks);
  door::SendAnsiMusic(ctx, kFarewellTuneRemote);
  if (LocalMusicOn(ctx)) {
    door::PlayMusic(ctx, "MF");  // the program waits until the tune has played
    door::PlayMusic(ctx, kFarewellTuneLocal);
  }
  SendToCaller(ctx, "\x1b[12;22H");

  // Two bright characters run along the line from opposite ends and cross in the middle.
  const std::string line(kFarewellLine);
  for (int i = 2; i <= 36; ++i) {
    door::PrintAt(ctx, line, kLineFg, kBlack, kLineRow, kLineCol);
    door::PrintAt(ctx, "||H0" + line.substr(i - 1, 1), kLineFg, kBlack, kLineRow, 21 + i);
    door::PrintAt(ctx, "||H0" + line.substr(38 - i - 1, 1), kLineFg, kBlack, kLineRow, 59 - i);
    door::WaitMilliseconds(ctx, kLightShowStepMs);
  }
  FinishFarewell(ctx);
}

void Farewell(door::DoorContext& ctx, CallState& call) {
  call.farewellBegun = true;
  Farewell(ctx);
}

void FinishFarewell(door::DoorContext& ctx) {
  door::PrintAt(ctx, kFarewellLine, kLineFg, kBlack, kLineRow, kLineCol);
  if (ctx.ComPort != 0 && ctx.Link().IsOpen()) {
    // Everything printed must reach the caller before the line goes back to the BBS.
    door::EndCallerTerminal(ctx);
    door::FlushScreen(ctx);
    ctx.Link().DrainOutput(3000);
    ctx.Link().ComClose();
  }
  throw door::ProgramEnd{0};
}

}  // namespace game
