// The door context: the door layer's shared values and services for one run, held in
// one object that every operation takes by reference. No globals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "door/caller_terminal_state.h"
#include "door/clock.h"
#include "door/console.h"
#include "door/event_state.h"
#include "door/file_identity.h"
#include "door/link.h"
#include "door/music.h"
#include "door/screen_image.h"
#include "door/speaker.h"
#include "door/status_state.h"
#include "door/waiter.h"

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
  int ShareInstalled = -1;                      // native locking: always installed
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
  SpeakerOutput& Speaker() { return *speaker_; }
  void SetSpeaker(std::unique_ptr<SpeakerOutput> speaker);
  MusicState music;

  // --- Door-layer state.
  CallerTerminal callerTerminal;  // what the caller's terminal is sent (set at start-up)
  StatusState status;             // the status rows (door/status.h)
  EventState events;              // ticks, sysop keys, pending keys, return to BBS (door/events.h)
  int lockRetries = 0;            // lock retries of the run, never reset
  // The files of the caller's link, noted as soon as they are known: nothing meant for
  // the sysop is written to standard error while it is one of them.
  std::vector<FileIdentity> callerFiles;

 private:
  std::unique_ptr<CallerLink> link_;
  std::unique_ptr<SpeakerOutput> speaker_;
};

}  // namespace door
