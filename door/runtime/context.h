// The door context: the door layer's shared values and services for one run, held in
// one object that every operation takes by reference. No globals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "door/core/caller_terminal.h"
#include "door/core/music.h"
#include "door/core/screen_image.h"
#include "door/files/file_identity.h"
#include "door/ports/clock.h"
#include "door/ports/console.h"
#include "door/ports/link.h"
#include "door/ports/speaker.h"
#include "door/ports/waiter.h"
#include "door/runtime/caller_terminal_state.h"
#include "door/runtime/event_state.h"
#include "door/runtime/status_state.h"

namespace door {

// The 93 accepted characters and a carriage return.
const std::string& DefaultValidKeys();

class DoorContext {
 public:
  // The services must outlive the context. The link starts as "no link" (local mode)
  // and the speaker as silent until SetLink / SetSpeaker.
  DoorContext(Clock& clock, LocalConsole& console, Waiter& waiter);
  DoorContext(const DoorContext&) = delete;
  DoorContext& operator=(const DoorContext&) = delete;

  // --- The caller record and the shared values of the door layer.
  std::string UserName = std::string(20, ' ');  // always 20 characters
  int ComPort = 0;                              // 0 = local mode
  int TimeLeft = 0;                             // minutes
  std::string ValidKeys = DefaultValidKeys();
  std::string EditText;
  std::string LocalMusic = "     ";  // "1" (then blanks) when music also plays locally
  std::string CommandLine;           // the arguments joined by blanks, in upper case

  // --- Services.
  Clock& clock;
  LocalConsole& console;
  Waiter& waiter;
  ScreenImage screen;
  CallerLink& Link() { return *link_; }
  // Also gives the link's key reader the door's clock.
  void SetLink(std::unique_ptr<CallerLink> link);
  // The link back ends start-up opens (door/ports/link.h): the program hands it the
  // system's, a test its fakes. Empty until then: start-up cannot open a link.
  LinkOpeners linkOpeners;
  SpeakerOutput& Speaker() { return *speaker_; }
  void SetSpeaker(std::unique_ptr<SpeakerOutput> speaker);
  MusicState music;

  // --- Door-layer state.
  // What the door knows of the caller's terminal: what it is sent and its size (set at
  // start-up), its cursor, colour and cells after the bytes sent (door/core/caller_terminal.h).
  CallerTerminal callerTerminal;
  StatusState status;   // the status rows (door/runtime/status.h)
  EventState events;    // ticks, sysop keys, pending keys, return to BBS (door/runtime/events.h)
  int lockRetries = 0;  // lock retries of the run, never reset
  // The files of the caller's link, noted as soon as they are known: nothing meant for
  // the sysop is written to standard error while it is one of them.
  std::vector<FileIdentity> callerFiles;

 private:
  std::unique_ptr<CallerLink> link_;
  std::unique_ptr<SpeakerOutput> speaker_;
};

}  // namespace door
