// A service library for the host's tests, prefix "TST". Each call of Init
// and Deinit appends a line to the file named by $ZEPH_TST_LOG, so the
// counts survive unloading and show the order. Init returns the context + 1,
// except for the context 999, whose Init fails (0). Services that misbehave,
// by their context: 998's Init never returns; 996's Deinit never returns;
// 994's Deinit waits until the file "$ZEPH_TST_LOG.go" exists (at most 4 s,
// within the host's deadline).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Log(const char* what, uint32_t value) {
  const char* path = std::getenv("ZEPH_TST_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %u\n", what, value);
    std::fclose(f);
  }
}

}  // namespace

extern "C" {
uint32_t TST_Init(uint32_t context) {
  Log("init", context);
  while (context == 998) ::pause();
  return context == 999 ? 0 : context + 1;
}
uint32_t TST_Deinit(uint32_t deviceContext) {
  Log("deinit", deviceContext);
  while (deviceContext == 997) ::pause();
  if (deviceContext == 995) {
    const char* log = std::getenv("ZEPH_TST_LOG");
    const std::string go = std::string(log ? log : "") + ".go";
    for (int i = 0; i < 400 && ::access(go.c_str(), F_OK) != 0; ++i) ::usleep(10000);
  }
  return 1;
}
uint32_t TST_Open(uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t TST_Close(uint32_t) { return 0; }
uint32_t TST_Read(uint32_t, void*, uint32_t) { return 0; }
uint32_t TST_Write(uint32_t, const void*, uint32_t) { return 0; }
uint32_t TST_Seek(uint32_t, int32_t, uint32_t) { return 0; }
uint32_t TST_IOControl(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) {
  return 1;
}
}
