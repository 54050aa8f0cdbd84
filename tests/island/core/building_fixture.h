// A small world with one building type written into the buildings store:
// states and events come from the test, as description sections.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/building.h"
#include "island/core/island_world.h"

namespace building_test {

using Keys = std::initializer_list<std::pair<const char*, std::string>>;
using Lines = std::vector<std::vector<int>>;

inline std::string Line(std::vector<int> v) {
  v.resize(8, 0);
  std::string s;
  for (int x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
  return s;
}

class BuildingWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    BuildingsStore().NewDocument(0);
    world_ = std::make_unique<CIslandWorld>();
  }
  void TearDown() override {
    world_.reset();
    ResetAllStores();
  }

  CInoSection* Section(const std::string& name, Keys keys) {
    CInoFile& store = BuildingsStore();
    CInoSection* s = store.FindSection(name.c_str());
    if (s == nullptr) s = store.GetSection(store.AddSection(0, name.c_str(), 2048));
    for (const auto& [k, v] : keys) {
      s->DeleteKey(k);  // a value is never replaced in place
      s->SetValue(k, v.c_str());
    }
    return s;
  }

  // A state section "st<id>" of a stage level, optionally with an image.
  std::string State(int id, int stage = 0, double energyDown = -5.0, uint32_t sprite = 0) {
    const std::string name = "st" + std::to_string(id);
    Section(name, {{"stateID", std::to_string(id)},
                   {"stage_level", std::to_string(stage)},
                   {"energy_down", std::to_string(energyDown)},
                   {"sprite", std::to_string(sprite)},
                   {"select", "1"}});
    return name;
  }

  // An event section with its action lines (replacing any of that name).
  std::string Event(const std::string& name, int code, const Lines& lines, Keys extra = {}) {
    CInoSection* s = Section(name, {});
    s->Clear();
    s->SetValue("event", std::to_string(code).c_str());
    for (const auto& [k, v] : extra) s->SetValue(k, v.c_str());
    for (size_t i = 0; i < lines.size(); ++i) s->SetValue(std::to_string(i + 1).c_str(), Line(lines[i]).c_str());
    return name;
  }

  std::string Script(const std::string& name, int id, const Lines& lines) {
    CInoSection* s = Section(name, {});
    s->Clear();
    s->SetValue("anim", std::to_string(id).c_str());
    for (size_t i = 0; i < lines.size(); ++i) s->SetValue(std::to_string(i + 1).c_str(), Line(lines[i]).c_str());
    return name;
  }

  void List(const std::string& name, const char* countKey, const std::vector<std::string>& names) {
    CInoSection* s = Section(name, {});
    s->Clear();
    s->SetValue(countKey, std::to_string(names.size()).c_str());
    for (size_t i = 0; i < names.size(); ++i) s->SetValue(std::to_string(i + 1).c_str(), names[i].c_str());
  }

  // The type "bld": orientation 1 with the given states, events and scripts.
  CInoSection* Type(const std::vector<std::string>& states, const std::vector<std::string>& events,
                    const std::vector<std::string>& scripts = {}, Keys extra = {}) {
    List("bld_states", "state_count", states);
    List("bld_events", "event_count", events);
    List("bld_anims", "anim_count", scripts);
    CInoSection* s = Section("bld", {{"type", "100000"},
                                     {"energy", "100"},
                                     {"ground_rect", "20 18 19 17"},
                                     {"1_place_state", states.empty() ? "none" : states[0]},
                                     {"1_build_states", "bld_states"},
                                     {"1_build_events", "bld_events"},
                                     {"1_anim", "bld_anims"}});
    for (const auto& [k, v] : extra) s->SetValue(k, v.c_str());
    return s;
  }

  // A building of type "bld" with its orientation loaded (not placed).
  std::unique_ptr<CBuilding> Make() {
    auto b = std::make_unique<CBuilding>();
    EXPECT_EQ(b->LoadType(BuildingsStore().FindSection("bld")), 0);
    EXPECT_EQ(b->LoadOrientation(1), 0);
    return b;
  }

  // The same, placed in the world (which owns it).
  CBuilding* Place() {
    CBuilding* b = Make().release();
    EXPECT_EQ(world_->PlaceItem(b), 0);
    return b;
  }

  std::unique_ptr<CIslandWorld> world_;
};

}  // namespace building_test
