// What tavi-league says about its command line and about a failed file operation.
#pragma once

#include <string>
#include <vector>

#include "door/core/error_numbers.h"

namespace league {

// What is wrong with the arguments after the program's name ("frob" is no command, send
// without its configuration file); empty for a command and its one argument.
std::string UsageError(const std::vector<std::string>& args);

// "error 9, Subscript out of range: DETAIL" of a failed file operation: its number, the
// handler's message and what failed, each once.
std::string DoorErrorText(const door::DoorError& error);

}  // namespace league
