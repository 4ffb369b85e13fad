#include "league/command_line.h"

#include "door/core/util.h"

namespace league {

std::string UsageError(const std::vector<std::string>& args) {
  if (args.empty()) return "no command given";
  const std::string& command = args[0];
  if (command != "keygen" && command != "send" && command != "receive") {
    return "\"" + door::ReplaceControlCharacters(command, '?') +
           "\" is no command (keygen, send or receive)";
  }
  if (args.size() != 2) {
    return command + " takes one argument, " +
           (command == "keygen" ? "the key file" : "the configuration file");
  }
  return {};
}

std::string DoorErrorText(const door::DoorError& error) {
  // The handler's message is a sentence; here a detail follows it.
  std::string message = door::ErrorMessage(error.Number());
  if (!message.empty() && message.back() == '.') message.pop_back();
  std::string text = "error " + std::to_string(error.Number()) + ", " + message;
  if (!error.Detail().empty()) text += ": " + error.Detail();
  // A record's EditText names what failed as well; said again only when it adds to it.
  const std::string& editText = error.EditText();
  if (!editText.empty() && error.Detail().find(editText) == std::string::npos) {
    text += " (" + editText + ")";
  }
  return text;
}

}  // namespace league
