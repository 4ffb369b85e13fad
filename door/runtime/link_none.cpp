// Local mode: no caller link. Nothing is sent or received and the carrier is never lost.
#include <memory>

#include "door/runtime/null_backends.h"

namespace door {
namespace {

class NoLink final : public CallerLink {
 public:
  void ComSendText(std::string_view) override {}
  void ComFlushInput() override {}
  bool ComCharsWaiting() override { return false; }
  int ComReadChar() override { return 0; }
  bool ComCarrierLost() override { return false; }
  void ComClose() override {}
  bool IsOpen() const override { return false; }
};

}  // namespace

std::unique_ptr<CallerLink> MakeNoLink() {
  return std::make_unique<NoLink>();
}

}  // namespace door
