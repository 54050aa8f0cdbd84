#include "framework/core/package_loader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"

namespace {

// Reads one item into a new C-heap block; null on failure.
void* ReadBlock(CResPack* pack, int index, uint32_t* size) {
  void* block = nullptr;
  *size = 0;
  if (!pack->ReadItemAt(index, &block, size)) return nullptr;
  return block;
}

}  // namespace

CPackageLoadReport LoadRegisteredPackages(const WCHAR* mainKey, CResPackList& list) {
  CPackageLoadReport report;
  CRegistryKey key(RegRoot::kLocalMachine, mainKey, true);
  CWideString resPath(mainKey);
  resPath += u"\\Res";
  CRegistryKey res(RegRoot::kLocalMachine, resPath.c_str(), true);

  key.GetDWord(u"ResVersion", 1);
  CWideString filterText;
  key.GetString(filterText, u"ResFilter", u"1.0");
  const std::string filter = filterText.GetAnsi();

  CWideString name;
  for (bool more = res.GetFirstValueName(name); more; more = res.GetNextValueName(name)) {
    CWideString path;
    res.GetString(path, name.c_str(), nullptr);
    const int index = list.AddPack(path.c_str());
    if (index < 0) continue;
    CResPack* pack = list.GetPack(index);

    uint32_t size = 0;
    void* block = ReadBlock(pack, 0, &size);
    if (!block) continue;
    CInoFile description;
    if (description.LoadFromMemory(block, static_cast<int>(size), u"mem") < 0) continue;
    CInoSection* main = description.FindSection("main");
    if (!main) continue;
    const char* packFilter = main->FindValue("filter");
    if (!packFilter) continue;
    if (!TextEqualsNoCase(packFilter, filter.c_str())) {
      list.RemovePack(index);
      ++report.removed;
      continue;
    }
    const char* type = main->FindValue("type");
    if (!type) continue;
    CInoFile* store = GetDescStore(type);
    const int count = main->GetInt("count", 0);
    for (int i = 1; i <= count; ++i) {
      const uint32_t id = main->GetUInt(std::to_string(i).c_str(), 0);
      if (id == 0 || !store) continue;
      void* item = nullptr;
      uint32_t itemSize = 0;
      if (!pack->ReadItemById(id, &item, &itemSize)) continue;
      if (store->LoadFromMemory(item, static_cast<int>(itemSize), u"mem") >= 0) ++report.descriptions;
    }
  }
  report.registered = list.GetCount();
  return report;
}
