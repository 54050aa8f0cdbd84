#include "island/core/island_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/app/process_helpers.h"
#include "framework/core/registry_key.h"
#include "island/core/game_services.h"
#include "island/core/island_app.h"
#include "platform/system/process.h"

namespace {

const WCHAR kTitle[] = u"Vrn Zephyrholms v1.1 VGA";
const WCHAR kClassName[] = u"VrnZephyrholms1_WndClass";

uint32_t ServiceSetting(const WCHAR* name, uint32_t def) {
  CRegistryKey key(RegRoot::kLocalMachine, kServiceSettingsKey, true);
  return key.GetDWord(name, def);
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

uint64_t ReadFreeMemory() {
  if (const char* fake = std::getenv("ZEPH_FREE_MEMORY")) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(fake, &end, 10);
    if (*fake && end && *end == 0) return v;
  }
  return plat::FreePhysicalMemory();
}

CWideString LowMemoryText(uint64_t freeBytes, uint64_t limit) {
  CWideString text;
  text.Format(u"To run the game you need at least %.1f MB of free program memory. Now free %.1f MB.",
              static_cast<double>(limit) / 1048576.0, static_cast<double>(freeBytes) / 1048576.0);
  return text;
}

bool CheckFreeMemory(uint64_t limit, bool silent, const WCHAR* caption) {
  const uint64_t freeBytes = ReadFreeMemory();
  if (freeBytes >= limit) return true;
  if (!silent) ShowSystemMessageBox(LowMemoryText(freeBytes, limit), caption ? caption : u"");
  return false;
}

uint32_t RunGameApplication(CThreadedApp& app, const char* program) {
  const uint32_t result = static_cast<uint32_t>(app.Run());
  if (!app.GetErrorText().IsEmpty()) {
    // A run that ends with an error is a failure: say what and end at once.
    std::fprintf(stderr, "%s: %s\n", program, app.GetErrorText().ToUtf8().c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(1);
  }
  // A start that failed (packages missing, the settings file that cannot
  // be kept) is a failure too, whatever its code's low byte.
  if (ZFailed(static_cast<ZRESULT>(result))) {
    std::fprintf(stderr, "%s: the start failed (0x%08X)\n", program, result);
    return 1;
  }
  return result;
}

uint32_t StayInFrontSetting() { return (ServiceSetting(u"propNameGameMode", 1) & 1) ? 0 : 1; }

void FillIslandConfig(const CIslandStart& start, CAppConfig& config, CSoundConfig& sound) {
  config = CAppConfig{};
  config.title = kTitle;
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
  // The guard comes before anything else: of copies started at once, one runs.
  int status = 0;
  if (!StartSingleInstance(u"VrnZephyrholms", "zephyrholms", &status)) return static_cast<uint32_t>(status);
  const CIslandStart start = ParseIslandCommandLine(argc, argv);
  g_nScreenSaverMode = start.screenSaver;
  if (!CheckFreeMemory(kMinFreeMemory, start.anySwitch(), kTitle)) return kExitNoMemory;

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
