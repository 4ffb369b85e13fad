/*
 * Recognises a lone informational flag, builds the version text and writes text out with an exit
 * status.
 */
#include "about/about.h"

#include <cstdio>

#include "about/version.h"

namespace about {

// Matching is exact and case-sensitive: "--Help" gives None.
AboutRequest AboutRequested(const std::vector<std::string>& args) {
  if (args.size() != 1) return AboutRequest::None;
  const std::string& arg = args[0];
  if (arg == "--help" || arg == "-h" || arg == "/?") return AboutRequest::Help;
  if (arg == "--version") return AboutRequest::Version;
  return AboutRequest::None;
}

// The result already ends in a newline.
std::string VersionLine(std::string_view program) {
  return std::string(program) + " (TAVI-ON-GO) " + kVersion + "\n";
}

// fwrite may only fill stdio's buffer, so a full disk can first show at the flush.
int WriteToStandardOutput(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  return written && flushed ? 0 : 1;
}

}  // namespace about
