// What a whole-program run of the island game left in its settings file:
// the goods' counts and the world's items, read the way the game reads them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/system/text.h"

namespace zeph_test {

struct SavedIsland {
  bool loaded = false;
  std::map<int, int> stock;        // good id -> count
  std::vector<std::string> names;  // the items in order
  std::vector<double> energies;
};

inline SavedIsland ReadSavedIsland(const std::string& home) {
  SavedIsland s;
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(home + "/zephyrholms/Settings.ino").c_str()) < 0) return s;
  s.loaded = true;
  if (const CInoSection* res = f.FindSection("resources")) {
    for (int n = 1; n <= res->GetInt("res_count", 0); ++n) {
      int v[8] = {};
      if (res->GetEightInts((std::to_string(n) + "_res").c_str(), v)) s.stock[v[0]] = v[1];
    }
  }
  if (const CInoSection* save = f.FindSection("world_save")) {
    for (int n = 1; n <= save->GetInt("item_count", 0); ++n) {
      const CInoSection* item = f.FindSection((std::to_string(n) + "_item").c_str());
      if (item == nullptr) continue;
      s.names.push_back(item->FindValue("name") ? item->FindValue("name") : "");
      s.energies.push_back(item->GetDouble("energy", -1));
    }
  }
  return s;
}

}  // namespace zeph_test
