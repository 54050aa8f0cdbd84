// The world in the user store: sections numbered without gaps, what is
// skipped on loading, the preview never saved, nothing written in the
// first screen-saver mode, and the counts a load fixes up.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "island/core/mailbox.h"
#include "island/core/world_people.h"
#include "platform/system/text.h"
#include "temp_home.h"
#include "world_fixture.h"

namespace {

// A building as the save file knows it: its type section gives the name,
// its item section the cell it stands on, its share of the population and,
// when the section says so, the people it holds and houses.
class SavedItem : public world_test::TestItem {
 public:
  SavedItem() : TestItem("saved", nullptr) { m_nType = 100000; }
  ZRESULT Load(CInoSection* section) override {
    ZPoint cell{0, 0};
    if (!section->GetPoint("left_map_xy", cell)) return ZE_FAIL;
    CIslandWorld* world = CIslandWorld::Current();
    SetRect(cell.x * 10, cell.y * 9, cell.x * 10 + 9, cell.y * 9 + 8);
    m_dEnergy = section->GetDouble("energy", 100.0);
    add_on_build_humans = section->GetInt("add_on_build_humans", 0);
    const int capacity = section->GetInt("capacity", -1);
    if (capacity >= 0) SetBehaviour(new world_test::FixedBehaviour(0, capacity, section->GetInt("housing", 0)));
    return world->PlaceItem(this);
  }
};

CMapItem* NewSaved(CIslandWorld&) { return new SavedItem; }

// A walking person as the save file knows it.
CMapItem* ClonePerson(CIslandWorld&) { return new world_test::TestItem("person", nullptr, kItemPerson); }

CMapItem* Fixed(CIslandWorld& world, const char* name, int top) {
  auto* item = new SavedItem;
  item->LoadType(BuildingsStore().FindSection(name));
  item->SetRect(0, top, 9, top + 8);
  if (world.PlaceItem(item) != 0) {
    delete item;
    return nullptr;
  }
  return item;
}

class WorldSave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(BuildingsStore().NewDocument(0), 0);
    for (const char* name : {"island_1", "gravity_tower", "hut"}) BuildingsStore().AddSection(0, name, 64);
    UserStore().SetScramble(1);
    ASSERT_GE(UserStore().NewDocument(1), 0);
    UserStore().AddSection(0, "world_save", 1024);
    UserStore().AddSection(0, "options", 64);
    ZWorldMakers makers;
    makers.newBuilding = NewSaved;
    makers.fixedBuilding = Fixed;
    SetWorldMakers(makers);
  }
  void TearDown() override {
    SetWorldMakers(ZWorldMakers{});
    g_nScreenSaverMode = 0;
    ResetAllStores();
  }
  // The island's own saver of the player's mail, with the buildings above
  // and no people, boss or island behaviour (no data for them here).
  void SaveTheInboxWithTheWorld() {
    InstallWorldPeople();
    ZWorldMakers makers = GetWorldMakers();
    makers.personPrototype = nullptr;
    makers.clonePerson = nullptr;
    makers.islandAi = nullptr;
    makers.boss = nullptr;
    makers.mailboxes = nullptr;
    makers.newBuilding = NewSaved;
    makers.fixedBuilding = Fixed;
    SetWorldMakers(makers);
  }
  CInoSection* Section(const std::string& name) { return UserStore().FindSection(name.c_str()); }
  CInoSection* WorldSection() { return Section("world_save"); }
  void AddItemSection(int n, const char* name, uint32_t type, int column, int row, double energy) {
    const std::string section = std::to_string(n) + "_item";
    UserStore().AddSection(0, section.c_str(), 256);
    CInoSection* s = Section(section);
    s->SetValue("name", name);
    s->SetUInt("type", type);
    s->SetPoint("left_map_xy", ZPoint{column, row});
    s->SetDouble("energy", energy);
  }
};

TEST_F(WorldSave, AMissingItemSectionIsSkippedAndTheNextSaveClosesTheGap) {
  AddItemSection(1, "hut", 100000, 10, 10, 40);
  AddItemSection(3, "hut", 100000, 20, 10, 70);
  AddItemSection(4, "hut", 123456, 30, 10, 70);  // no such type
  AddItemSection(5, "island_1", 100000, 30, 20, 70);  // never a second island
  AddItemSection(6, "nowhere", 100000, 30, 20, 70);  // no type section
  WorldSection()->SetInt("item_count", 6);
  WorldSection()->SetInt("max_population", 2);
  WorldSection()->SetInt("human_count", 5);
  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  ASSERT_EQ(world.GetItems().GetSize(), 4);
  EXPECT_STREQ(world.GetItems()[0]->m_pName, "island_1");
  EXPECT_STREQ(world.GetItems()[1]->m_pName, "gravity_tower");
  EXPECT_EQ(world.GetTower(), world.GetItems()[1]);
  EXPECT_EQ(world.GetItems()[2]->m_dEnergy, 40);
  EXPECT_EQ(world.GetItems()[3]->m_dEnergy, 70);
  EXPECT_EQ(world.max_population, 0) << "no building to live in, nobody walking";
  EXPECT_EQ(world.GetDrawFlags(), kDefaultDrawOptions);
  EXPECT_EQ(world.m_nDieSpeedTimer, kDieSpeedPeriod);

  ASSERT_EQ(world.Save(WorldSection()), 0);
  EXPECT_EQ(WorldSection()->GetInt("item_count", 0), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_NE(Section(std::to_string(n) + "_item"), nullptr) << n;
  for (int n = 5; n <= 6; ++n) EXPECT_EQ(Section(std::to_string(n) + "_item"), nullptr) << n;
  EXPECT_EQ(Section("4_item")->GetDouble("energy", 0), 70);
  EXPECT_EQ(Section("options")->GetUInt("draw_options", 0), kDefaultDrawOptions);
  EXPECT_NE(Section("resources"), nullptr);

  // And it loads back the same.
  CIslandWorld again;
  ASSERT_EQ(again.Load(WorldSection()), 0);
  ASSERT_EQ(again.GetItems().GetSize(), 4);
  EXPECT_EQ(again.GetItems()[3]->left_map_xy.column, 20);
}

TEST_F(WorldSave, ThePreviewIsNotSaved) {
  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  auto* preview = new SavedItem;
  preview->SetRect(0, 0, 19, 17);
  ASSERT_EQ(world.BeginPlacement(preview), 0);
  ASSERT_EQ(world.Save(WorldSection()), 0);
  EXPECT_EQ(WorldSection()->GetInt("item_count", -1), 2);
  world.CancelPlacement();
  delete preview;
}

TEST_F(WorldSave, TheFirstSaverModeWritesNothing) {
  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  g_nScreenSaverMode = 1;
  ASSERT_EQ(world.Save(WorldSection()), 0);
  EXPECT_EQ(WorldSection()->FindValue("item_count"), nullptr);
  EXPECT_EQ(Section("resources"), nullptr);
  EXPECT_EQ(Section("options")->FindValue("draw_options"), nullptr);
}

TEST_F(WorldSave, WithoutASectionNothingChanges) {
  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  EXPECT_EQ(world.Load(nullptr), ZE_FAIL);
  EXPECT_EQ(world.Save(nullptr), ZE_FAIL);
  EXPECT_EQ(world.GetItems().GetSize(), 2);
}


// A damaged count in the billions must cost no more than the sections that
// are there, on loading and on the next save (which deletes the old ones).
TEST_F(WorldSave, HugeStoredCountsAreBoundByTheSectionsPresent) {
  AddItemSection(1, "hut", 100000, 10, 10, 40);
  WorldSection()->SetInt("item_count", 2000000000);
  WorldSection()->SetInt("human_count", 2000000000);
  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  EXPECT_EQ(world.GetItems().GetSize(), 3);
  ASSERT_EQ(world.Save(WorldSection()), 0);
  EXPECT_EQ(WorldSection()->GetInt("item_count", 0), 3);
  EXPECT_EQ(WorldSection()->GetInt("human_count", -1), 0);
}

// Saved population numbers (a file forged with a sound checksum) are held
// to what the island can have: at least the people that loaded, not the
// count the file claims, at most what its buildings hold and house and
// those walking; a building's share the same way. Nothing overflows at the
// next building or when one goes.
TEST_F(WorldSave, TheSavedPopulationIsHeldToWhatTheIslandCanHave) {
  ZWorldMakers makers = GetWorldMakers();
  makers.clonePerson = ClonePerson;
  SetWorldMakers(makers);
  // A hut that holds 4 and houses 2, and 3 walking people: room for 9.
  AddItemSection(1, "hut", 100000, 10, 10, 100);
  Section("1_item")->SetInt("capacity", 4);
  Section("1_item")->SetInt("housing", 2);
  for (int n = 1; n <= 3; ++n) UserStore().AddSection(0, (std::to_string(n) + "_human").c_str(), 64);
  WorldSection()->SetInt("item_count", 1);
  const struct {
    const char* what;
    const char* maxPopulation;
    const char* humanCount;
    const char* share;  // the hut's add_on_build_humans
    int population, hutShare;
  } cases[] = {
      {"sound", "5", "3", "1", 5, 1},
      {"below the people that loaded", "1", "3", "0", 3, 0},
      {"a human count in the billions", "0", "2000000000", "0", 3, 0},
      {"the largest int", "2147483647", "3", "0", 9, 0},
      {"the smallest int", "-2147483648", "3", "0", 3, 0},
      {"a building's share in the billions", "5", "3", "2147483647", 5, 9},
      {"a negative share", "5", "3", "-2147483648", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* key : {"max_population", "human_count"}) WorldSection()->DeleteKey(key);
    WorldSection()->SetValue("max_population", c.maxPopulation);
    WorldSection()->SetValue("human_count", c.humanCount);
    Section("1_item")->DeleteKey("add_on_build_humans");
    Section("1_item")->SetValue("add_on_build_humans", c.share);
    CIslandWorld world;
    ASSERT_EQ(world.Load(WorldSection()), 0);
    ASSERT_EQ(world.GetItems().GetSize(), 3);
    EXPECT_EQ(world.GetWalkingHumanCount(), 3);
    CMapItem* hut = world.GetItems()[2];
    EXPECT_EQ(world.max_population, c.population);
    EXPECT_EQ(hut->add_on_build_humans, c.hutShare);

    // A new hut that houses 2, then the old one goes.
    auto* built = new SavedItem;
    built->SetBehaviour(new world_test::FixedBehaviour(0, 4, 2));
    built->SetRect(300, 200, 309, 208);
    ASSERT_EQ(world.PlaceItem(built), 0);
    ASSERT_EQ(world.OnItemBuilt(built), 0);
    EXPECT_EQ(world.max_population, c.population + 2);
    ASSERT_EQ(world.OnItemRemoved(hut), 0);
    EXPECT_GE(world.max_population, 0);
    EXPECT_LE(world.max_population, c.population + 2);
  }
}

// The player's mail goes with the island: after a save and a new start from
// the file, the messages, their read and deleted flags and the id counter
// are all there.
TEST_F(WorldSave, TheInboxIsSavedWithTheWorld) {
  SaveTheInboxWithTheWorld();

  CMailbox& inbox = IslandInbox();
  ASSERT_EQ(inbox.Load(&UserStore(), "messages"), 0);
  for (int i = 0; i < 3; ++i) {
    auto* m = new CMailMessage;
    int date[8] = {100 + i, 0, 0, 0, 0, 0, 0, 0};
    m->Fill(kMailFromBoss, u"subject", u"text", date);
    inbox.AddMessage(m);
  }
  const uint32_t readId = inbox.GetAt(0)->id, deletedId = inbox.GetAt(1)->id;
  inbox.GetAt(0)->flags = (inbox.GetAt(0)->flags & ~kMailUnread) | kMailRead;
  ASSERT_EQ(inbox.DeleteMessage(deletedId, false), 0);

  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  ASSERT_EQ(world.Save(WorldSection()), 0);

  // A new start: the file, read back.
  uint8_t* image = nullptr;
  const int size = UserStore().Serialize(0, &image);
  ASSERT_GT(size, 0);
  inbox.DeleteAll();
  ResetAllStores();
  UserStore().SetScramble(0);
  ASSERT_GE(UserStore().LoadFromMemory(image, size, u"mem"), 0);
  CInoFile& disk = UserStore();
  CInoFile copy;
  ASSERT_GE(copy.CopyFrom(disk), 0);
  CMailbox again;
  ASSERT_EQ(again.Load(&copy, "messages"), 0);
  ASSERT_EQ(again.GetCount(), 3);
  const CMailMessage* read = nullptr;
  const CMailMessage* deleted = nullptr;
  for (int i = 0; i < again.GetCount(); ++i) {
    if (again.GetAt(i)->id == readId) read = again.GetAt(i);
    if (again.GetAt(i)->id == deletedId) deleted = again.GetAt(i);
  }
  ASSERT_NE(read, nullptr);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(read->flags & kMailUnread, 0u);
  EXPECT_NE(deleted->flags & kMailDeleted, 0u);
  // Ids go on past the saved ones.
  EXPECT_GT(copy.FindSection("messages")->GetUInt("last_msg_id", 0), 3u);
}

// A saved file whose counts were damaged (the key misspelt, the checksum
// whole) still carries the old numbered sections. Saving over it removes
// every one of them, whatever the counts say: a section left behind would
// be found before the one saved and bring back a building the player never
// saw, an old letter or old stocks. Sections of other kinds stay.
TEST_F(WorldSave, OldNumberedSectionsGoWhateverTheStoredCountSays) {
  SaveTheInboxWithTheWorld();

  island_test::TempHome home;
  const std::u16string file = plat::Utf8ToUtf16(home.path() + "/Settings.ino");
  {
    CInoFile crafted;
    const int doc = crafted.NewDocument(1);
    auto add = [&](const char* name) { return crafted.GetSection(crafted.AddSection(doc, name, 256)); };
    add("main")->SetValue("island_name", "Crafted");
    CInoSection* world = add("world_save");
    world->SetValue("itme_count", "2");  // misspelt: the load reads no items
    world->SetValue("human_cuont", "1");
    add("options");
    for (const auto& [name, column] : {std::pair{"1_item", 10}, {"2_item", 20}, {"01_item", 30}}) {
      CInoSection* item = add(name);
      item->SetValue("name", "hut");
      item->SetUInt("type", 100000);
      item->SetPoint("left_map_xy", ZPoint{column, 10});
      item->SetDouble("energy", 13);
    }
    add("1_human")->SetValue("name", "person");
    add("resources")->SetValue("old", "first");
    add("resources")->SetValue("old", "second");
    CInoSection* box = add("messages");
    box->SetUInt("start_msg_id", 5);
    box->SetUInt("last_msg_id", 6);
    for (const char* subject : {"kept", "older copy"}) {
      CInoSection* letter = add("5_msg");
      letter->SetUInt("msgID", 5);
      letter->SetUInt("flags", kMailFromBoss);
      letter->SetValue("subject", subject);
      letter->SetValue("text", "text");
      letter->SetValue("date_time", "100 0 0 0 0 0 0 0");
    }
    add("2_items")->SetValue("other", "kind");
    ASSERT_EQ(crafted.SaveDocument(doc, file.c_str()), 1);
  }
  // Loads as the game loads it: the file, then a writable copy.
  auto loadFile = [&file] {
    CInoFile disk;
    disk.SetScramble(1);
    if (disk.LoadFile(file.c_str()) < 0) return false;
    UserStore().RemoveAll();
    return UserStore().CopyFrom(disk) >= 0;
  };
  ASSERT_TRUE(loadFile());
  CMailbox& inbox = IslandInbox();
  ASSERT_EQ(inbox.Load(&UserStore(), "messages"), 0);
  ASSERT_EQ(inbox.GetCount(), 1);
  inbox.GetAt(0)->flags = (inbox.GetAt(0)->flags & ~kMailUnread) | kMailRead;

  // The player builds two huts on the island that loaded without any.
  CIslandWorld world;
  ASSERT_EQ(world.Load(WorldSection()), 0);
  ASSERT_EQ(world.GetItems().GetSize(), 2);
  for (int column : {25, 35}) {
    auto* hut = new SavedItem;
    ASSERT_EQ(hut->LoadType(BuildingsStore().FindSection("hut")), 0);
    hut->SetRect(column * 10, 90, column * 10 + 9, 98);
    ASSERT_EQ(world.PlaceItem(hut), 0);
  }
  ASSERT_EQ(world.Save(WorldSection()), 0);
  ASSERT_EQ(UserStore().SaveDocument(0, file.c_str()), 1);

  ASSERT_TRUE(loadFile());
  std::map<std::string, int> names;
  for (int i = 0; i < UserStore().GetSectionCount(); ++i) ++names[UserStore().GetSection(i)->GetName()];
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << "sections named " << name;
  for (const char* gone : {"01_item", "1_human"}) EXPECT_EQ(names.count(gone), 0u) << gone;
  for (const char* kept : {"main", "2_items", "options"}) EXPECT_EQ(names.count(kept), 1u) << kept;
  EXPECT_EQ(Section("resources")->FindValue("old"), nullptr);

  // Saved 4 items (the island, the tower, two huts); 4 come back, the huts
  // where they were built.
  CIslandWorld again;
  ASSERT_EQ(again.Load(WorldSection()), 0);
  ASSERT_EQ(again.GetItems().GetSize(), 4);
  EXPECT_EQ(again.GetItems()[2]->left_map_xy.column, 25);
  EXPECT_EQ(again.GetItems()[3]->left_map_xy.column, 35);
  CMailbox letters;
  ASSERT_EQ(letters.Load(&UserStore(), "messages"), 0);
  ASSERT_EQ(letters.GetCount(), 1);
  EXPECT_NE(letters.GetAt(0)->flags & kMailRead, 0u) << "the letter as it was saved, read";
  inbox.DeleteAll();
}

}  // namespace
