#include "island/core/island_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/app/process_helpers.h"
#include "framework/app/start_commit.h"
#include "framework/core/registry_key.h"
#include "suite/game_services.h"
#include "suite/program_main.h"
#include "island/core/island_app.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"

namespace {

const WCHAR kTitle[] = u"Vrn Zephyrholms v1.1 VGA";
const WCHAR kClassName[] = u"VrnZephyrholms1_WndClass";
const WCHAR kErrorCaption[] = u"Zephyrholms Error";

// Whether the island starts as the screen saver (ParseIslandCommandLine,
// without its look at the settings).
bool IsScreenSaverCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-ScreenSaver") == 0) return true;
  return false;
}

}  // namespace

CIslandStart ParseIslandCommandLine(int argc, const char* const* argv) {
  CIslandStart start;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/NoCloseFS") == 0) {
      start.modeWord |= 0x100;
    } else if (std::strcmp(argv[i], "-ScreenSaver") == 0) {
      start.screenSaver = (ServiceSetting(u"propNameScreenSaverMode", 6) & 0x100) ? 2 : 1;
    }
  }
  return start;
}

void FillIslandConfig(const CIslandStart& start, CAppConfig& config, CSoundConfig& sound) {
  config = CAppConfig{};
  config.title = kTitle;
  config.errorCaption = kErrorCaption;
  config.className = kClassName;
  config.instance = 1;
  config.icon = 101;
  config.frameRate = 30;
  config.tickRate = 30;
  config.modeWord = start.modeWord | 1;
  config.displayFlags = 0x8020;
  config.displayWidth = 480;
  config.displayHeight = 640;
  config.keepForeground = StayInFrontSetting();
  sound = CSoundConfig{22050, 0, 1, 1, 16};
}

uint32_t IslandMain(int argc, const char* const* argv) {
  plat::SetRegistryWaitLimit(kProgramRegistryWait);
  // The guard comes before anything else: of copies started at once, one
  // runs. One that cannot be made is said in a box, but not over the
  // desktop of the screen saver's run, which nobody watches.
  int status = 0;
  const WCHAR* caption = IsScreenSaverCommandLine(argc, argv) ? nullptr : kErrorCaption;
  if (!StartSingleInstance(u"VrnZephyrholms", "zephyrholms", caption, &status)) return static_cast<uint32_t>(status);
  const CIslandStart start = ParseIslandCommandLine(argc, argv);
  g_nScreenSaverMode = start.screenSaver;
  if (!CheckFreeMemory(kMinFreeMemory, start.anySwitch(), kTitle)) return kExitNoMemory;

  // Everything the start writes to the registry is one commit.
  CStartCommit startCommit;
  CAppConfig config;
  CSoundConfig sound;
  FillIslandConfig(start, config, sound);

  uint32_t result = 0;
  {
    CIslandApp app(config, sound);
    app.AddForegroundException(u"GAPIFORCEREFRESH", nullptr);
    app.AddForegroundException(u"Dialog", u"\\Windows\\rnaapp.exe");
    result = RunGameApplication(app, "zephyrholms");
  }
  RepaintAllWindows();
  ReleaseSingleInstance();
  return result;
}
