// --help and --version of tavi-on and qmaker: asked for only by a lone argument, so
// that any other first argument stays the door's configuration path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace about {

enum class AboutRequest { None, Help, Version };

// Help for a lone "--help", "-h" or "/?", the version for a lone "--version"; None for
// anything else, no argument and two or more arguments included.
AboutRequest AboutRequested(const std::vector<std::string>& args);

// "tavi-on (TAVI-ON-GO) 1.55.0" for the program name "tavi-on".
std::string VersionLine(std::string_view program);

// Writes the text to standard output. Returns the exit status: 0, or 1 when standard
// output could not take it (closed, or a full disk behind a redirection).
int WriteToStandardOutput(std::string_view text);

}  // namespace about
