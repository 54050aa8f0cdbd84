// The services host: loads the service libraries listed under the registry
// key "Services", calls their Init in ascending "Order", answers requests
// from other programs (service_requests.h), and de-initialises every
// service when it ends.
//
// One thread: requests are served one at a time on the host's loop; the
// services' own threads are theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "saver/host/service_requests.h"

extern const char16_t kServicesKey[];  // "Services"

// A stream-interface service's entry points.
using ServiceInitFn = uint32_t (*)(uint32_t);
using ServiceDeinitFn = uint32_t (*)(uint32_t);
using ServiceOpenFn = uint32_t (*)(uint32_t, uint32_t, uint32_t);
using ServiceCloseFn = uint32_t (*)(uint32_t);
using ServiceReadFn = uint32_t (*)(uint32_t, void*, uint32_t);
using ServiceWriteFn = uint32_t (*)(uint32_t, const void*, uint32_t);
using ServiceSeekFn = uint32_t (*)(uint32_t, int32_t, uint32_t);
using ServiceIOControlFn = uint32_t (*)(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t,
                                        uint32_t*);

class CServiceEntry {
 public:
  // libraryFolder: where a "DLL" that does not load by its own name is
  // looked for.
  CServiceEntry(std::u16string keyName, std::string libraryFolder);
  virtual ~CServiceEntry();
  CServiceEntry(const CServiceEntry&) = delete;
  CServiceEntry& operator=(const CServiceEntry&) = delete;

  // Reads the entry's values (writing back the defaults the registry keeps);
  // true when the entry is valid: "DLL" and "Prefix" are texts that are not
  // empty, and no value has the wrong type (said on stderr). False with
  // `failed` (when given) set when the registry could not be read: that
  // says nothing of the entry.
  bool ReadFromRegistry(bool* failed = nullptr);
  // Loads the library and resolves the eight entry points; false (said on
  // stderr, the reason in LastLoadError) when the library does not load or
  // one is missing.
  bool Load();
  enum class LoadError {
    kNone,
    kNotFound,      // no file of that name, by itself or beside the host
    kNotALibrary,   // a file is there, but the loader refuses it
    kNoEntryPoint,  // a library without one of the eight entry points
  };
  LoadError LastLoadError() const { return m_loadError; }
  void Unload();
  uint32_t Init(uint32_t context);
  uint32_t Deinit(uint32_t deviceContext);

  const std::u16string& KeyName() const { return m_sKeyName; }
  const std::u16string& Dll() const { return m_sDll; }
  const std::u16string& Prefix() const { return m_sPrefix; }
  const std::u16string& DisplayName() const { return m_sDisplayName; }
  int32_t Order() const { return m_dwOrder; }
  uint32_t Context() const { return m_dwContext; }
  uint32_t DeviceContext() const { return m_hDeviceContext; }
  bool IsLoaded() const { return m_hModule != nullptr; }
  // The opaque handle other programs know the entry by.
  uint64_t Handle() const { return m_handle; }

 private:
  void* EntryPoint(const char* op) const;

  std::u16string m_sKeyName;
  std::string m_sLibraryFolder;
  std::u16string m_sDll;
  int32_t m_dwOrder = 0;
  uint32_t m_dwKeep = 1;
  std::u16string m_sPrefix;
  uint32_t m_dwIndex = 0;
  uint32_t m_dwContext = 0;
  std::u16string m_sDisplayName;
  std::u16string m_sDescription;
  uint32_t m_hDeviceContext = 0;
  void* m_hModule = nullptr;
  ServiceCloseFn m_pfnClose = nullptr;
  ServiceDeinitFn m_pfnDeinit = nullptr;
  ServiceInitFn m_pfnInit = nullptr;
  ServiceIOControlFn m_pfnIOControl = nullptr;
  ServiceOpenFn m_pfnOpen = nullptr;
  ServiceReadFn m_pfnRead = nullptr;
  ServiceSeekFn m_pfnSeek = nullptr;
  ServiceWriteFn m_pfnWrite = nullptr;
  LoadError m_loadError = LoadError::kNone;
  uint64_t m_handle;
};

class CServicesHost {
 public:
  explicit CServicesHost(std::string libraryFolder) : m_sLibraryFolder(std::move(libraryFolder)) {}
  // De-initialises what is still running.
  ~CServicesHost();
  CServicesHost(const CServicesHost&) = delete;
  CServicesHost& operator=(const CServicesHost&) = delete;

  // Lists every valid entry under "Services", then runs Init in ascending
  // "Order". Returns the number listed (-1: ListServiceEntries failed).
  int LoadServiceEntries();
  // The two steps of LoadServiceEntries: listing the entries (which reads
  // the registry and writes back the defaults it keeps), and their Init in
  // ascending "Order" (after which the services use the registry
  // themselves). The listing returns the number listed, or -1 when the
  // registry could not be read (the key, its subkeys or an entry's values:
  // plat::RegistryLastFailure says why), listing nothing: a read that
  // failed is no empty "Services".
  int ListServiceEntries();
  void InitListedServices();
  void DeinitAllServices();
  // De-initialises what runs and forgets every entry.
  void ForgetServiceEntries();

  CServiceEntry* FindServiceByKeyName(const std::u16string& name) const;
  CServiceEntry* FindServiceByHandle(uint64_t handle) const;
  // The first entry whose "Prefix" begins with the same three characters.
  CServiceEntry* FindServiceByPrefix(const std::u16string& prefix) const;
  // Request 1: the listed entry, or a new one initialised from its key
  // (which must exist: a request never makes one); slotWritten tells
  // whether the result slot was written.
  CServiceEntry* ActivateServiceByName(const std::u16string& name, bool& slotWritten);
  // Request 4: false for an entry that is not listed.
  bool DeactivateServiceEntry(uint64_t handle);

  // Checks the request's bytes and acts on a sound one.
  ServiceReply HandleRequest(const void* data, size_t size);

  const std::vector<std::unique_ptr<CServiceEntry>>& Entries() const { return m_entries; }

 private:
  // The entry read from its key, listed; null when it is not valid, or
  // (with `failed` set) when the registry could not be read.
  CServiceEntry* CreateServiceEntry(const std::u16string& name, bool* failed = nullptr);

  std::string m_sLibraryFolder;
  std::vector<std::unique_ptr<CServiceEntry>> m_entries;
};

// The host program: single instance (a second one ends with -1), the
// request socket, the user's activity and the machine's resume fed to the
// screen saver's events, the services (once it can read the registry),
// until SIGTERM or SIGINT.
int ServicesHostMain(int argc, char** argv);
