#include "suite/program_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/app/app_base.h"
#include "framework/app/threaded_app.h"
#include "framework/core/registry_key.h"
#include "framework/core/test_hooks.h"
#include "platform/system/process.h"

uint32_t ServiceSetting(const WCHAR* name, uint32_t def) {
  CRegistryKey key(RegRoot::kLocalMachine, kServiceSettingsKey, true);
  return key.GetDWord(name, def);
}

uint64_t ReadFreeMemory() {
  if (const char* fake = TestHook("ZEPH_FREE_MEMORY")) {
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
