/*
 * Fills a table of callbacks that open the caller's link; no descriptor is touched until one of
 * them is called.
 */
#include "door/platform/links.h"

namespace door {

LinkOpeners SystemLinkOpeners() {
  LinkOpeners openers;
  openers.serial = [](const SerialOptions& options) {
    // Throws on a socket or pipe, so the tty is left unopened and its settings unchanged.
    RefuseSerialWhenStandardInputIsTheCaller(options.device);
    return ComOpenSerial(options);
  };
  openers.inherited = [](int fd, bool telnet, bool negotiate) {
    return OpenInheritedLink(fd, telnet, negotiate);
  };
  openers.stdio = [] { return OpenStdioLink(); };
  return openers;
}

}  // namespace door
