// The service library's entry points: a stream-interface service with the
// prefix "ZPH". Only these eight symbols leave the library (zph.map); the
// library's own copy of the platform stays inside it.
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/core/settings_file.h"
#include "platform/system/notices.h"
#include "saver/service/worker/saver_worker.h"

#define ZPH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;
std::unique_ptr<CScreenSaverService> g_service;

}  // namespace

ZPH_EXPORT uint32_t ZPH_Init(uint32_t /*context*/) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The library's own copy of the platform posts what the worker finds (a
  // damaged registry) to a list of its own, which no window ever shows:
  // it is kept for the next program that shows notices, as the host's is.
  plat::KeepNoticesFor(UnshownNoticesFile());
  if (!g_service) {
    g_service = std::make_unique<CScreenSaverService>();
    g_service->Start();
  }
  return 1;
}

// Stops the worker, waiting for it at most 4 s, and frees what Init made; a
// freshly loaded copy with nothing started returns the same. A worker that
// has not ended by then cannot be ended from outside: it is said and left
// to end by itself, with what it uses (and this library's code, which is
// never unmapped: -z nodelete).
ZPH_EXPORT uint32_t ZPH_Deinit(uint32_t /*deviceContext*/) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_service.reset();
  return 0;
}

ZPH_EXPORT uint32_t ZPH_Open(uint32_t, uint32_t, uint32_t) { return 0; }
ZPH_EXPORT uint32_t ZPH_Close(uint32_t) { return 0; }
ZPH_EXPORT uint32_t ZPH_Read(uint32_t, void*, uint32_t) { return 0; }
ZPH_EXPORT uint32_t ZPH_Write(uint32_t, const void*, uint32_t) { return 0; }
ZPH_EXPORT uint32_t ZPH_Seek(uint32_t, int32_t, uint32_t) { return 0; }
ZPH_EXPORT uint32_t ZPH_IOControl(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t,
                                  uint32_t*) {
  return 1;
}
