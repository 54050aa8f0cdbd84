// A stand-in mini-game for the whole-program tests (not shipped): it does
// what a mini-game started by the island game does at its end, without a
// game. It appends one line to $ZEPH_STUB_LOG (its arguments), writes an
// earnings report of $ZEPH_STUB_EARN wood (none when unset or 0) from its
// program folder ($ZEPH_STUB_FOLDER in the suite home, default
// "zeph_stub_minigame") and exits with the code $ZEPH_STUB_EXIT (decimal or
// 0x hex; default 0; 0xA23123 travels as the platform's status for it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/home_places.h"
#include "suite/game_services.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/text.h"

int main(int argc, char** argv) {
  if (const char* log = std::getenv("ZEPH_STUB_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "started");
      for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  }
  const char* earn = std::getenv("ZEPH_STUB_EARN");
  const int amount = earn ? std::atoi(earn) : 0;
  const char* own = std::getenv("ZEPH_STUB_FOLDER");
  const CWideString folder(plat::Utf8ToUtf16(HomePlaces().ProgramFolder(own ? own : "zeph_stub_minigame") + "/").c_str());
  if (amount > 0 && ZFailed(AppendPlugInReport("Tessel", "wood", amount, folder))) {
    std::fprintf(stderr, "stub mini-game: the earnings report cannot be written\n");
    return 1;
  }
  const char* exitText = std::getenv("ZEPH_STUB_EXIT");
  const uint32_t code = exitText ? static_cast<uint32_t>(std::strtoul(exitText, nullptr, 0)) : 0;
  plat::ExitProcess(code);
}
