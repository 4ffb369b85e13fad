// tavi-league: the InterBBS league of TAVI-ON-GO. A board sends the standings of its
// month to the league's hub and shows the league table the hub sends back; the hub
// merges its members' standings. The packets travel over the boards' own mailer (a
// folder per link); see tavi-league(6).
//
//   tavi-league keygen FILE       tavi-league send CONFIG       tavi-league receive CONFIG
#include <time.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "about/about.h"
#include "door/core/error_numbers.h"
#include "door/files/file_facts.h"
#include "door/files/file_ops.h"
#include "league/command_line.h"
#include "league/commands.h"
#include "league/config.h"
#include "league/files.h"
#include "league/packet.h"

namespace {

constexpr char kUsage[] =
    "usage: tavi-league keygen FILE\n"
    "       tavi-league send CONFIGURATION-FILE\n"
    "       tavi-league receive CONFIGURATION-FILE\n"
    "       tavi-league --help | -h | /?\n"
    "       tavi-league --version\n"
    "\n"
    "The InterBBS league of tavi-on: boards send their month's standings to the\n"
    "league's hub over their mailer, and every board shows the league's standings.\n"
    "  keygen FILE     a new Ed25519 key pair: the secret key in FILE (mode 600),\n"
    "                  the public key in FILE.pub; an existing file is never replaced\n"
    "  send CONFIG     (a board) a signed snapshot of the month's standings from\n"
    "                  TAVIPLAY.DAT into the outbound folder\n"
    "  receive CONFIG  every packet of the inbound folder(s): a hub merges them into\n"
    "                  the league table and sends it to its members, a board writes\n"
    "                  TAVILEAG.ANS, TAVILEAG.TXT and TAVILEAG.JSON; a bad packet goes\n"
    "                  into the folder bad beside the inbound, with a line in\n"
    "                  TAVILEAG.LOG\n"
    "Exit status: 0 done, 1 failed, 2 usage. See tavi-league(6).\n";

void Report(const std::string& text) {
  std::fputs(("tavi-league: " + league::Shown(text) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Pairs the UTC second count with the month of the local calendar, so near a month's end the two
// can name different months. tm_year counts from 1900 and tm_mon from 0: 126 and 2 become
// "2026-03".
league::Now TimeNow() {
  const time_t seconds = time(nullptr);
  struct tm local {};
  localtime_r(&seconds, &local);
  return {static_cast<int64_t>(seconds), league::MonthText(local.tm_year + 1900, local.tm_mon + 1)};
}

league::Config LoadConfig(const std::string& path) {
  std::string why;
  const std::optional<std::string> text = league::ReadBounded(path, league::kMaxConfigBytes, why);
  if (!text) throw league::ConfigError(path + ": " + why);
  return league::ParseConfig(*text, path);
}

int Run(const std::string& command, const std::string& argument) {
  const league::Now now = TimeNow();
  if (command == "keygen") {
    league::Keygen(argument, {Report, Report});
    return 0;
  }
  const league::Config config = LoadConfig(argument);
  const std::string logPath = league::JoinPath(config.data, league::kLogName);
  const league::Messages messages{
      Report, [&](const std::string& line) {
        // Nothing but printable text reaches the terminal or the log.
        const std::string shown = league::Shown(line);
        door::WriteToStandardError("tavi-league: " + shown + "\n");
        try {
          door::AppendToFile(logPath, shown + "\n");
        } catch (const std::exception& error) {
          door::WriteToStandardError(
              "tavi-league: " + league::Shown(logPath + ": " + error.what()) + "\n");
        }
      }};
  if (command == "send") {
    league::Send(config, now, messages);
    return 0;
  }
  const league::ReceiveCounts counts = league::Receive(config, now, messages);
  if (counts.taken == 0 && counts.bad == 0) Report("no packet in the inbound folder");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto status = about::AnswerHelpOrVersion(args, "tavi-league", kUsage)) return *status;
  if (const std::string wrong = league::UsageError(args); !wrong.empty()) {
    // The usage first, as for any call without a command; then what was wrong with this one.
    std::fputs(kUsage, stderr);
    door::WriteToStandardError("tavi-league: " + wrong + "\n");
    return 2;
  }
  try {
    return Run(args[0], args[1]);
  } catch (const door::DoorError& error) {
    door::WriteToStandardError("tavi-league: " + league::Shown(league::DoorErrorText(error)) +
                               "\n");
  } catch (const std::exception& error) {
    door::WriteToStandardError("tavi-league: " + league::Shown(error.what()) + "\n");
  }
  return 1;
}
