// A stand-in for the main program in the screen saver's end-to-end test:
// notes its arguments and the messages its window gets in the file named
// by $ZEPH_FAKE_MAIN_LOG, and ends, as the game does, on the screen saver's
// power-on message or when asked to end.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/system/messages.h"
#include "platform/system/process.h"
#include "platform/system/window_registry.h"

namespace {

void Note(const char* format, long a, const char* b = "") {
  const char* path = std::getenv("ZEPH_FAKE_MAIN_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, format, a, b);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  plat::QuitSignalScope signals;
  auto window = plat::WindowRegistration::Register(u"VrnZephyrholms1_WndClass", u"Zephyrholms");
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  Note("start %ld%s\n", static_cast<long>(::getpid()), args.c_str());
  if (!window) return 1;
  while (plat::TakeQuitSignal() == 0) {
    pollfd p{window->fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    plat::Message msg;
    while (window->Receive(msg)) {
      Note("msg %ld%s\n", static_cast<long>(msg.id));
      if (msg.id == plat::kMsgSaverQuit) return 0;
    }
  }
  Note("quit %ld%s\n", 0);
  return 0;
}
