/*
 * Empties a registry key name by name: the names of its sub-keys and values are first collected
 * into a CStringIntMap, then each is deleted, with sub-keys going through this same function.
 * Last, the key itself is passed to DeleteKeyTree.
 */
#include "suite/util/registry_contents.h"

#include <string>

#include "suite/util/string_map.h"

bool DeleteKeyContents(CRegistryKey& parent, const WCHAR* name) {
  {
    // The inner scope ends this key's lifetime before DeleteKeyTree works on the same name below.
    CRegistryKey key(parent, name, true);
    if (key.IsOpen()) {
      // Names first (sub-keys 1, values 0), deletions after: deleting while
      // enumerating by index would skip every other name.
      CStringIntMap names;
      CWideString item;
      for (bool ok = key.GetFirstSubKeyName(item); ok; ok = key.GetNextSubKeyName(item))
        names.Insert(item.c_str(), 1);
      for (bool ok = key.GetFirstValueName(item); ok; ok = key.GetNextValueName(item))
        names.Insert(item.c_str(), 0);
      uint32_t cursor = 1;
      std::u16string entry;
      uint32_t isKey = 0;
      while (names.Next(cursor, entry, isKey)) {
        // The flag stored at collection tells the two kinds apart: a sub-key recurses, a value is
        // deleted directly.
        if (isKey)
          DeleteKeyContents(key, entry.c_str());
        else
          key.GetHandle()->DeleteValue(entry);
      }
    }
  }
  return DeleteKeyTree(parent, name);
}
