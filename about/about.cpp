/*
 * Matches a lone argument exactly and sends the chosen text through one flushed write, whose
 * outcome becomes the exit status.
 */
#include "about/about.h"

#include <cstdio>

#include "about/version.h"

namespace about {
namespace {

int WriteToStandardOutput(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // A full disk may show only here, since fwrite can leave the text in stdio's buffer.
  const bool flushed = std::fflush(stdout) == 0;
  return written && flushed ? 0 : 1;
}

}  // namespace

std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       std::string_view program, std::string_view usage) {
  // Also keeps args[0] below from reading an empty list.
  if (args.size() != 1) return std::nullopt;
  const std::string& arg = args[0];
  if (arg == "--help" || arg == "-h" || arg == "/?") return WriteToStandardOutput(usage);
  if (arg == "--version") {
    return WriteToStandardOutput(std::string(program) + " (TAVI-ON-GO) " + kVersion + "\n");
  }
  return std::nullopt;
}

}  // namespace about
