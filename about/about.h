// --help and --version of the three programs: asked for only by a lone argument, so that
// any other first argument stays what the program takes it for (the door's
// configuration path, a league command).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace about {

// A lone "--help", "-h" or "/?" writes `usage` to standard output, a lone "--version"
// the version line ("tavi-on (TAVI-ON-GO) 1.55.0" for the program name "tavi-on"); the
// exit status is returned: 0, or 1 when standard output could not take it (closed, or a
// full disk behind a redirection). Nothing is written and nothing is returned for any
// other arguments, none and two or more included: the program goes on.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args,
                                       std::string_view program, std::string_view usage);

}  // namespace about
