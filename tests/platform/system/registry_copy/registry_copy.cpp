// A second copy of the registry's code in the program of the registry's
// tests, as the service library carries one into the services host: built
// from the same sources into a library of its own, with statics of its own,
// and loaded with RTLD_LOCAL. It holds one key of a registry open between
// calls, as the service's worker does.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/registry.h"

namespace {

std::unique_ptr<plat::RegistryKey>& Held() {
  static std::unique_ptr<plat::RegistryKey> key;
  return key;
}

}  // namespace

// Opens the island's key in the registry file `db` and keeps it: 1 when it
// is open.
extern "C" __attribute__((visibility("default"))) int zeph_registry_copy_open(const char* db) {
  auto registry = plat::Registry::OpenFile(db);
  Held() = registry ? registry->CreateKey(u"SOFTWARE\\Varnholt\\Zephyrholms VGA") : nullptr;
  return Held() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int zeph_registry_copy_write(const char* name, uint32_t value) {
  return Held() && Held()->SetDword(name, value) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int zeph_registry_copy_read(const char* name, uint32_t* value) {
  return Held() && Held()->ReadDword(name, *value) ? 1 : 0;
}

// Lets the key and its registry go.
extern "C" __attribute__((visibility("default"))) void zeph_registry_copy_let_go() { Held().reset(); }
