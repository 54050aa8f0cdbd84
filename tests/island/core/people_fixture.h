// A world with a person prototype read from sections of a private human
// store, for the tests of persons, their AI and the island behaviour.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "framework/core/ino_file.h"
#include "island/core/human.h"
#include "island/core/human_ai.h"
#include "island/core/island_world.h"
#include "platform/system/random.h"
#include "world_fixture.h"

namespace people_test {

using Keys = std::initializer_list<std::pair<const char*, const char*>>;

class PeopleWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SRand(7);
    store_.NewDocument(0);
    Section("human_1", {{"name", "folk"}, {"walk_speed", "30"}, {"work_count", "3"}, {"max_walk_radius", "10"}});
    Section("folk_rotate", {{"play", "0 1 1 0"}});
    for (int d = 0; d < 8; ++d) Section(("folk_walk_" + std::to_string(d)).c_str(), {{"direct", "0"}});
    Section("folk_work_0", {{"ID", "1"}, {"direct", "4"}, {"select_by_rand", "0"}});
    Section("folk_work_1", {{"ID", "3"}, {"direct", "6"}});
    Section("folk_work_2", {{"ID", "4"}, {"direct", "2"}});
    prototype_ = new CHuman;
    ASSERT_EQ(prototype_->LoadHumanType(store_.FindSection("human_1"), 0, 0), 0);
    world_.SetPersonPrototype(prototype_, 1, 2);
  }

  CInoSection* Section(const char* name, Keys keys) {
    CInoSection* s = store_.GetSection(store_.AddSection(0, name, 512));
    for (const auto& [k, v] : keys) s->SetValue(k, v);
    return s;
  }

  // A walking person at the cell, with its cell reserved.
  CHuman* Person(int column, int row) {
    auto* p = new CHuman;
    EXPECT_EQ(p->CloneFrom(*prototype_, column, row), 0);
    p->SetCell(column, row, true);
    world_.AddHuman(p);
    return p;
  }

  void Tick(CHuman* p, int n) {
    for (int i = 0; i < n; ++i) p->Tick();
  }

  world_test::Log log_;  // outlives the world, whose items write to it
  CInoFile store_;
  CIslandWorld world_;
  CHuman* prototype_ = nullptr;
};

}  // namespace people_test
