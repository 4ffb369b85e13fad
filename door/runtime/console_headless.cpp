#include "door/runtime/null_backends.h"

namespace door {
namespace {

// No terminal: the image lives only in memory and there is no local keyboard.
class HeadlessConsole final : public LocalConsole {
 public:
  void Present(const ScreenImage&) override {}
  LocalKey ReadKey() override { return {}; }
  bool HasKeyboard() const override { return false; }
};

}  // namespace

std::unique_ptr<LocalConsole> MakeHeadlessConsole() {
  return std::make_unique<HeadlessConsole>();
}

}  // namespace door
