/*
 * Reads the service entries listed as subkeys of "Services", loads each entry's library with
 * dlopen, resolves its eight prefixed entry points, and calls its Init and Deinit. CServiceEntry
 * holds one entry's registry values, its library handle and its function pointers. CServicesHost
 * owns the entries through unique_ptr, so an entry pointer it returns stays valid until that entry
 * is erased or the list is cleared or cut back. Listing comes before InitListedServices; requests
 * then work on that list, where Activate may add an entry and Deactivate erases one. HandleRequest
 * checks the size, magic, code and every field before it acts, and otherwise replies
 * kServiceStatusMalformed.
 */
#include "saver/host/services_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"

const char16_t kServicesKey[] = u"Services";

namespace {

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

// Handles start at a random point, so that a stale handle of an earlier
// host run is not taken for an entry of this one.
uint64_t NextHandle() {
  // The start is made odd by the final "| 1", and each call adds 2, so every handle is odd and
  // never 0, the value replies use for "no entry"; a start of 5 gives 5, 7, 9, and this holds
  // across wrap-around too.
  static std::atomic<uint64_t> next{[] {
    std::random_device rd;
    return ((static_cast<uint64_t>(rd()) << 32) | rd()) | 1u;
  }()};
  return next.fetch_add(2);
}

}  // namespace

// ------------------------------------------------------------ CServiceEntry

CServiceEntry::CServiceEntry(std::u16string keyName, std::string libraryFolder)
    : m_sKeyName(std::move(keyName)),
      m_sLibraryFolder(std::move(libraryFolder)),
      m_handle(NextHandle()) {}

CServiceEntry::~CServiceEntry() = default;

bool CServiceEntry::ReadFromRegistry(bool* failed) {
  bool readFailed = false;
  // A caller may pass null; the local flag then takes the writes, so the code below never checks
  // for null.
  if (!failed) failed = &readFailed;
  *failed = false;
  // For key name "Foo" the path is "Services\Foo".
  const std::u16string path = std::u16string(kServicesKey) + u"\\" + m_sKeyName;
  CRegistryKey key(RegRoot::kLocalMachine, path.c_str(), true, true);
  // Every value as it is now, in one read: a key that could not be opened
  // or read is no entry without values.
  std::vector<std::pair<std::u16string, plat::RegValue>> values;
  if (!key.IsOpen() || !key.GetHandle()->Values(values)) {
    *failed = true;
    return false;
  }
  auto find = [&values](const char16_t* name) -> const plat::RegValue* {
    for (const auto& v : values)
      if (v.first == name) return &v.second;
    return nullptr;
  };
  // A value of the wrong type is a damaged entry: said, and the entry is
  // not used (its values are left as they are).
  struct Expect {
    const char16_t* name;
    plat::RegType type;
  };
  static const Expect kTypes[] = {
      {u"DLL", plat::RegType::kString},         {u"Order", plat::RegType::kDword},
      {u"Keep", plat::RegType::kDword},         {u"Prefix", plat::RegType::kString},
      {u"Index", plat::RegType::kDword},        {u"Context", plat::RegType::kDword},
      {u"DisplayName", plat::RegType::kString}, {u"Description", plat::RegType::kString},
  };
  bool typesOk = true;
  // Every expected name is checked before returning, so each wrongly typed value gets its own line
  // on stderr; an absent value passes. A DWORD must also hold exactly 4 bytes.
  for (const Expect& e : kTypes) {
    const plat::RegValue* value = find(e.name);
    if (!value) continue;
    const bool ok = e.type == plat::RegType::kString
                        ? value->type == plat::RegType::kString
                        : (value->type == plat::RegType::kDword && value->data.size() == 4);
    if (!ok) {
      std::fprintf(stderr, "VrnServices: Services\\%s: the value \"%s\" is not %s; entry skipped\n",
                   U8(m_sKeyName).c_str(), U8(e.name).c_str(),
                   e.type == plat::RegType::kString ? "a text" : "a 32-bit number");
      typesOk = false;
    }
  }
  if (!typesOk) return false;
  // A text that is absent is written back empty; a number that is absent
  // takes its default without a write.
  auto text = [&](const char16_t* name, std::u16string& out) {
    CWideString read;
    // A failed read only marks the failure and goes on, so all four texts are still attempted; the
    // return value then turns false.
    if (key.ReadString(name, u"", read) == RegRead::kFailed) *failed = true;
    out = read.c_str();
  };
  auto number = [&](const char16_t* name, uint32_t def) {
    const plat::RegValue* value = find(name);
    return value ? value->AsDword() : def;
  };
  text(u"DLL", m_sDll);
  // Cast to signed so the sort in ListServiceEntries puts 0xFFFFFFFF (-1) before 0.
  m_dwOrder = static_cast<int32_t>(number(u"Order", 0));
  // Keep defaults to 1: after a successful Init the library stays loaded unless Keep is 0.
  m_dwKeep = number(u"Keep", 1);
  text(u"Prefix", m_sPrefix);
  m_dwIndex = number(u"Index", 0);
  m_dwContext = number(u"Context", 0);
  text(u"DisplayName", m_sDisplayName);
  text(u"Description", m_sDescription);
  // An empty "Prefix" would make every symbol name begin with "_", so such an entry is not valid.
  return !*failed && !m_sDll.empty() && !m_sPrefix.empty();
}

void* CServiceEntry::EntryPoint(const char* op) const {
  // Prefix "ABC" and op "Init" look up "ABC_Init"; callers reach this only with m_hModule set by a
  // successful dlopen.
  const std::string name = U8(m_sPrefix) + "_" + op;
  return ::dlsym(m_hModule, name.c_str());
}

namespace {

// dlopen's reason for the last failure ("" when it gave none).
std::string LoaderError() {
  // dlerror also clears the error it reports, so it is read right after the dlopen that failed.
  const char* why = ::dlerror();
  return why ? why : "";
}

}  // namespace

bool CServiceEntry::Load() {
  if (!m_hModule) {
    // By its own name (a path, or a name the loader finds), else by that
    // name beside the host. A file that is there but does not load is said
    // to be no library, with the loader's reason; one that is not there is
    // not found.
    const std::string dll = U8(m_sDll);
    // Only a bare name (no '/') is tried beside the host: "libfoo.so" with folder "/opt/x" gives
    // "/opt/x/libfoo.so".
    const std::string beside = dll.find('/') == std::string::npos && !m_sLibraryFolder.empty()
                                   ? m_sLibraryFolder + "/" + dll
                                   : std::string();
    // RTLD_NOW resolves all of the library's symbols at load, so an unresolved dependency fails
    // here rather than at a later call.
    m_hModule = ::dlopen(dll.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string why = m_hModule ? "" : LoaderError();
    std::string tried = dll;
    if (!m_hModule && !beside.empty()) {
      m_hModule = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
      // The reason and the path reported switch to the second try only when that file exists;
      // otherwise the first try's reason stays.
      if (!m_hModule && plat::FileExists(beside)) {
        why = LoaderError();
        tried = beside;
      }
    }
    if (!m_hModule) {
      // A bare name the loader looked up in its own folders keeps the
      // loader's reason.
      const bool there = tried.find('/') != std::string::npos && plat::FileExists(tried);
      m_loadError = there ? LoadError::kNotALibrary : LoadError::kNotFound;
      if (there)
        std::fprintf(stderr,
                     "VrnServices: Services\\%s: \"%s\" is there but is not a library that loads: %s\n",
                     U8(m_sKeyName).c_str(), tried.c_str(), why.c_str());
      else
        std::fprintf(stderr, "VrnServices: Services\\%s: cannot load \"%s\": %s\n",
                     U8(m_sKeyName).c_str(), dll.c_str(), why.empty() ? "not found" : why.c_str());
      return false;
    }
  }
  struct Op {
    const char* name;
    void** slot;
  };
  const Op ops[] = {
      {"Close", reinterpret_cast<void**>(&m_pfnClose)},
      {"Deinit", reinterpret_cast<void**>(&m_pfnDeinit)},
      {"Init", reinterpret_cast<void**>(&m_pfnInit)},
      {"IOControl", reinterpret_cast<void**>(&m_pfnIOControl)},
      {"Open", reinterpret_cast<void**>(&m_pfnOpen)},
      {"Read", reinterpret_cast<void**>(&m_pfnRead)},
      {"Seek", reinterpret_cast<void**>(&m_pfnSeek)},
      {"Write", reinterpret_cast<void**>(&m_pfnWrite)},
  };
  // Resolution stops at the first missing symbol; the slots already filled and the open library
  // stay until Unload, which Init and Deinit call when Load fails.
  for (const Op& op : ops) {
    *op.slot = EntryPoint(op.name);
    if (!*op.slot) {
      m_loadError = LoadError::kNoEntryPoint;
      std::fprintf(stderr, "VrnServices: Services\\%s: \"%s\" has no entry point %s_%s\n",
                   U8(m_sKeyName).c_str(), U8(m_sDll).c_str(), U8(m_sPrefix).c_str(), op.name);
      return false;
    }
  }
  m_loadError = LoadError::kNone;
  return true;
}

void CServiceEntry::Unload() {
  if (m_hModule) ::dlclose(m_hModule);
  m_hModule = nullptr;
  m_pfnClose = nullptr;
  m_pfnDeinit = nullptr;
  m_pfnInit = nullptr;
  m_pfnIOControl = nullptr;
  m_pfnOpen = nullptr;
  m_pfnRead = nullptr;
  m_pfnSeek = nullptr;
  m_pfnWrite = nullptr;
}

uint32_t CServiceEntry::Init(uint32_t context) {
  // Load runs only while Init is unresolved; a library still loaded from an earlier Init is
  // reused.
  if (!m_pfnInit && !Load()) {
    Unload();
    m_hDeviceContext = 0;
    return 0;
  }
  const uint32_t result = m_pfnInit ? m_pfnInit(context) : 0;
  m_hDeviceContext = result;
  // With Keep 0 the library is unloaded even after a nonzero result, so a later Deinit finds
  // m_pfnDeinit null and loads it again.
  if (result == 0 || m_dwKeep == 0) Unload();
  return result;
}

uint32_t CServiceEntry::Deinit(uint32_t deviceContext) {
  if (!m_pfnDeinit && !Load()) {
    Unload();
    return 0;
  }
  const uint32_t result = m_pfnDeinit ? m_pfnDeinit(deviceContext) : 0;
  // Always unloads and clears the device context, so DeinitAllServices does not call this entry
  // again.
  Unload();
  m_hDeviceContext = 0;
  return result;
}

// ------------------------------------------------------------ CServicesHost

CServicesHost::~CServicesHost() { ForgetServiceEntries(); }

CServiceEntry* CServicesHost::CreateServiceEntry(const std::u16string& name, bool* failed) {
  auto entry = std::make_unique<CServiceEntry>(name, m_sLibraryFolder);
  // An invalid entry is destroyed here by the unique_ptr and never listed.
  if (!entry->ReadFromRegistry(failed)) return nullptr;
  m_entries.push_back(std::move(entry));
  return m_entries.back().get();
}

int CServicesHost::LoadServiceEntries() {
  const int listed = ListServiceEntries();
  InitListedServices();
  return listed;
}

int CServicesHost::ListServiceEntries() {
  // On failure, resize(before) drops only the entries added by this call; those were not yet
  // initialised and need no Deinit.
  const size_t before = m_entries.size();
  bool failed = false;
  {
    CRegistryKey services(RegRoot::kLocalMachine, kServicesKey, true, true);
    std::vector<std::u16string> names;
    failed = !services.IsOpen() || !services.GetHandle()->SubkeyNames(names);
    // The loop stops at the first failed read; an invalid entry returns null without setting
    // failed and is skipped.
    for (size_t i = 0; i < names.size() && !failed; ++i) CreateServiceEntry(names[i], &failed);
  }
  if (failed) {
    m_entries.resize(before);
    return -1;
  }
  // A stable sort keeps the subkey order among equal "Order" values.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const std::unique_ptr<CServiceEntry>& a,
                      const std::unique_ptr<CServiceEntry>& b) { return a->Order() < b->Order(); });
  return static_cast<int>(m_entries.size());
}

void CServicesHost::InitListedServices() {
  // Init may not change the list (requests are served only afterwards).
  for (auto& entry : m_entries) entry->Init(entry->Context());
}

void CServicesHost::DeinitAllServices() {
  // Only entries whose Init returned nonzero and that have not been de-initialised since have a
  // nonzero device context.
  for (auto& entry : m_entries)
    if (entry->DeviceContext() != 0) entry->Deinit(entry->DeviceContext());
}

void CServicesHost::ForgetServiceEntries() {
  DeinitAllServices();
  // Deinit comes first because clearing destroys the entries, and their destructor makes no Deinit
  // call.
  m_entries.clear();
}

CServiceEntry* CServicesHost::FindServiceByKeyName(const std::u16string& name) const {
  for (const auto& entry : m_entries)
    if (entry->KeyName() == name) return entry.get();
  return nullptr;
}

CServiceEntry* CServicesHost::FindServiceByHandle(uint64_t handle) const {
  for (const auto& entry : m_entries)
    if (entry->Handle() == handle) return entry.get();
  return nullptr;
}

CServiceEntry* CServicesHost::FindServiceByPrefix(const std::u16string& prefix) const {
  // The first three characters, compared exactly; a shorter prefix compares
  // with its terminator, as the device's comparison does.
  const std::u16string want = prefix.substr(0, 3);
  for (const auto& entry : m_entries) {
    const std::u16string have = entry->Prefix().substr(0, 3);
    if (have == want) return entry.get();
  }
  return nullptr;
}

CServiceEntry* CServicesHost::ActivateServiceByName(const std::u16string& name,
                                                    bool& slotWritten) {
  slotWritten = false;
  // An entry already listed is returned as it is, without another Init and with slotWritten left
  // false.
  if (CServiceEntry* listed = FindServiceByKeyName(name)) return listed;
  // A name without a key is no service; a request never makes a key.
  if (!plat::OpenRegistryKey(std::u16string(kServicesKey) + u"\\" + name)) return nullptr;
  CServiceEntry* entry = CreateServiceEntry(name);
  if (!entry || entry->Init(entry->Context()) == 0) return nullptr;
  // Only a newly listed entry whose Init returned nonzero sets the slot.
  slotWritten = true;
  return entry;
}

bool CServicesHost::DeactivateServiceEntry(uint64_t handle) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if ((*it)->Handle() != handle) continue;
    (*it)->Deinit((*it)->DeviceContext());
    // The iterator is not used after erase; the function returns at once.
    m_entries.erase(it);
    return true;
  }
  return false;
}

namespace {

// The text up to its terminator; false when the array holds none.
bool TextOf(const ServiceRequest& request, std::u16string& out) {
  // All 261 elements are scanned, so a text of the full 260 characters with its terminator in the
  // last element is accepted.
  for (size_t i = 0; i <= kServiceTextChars; ++i) {
    if (request.text[i] == 0) {
      out.assign(request.text, i);
      return true;
    }
  }
  return false;
}

}  // namespace

ServiceReply CServicesHost::HandleRequest(const void* data, size_t size) {
  ServiceReply reply;
  reply.status = kServiceStatusMalformed;
  ServiceRequest request;
  // The size must match exactly, so a request of another build's layout is refused.
  if (!data || size != sizeof request) return reply;
  // Copied out because the received bytes need not be aligned for ServiceRequest.
  std::memcpy(&request, data, sizeof request);
  if (request.magic != kServiceRequestMagic) return reply;
  std::u16string text;
  switch (request.code) {
    case kServiceRequestActivate: {
      // A key name is one name under "Services": no path, nothing empty.
      if (!TextOf(request, text) || text.empty() || text.find(u'\\') != std::u16string::npos ||
          request.handle != 0 || request.flags != 0 || request.capacity != 0)
        return reply;
      bool written = false;
      CServiceEntry* entry = ActivateServiceByName(text, written);
      // The status is done even when no entry results; result 0 then says so, and slot carries the
      // handle only when it was written.
      reply.status = kServiceStatusDone;
      reply.result = entry ? entry->Handle() : 0;
      reply.slotWritten = written ? 1 : 0;
      reply.slot = written ? reply.result : 0;
      return reply;
    }
    case kServiceRequestDeactivate:
      // Only the first character of the text is checked: the text must be empty.
      if (request.flags != 0 || request.capacity != 0 || request.text[0] != 0) return reply;
      reply.status = kServiceStatusDone;
      reply.result = DeactivateServiceEntry(request.handle) ? 1 : 0;
      return reply;
    case kServiceRequestFindByPrefix: {
      // Flags 2 alone is malformed, 1 or 3 is sound; capacity may be at most 261, the size of
      // reply.dll.
      if (!TextOf(request, text) || text.empty() || request.handle != 0 ||
          (request.flags & ~(kServiceWantLength | kServiceWantDll)) != 0 ||
          ((request.flags & kServiceWantDll) && !(request.flags & kServiceWantLength)) ||
          request.capacity > kServiceTextChars + 1)
        return reply;
      CServiceEntry* entry = FindServiceByPrefix(text);
      reply.status = kServiceStatusDone;
      reply.result = entry ? entry->Handle() : 0;
      reply.slot = reply.result;
      if (entry && (request.flags & kServiceWantLength)) {
        const std::u16string& dll = entry->Dll();
        // The length is the full "DLL" length even when the copy below is cut.
        reply.length = static_cast<uint32_t>(dll.size());
        if ((request.flags & kServiceWantDll) && request.capacity > 0) {
          // Never more than the client's buffer holds, terminator included.
          const size_t n = std::min<size_t>({dll.size(), request.capacity - 1, kServiceTextChars});
          std::copy(dll.begin(), dll.begin() + static_cast<std::ptrdiff_t>(n), reply.dll);
          // n is at most 260, so the terminator stays within the 261-element array.
          reply.dll[n] = 0;
        }
      }
      return reply;
    }
    default:
      return reply;
  }
}

bool SetRequestText(ServiceRequest& request, const std::u16string& text) {
  // 260 characters fit, since the array holds 261 and leaves room for the terminator.
  if (text.size() > kServiceTextChars) return false;
  // Zeroing the whole array terminates the text and leaves no character of an earlier text behind
  // it.
  std::fill(std::begin(request.text), std::end(request.text), u'\0');
  std::copy(text.begin(), text.end(), request.text);
  return true;
}
