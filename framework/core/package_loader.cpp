/*
 * Registers each resource package that a registry key lists, then reads its description item
 * (index 0) into a temporary store, removes the package when its filter differs from the key's
 * ResFilter, and loads the listed texts into the description store of its type.
 * LoadRegisteredPackages takes paths from the values of the "Res" subkey, LoadNumberedPackages
 * from values "1".."ResCount". Both share ReadFilter and LoadPackage, which add counts to one
 * report.
 */
#include "framework/core/package_loader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "platform/system/text.h"

namespace {

// Reads one item into a new C-heap block; null on failure.
void* ReadBlock(CResPack* pack, int index, uint32_t* size) {
  void* block = nullptr;
  *size = 0;
  if (!pack->ReadItemAt(index, &block, size)) return nullptr;
  return block;
}

// Registers one package and loads its description texts (see the header).
void LoadPackage(const WCHAR* path, const std::string& filter, CResPackList& list, CPackageLoadReport& report) {
  const int index = list.AddPack(path);
  if (index < 0) return;
  CResPack* pack = list.GetPack(index);

  uint32_t size = 0;
  void* block = ReadBlock(pack, 0, &size);
  if (!block) return;
  CInoFile description;
  // LoadFromMemory adopts the block and frees it even when loading fails, so no early return here
  // leaks it.
  if (description.LoadFromMemory(block, static_cast<int>(size), u"mem") < 0) return;
  CInoSection* main = description.FindSection("main");
  if (!main) return;
  const char* packFilter = main->FindValue("filter");
  if (!packFilter) return;
  // The filter compare ignores case; any mismatch removes the package just added, so its index is
  // not used after this.
  if (!TextEqualsNoCase(packFilter, filter.c_str())) {
    list.RemovePack(index);
    ++report.removed;
    return;
  }
  const char* type = main->FindValue("type");
  if (!type) return;
  CInoFile* store = GetDescStore(type);
  // Ids sit under the keys "1".."count"; an absent or zero id is skipped, and so is every id when
  // the type has no store.
  const int count = main->GetInt("count", 0);
  for (int i = 1; i <= count; ++i) {
    const uint32_t id = main->GetUInt(std::to_string(i).c_str(), 0);
    if (id == 0 || !store) continue;
    void* item = nullptr;
    uint32_t itemSize = 0;
    if (!pack->ReadItemById(id, &item, &itemSize)) continue;
    // The store takes the item block as it did the description block.
    if (store->LoadFromMemory(item, static_cast<int>(itemSize), u"mem") >= 0) ++report.descriptions;
  }
}

// The key's ResVersion (written when absent) and ResFilter (8-bit).
std::string ReadFilter(CRegistryKey& key) {
  // The value is read only so that an absent ResVersion is written as 1.
  key.GetDWord(u"ResVersion", 1);
  CWideString filterText;
  key.GetString(filterText, u"ResFilter", u"1.0");
  return filterText.GetAnsi();
}

}  // namespace

CPackageLoadReport LoadRegisteredPackages(const WCHAR* mainKey, CResPackList& list) {
  CPackageLoadReport report;
  CRegistryKey key(RegRoot::kLocalMachine, mainKey, true);
  CWideString resPath(mainKey);
  resPath += u"\\Res";
  CRegistryKey res(RegRoot::kLocalMachine, resPath.c_str(), true);
  const std::string filter = ReadFilter(key);
  CWideString name;
  for (bool more = res.GetFirstValueName(name); more; more = res.GetNextValueName(name)) {
    CWideString path;
    res.GetString(path, name.c_str(), nullptr);
    LoadPackage(path.c_str(), filter, list, report);
  }
  // This counts the whole list, including packages that were in it before the call.
  report.registered = list.GetCount();
  return report;
}

CPackageLoadReport LoadNumberedPackages(const WCHAR* mainKey, CResPackList& list) {
  CPackageLoadReport report;
  CRegistryKey key(RegRoot::kLocalMachine, mainKey, true);
  const uint32_t count = key.GetDWord(u"ResCount", 0);
  const std::string filter = ReadFilter(key);
  // A ResCount of 5000 reads only values "1".."1024".
  for (uint32_t i = 1; i <= count && i <= kMaxNumberedPackages; ++i) {
    CWideString path;
    key.GetString(path, plat::Utf8ToUtf16(std::to_string(i)).c_str(), nullptr);
    if (!path.IsEmpty()) LoadPackage(path.c_str(), filter, list, report);
  }
  report.registered = list.GetCount();
  return report;
}
