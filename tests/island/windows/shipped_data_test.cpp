// The windows on the shipped data: every one opens, shows its background and
// its buttons, and the help pages' links all lead somewhere. The frames are
// written to <build>/test_frames for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/image_button.h"
#include "island/core/building.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "island/core/mailbox.h"
#include "island/core/resources.h"
#include "island/windows/about_wnd.h"
#include "island/windows/build_stat_wnd.h"
#include "island/windows/building_wnd.h"
#include "island/windows/earn_wnd.h"
#include "island/windows/game_over_wnd.h"
#include "island/windows/help_wnd.h"
#include "island/windows/intro_wnd.h"
#include "island/windows/mail_send_wnd.h"
#include "island/windows/mail_wnd.h"
#include "island/windows/menu_clock.h"
#include "island/windows/menu_main.h"
#include "island/windows/menu_resources.h"
#include "island/windows/options_adv_wnd.h"
#include "island/windows/options_keyb_wnd.h"
#include "island/windows/options_wnd.h"
#include "island/windows/rep_all_wnd.h"
#include "island/windows/repair_wnd.h"
#include "island/windows/res_detail_wnd.h"
#include "island/windows/res_exch_wnd.h"
#include "island/windows/shop_wnd.h"
#include "island/windows/speedup_wnd.h"
#include "island/windows/status_wnd.h"
#include "platform/kit/image_io.h"
#include "tests/framework/ui/control_fixture.h"
#include "tests/island/core/temp_home.h"

namespace {

// Points ZEPH_DATA_DIR at the build's data and loads the registered packages into packs_. It
// installs packs_ as both the window and sound pack lists, sets a default font, opens a user
// document and creates a 480×640 recorder as root. TearDown undoes this. Members are destroyed
// after TearDown, so the globals are cleared before packs_ goes.
class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 1 overwrites any value already in the environment.
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    ASSERT_EQ(SeedDataRegistry().result, Z_OK);
    LoadRegisteredPackages(kIslandMainKey, packs_);
    // Both globals point at the fixture's own member, so TearDown must null them before packs_ is
    // destroyed.
    g_pWndPackList = &packs_;
    g_pSoundPackList = &packs_;
    g_pWndDefaultFont = CreateDefaultFont();
    UserStore().NewDocument(1);
    root_.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  void TearDown() override {
    // Pending deletes are flushed, then every modal window is popped until none is left and focus
    // is cleared. This keeps windows from one test from staying registered in the next.
    CBaseWnd::FlushDeferredDeletes();
    while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
    CBaseWnd::SetFocus(nullptr);
    g_pWndPackList = nullptr;
    g_pSoundPackList = nullptr;
    g_pWndDefaultFont = nullptr;
    // Clears the stores that SetUp seeded and that NewDocument opened.
    ResetAllStores();
    unsetenv("ZEPH_DATA_DIR");
  }

  // Draws the tree `frames` times over the backdrop and keeps the last frame.
  void Show(CBaseWnd* top, const std::string& name, int frames = 4) {
    for (int i = 0; i < frames; ++i) {
      // Each frame starts from a grey backdrop (0x4208), so parts a window leaves undrawn stand
      // out in the saved picture.
      plat::FillRect(frame_, nullptr, 0x4208);
      // Each frame ticks before drawing, so timed effects advance once per frame and only the last
      // frame is saved.
      CBaseWnd::TickTree(top, 0);
      uitest::DrawAll(top, frame_);
    }
    const std::filesystem::path dir = std::filesystem::path(ZEPH_BINARY_DIR) / "test_frames";
    // create_directories also succeeds when the folder already exists. The file becomes
    // test_frames/dialogs_<name>.png under the build folder.
    std::filesystem::create_directories(dir);
    plat::SavePng(frame_, (dir / ("dialogs_" + name + ".png")).string());
  }

  // Every child button of the window has a look to show.
  static void ExpectButtonsShow(CBaseWnd& wnd, const char* name) {
    int buttons = 0;
    // Only direct children are checked. Children that are not image buttons are skipped.
    for (int i = 0; i < wnd.m_children.GetSize(); ++i) {
      auto* button = dynamic_cast<CImageButton*>(wnd.m_children[i]);
      if (button == nullptr) continue;
      ++buttons;
      EXPECT_FALSE(button->m_rcWindow.IsEmpty()) << name << " button " << button->m_nId;
      EXPECT_GT(button->GetStateSprite(kButtonReleased)->GetFrameCount(), 0) << name << " button " << button->m_nId;
    }
    // A window with no image buttons at all fails this check.
    EXPECT_GT(buttons, 0) << name;
  }

  // Declared first, so it is built before, and destroyed after, the other members.
  island_test::TempHome home_;
  CResPackList packs_;
  uitest::RecorderWnd root_;
  plat::Surface frame_{480, 640};
};

// For each dialog, created under root_ with an empty rect: the background's first frame must match
// the window's size, and the window must lie within the 480×640 screen.
TEST_F(ShippedData, EveryDialogOpensWithItsBackgroundAndButtons) {
  struct Case {
    const char* name;
    std::function<CDialogWnd*()> make;
  } cases[] = {
      {"about", [] { return new CAboutWnd; }},
      {"help", [] { return new CHelpWnd; }},
      {"options", [] { return new COptionsWnd; }},
      {"options_adv", [] { return new COptionsAdvWnd; }},
      {"status", [] { return new CStatusWnd; }},
      {"mail_send", [] { return new CMailSendWnd; }},
      {"options_keyb",
       [] {
         auto* w = new COptionsKeybWnd;
         // The keyboard options window gets its text before Create.
         w->SetText(u"Zephyrholm");
         return w;
       }},
  };
  for (const Case& c : cases) {
    // The unique_ptr destroys each dialog at the end of its iteration, before the next one is
    // created.
    std::unique_ptr<CDialogWnd> wnd(c.make());
    ASSERT_EQ(wnd->Create(77, plat::Rect{}, &root_, 0), Z_OK) << c.name;
    EXPECT_GT(wnd->Background().GetFrameCount(), 0) << c.name;
    int w = 0, h = 0;
    wnd->Background().GetFrameSize(&w, &h, 0);
    EXPECT_EQ(w, wnd->m_rcWindow.Width()) << c.name;
    EXPECT_EQ(h, wnd->m_rcWindow.Height()) << c.name;
    EXPECT_GE(wnd->m_rcWindow.left, 0);
    EXPECT_LE(wnd->m_rcWindow.right, 480) << c.name;
    EXPECT_LE(wnd->m_rcWindow.bottom, 640) << c.name;
    ExpectButtonsShow(*wnd, c.name);
    Show(&root_, c.name);
  }
}

TEST_F(ShippedData, TheMailWindowShowsEveryKindOfMessageAndTheInfoWindowsTheirPictures) {
  CMailbox inbox, outbox;
  ASSERT_EQ(inbox.Load(&UserStore(), "messages"), 0);
  const struct {
    uint32_t flags;
    const char16_t* subject;
  } mails[] = {{kMailUnread | kMailAlert, u"Storm warning"},
               {kMailUnread | kMailMessage, u"A new job for you"},
               {kMailRead | kMailInfo, u"Daily report"},
               {kMailRead | kMailMessage, u"Welcome"}};
  int seconds = 90000;
  for (const auto& m : mails) {
    auto* message = new CMailMessage;
    // seconds is increased before use, so the four dates are 94000, 98000, 102000 and 106000. The
    // other seven ints are zero.
    int date[8] = {seconds += 4000, 0, 0, 0, 0, 0, 0, 0};
    // The body's \\n is a backslash followed by n in the string, not a newline character.
    message->Fill(m.flags | kMailValid, m.subject,
                  u"The boss writes:\\nKeep the island growing and the people happy. Repair the tower before "
                  u"the winter storms, and mind the pollution of the workshops.",
                  date);
    inbox.AddMessage(message);
  }
  CMailWnd mail;
  ASSERT_EQ(mail.Create(CMailWnd::kWndId, plat::Rect{}, &root_, 0, &inbox, &outbox), Z_OK);
  EXPECT_GT(mail.Background().GetFrameCount(), 0);
  ExpectButtonsShow(mail, "mail");
  // One row per added message, each with a button look and a loaded icon.
  ASSERT_EQ(mail.GetRowCount(), 4);
  for (int i = 0; i < mail.GetRowCount(); ++i) {
    EXPECT_GT(mail.RowButton(i).GetStateSprite(kButtonReleased)->GetFrameCount(), 0) << i;
    ASSERT_NE(mail.RowIcon(i), nullptr) << i;
    EXPECT_TRUE(mail.RowIcon(i)->m_bImageLoaded) << i;
  }
  mail.SelectMessage(1);
  Show(&root_, "mail");

  // A rank picture for every level of the tower.
  const CInoSection* status = GuiStore().FindSection("status_wnd");
  ASSERT_NE(status, nullptr);
  // Six levels, 0 to 5. NumberedKey builds keys such as "3_rank_img", and a missing key gives id
  // 0, whose load is expected to fail.
  for (int level = 0; level <= 5; ++level) {
    const uint32_t id = status->GetUInt(NumberedKey("%d_rank_img", level).c_str(), 0);
    CSprite rank;
    EXPECT_EQ(rank.LoadFromPack(packs_.FindPack(id), id), Z_OK) << level;
  }

  CSpeedupWnd speedup;
  ASSERT_EQ(speedup.Create(78, plat::Rect{}, &root_, 0, 1), Z_OK);
  speedup.SetProgress(60);
  // At 60 percent the text reads "60% done" and the filled part is 156 pixels wide.
  EXPECT_TRUE(speedup.GetText() == u"60% done");
  EXPECT_EQ(speedup.GetFilledWidth(), 156);
  Show(&root_, "speedup");
}

TEST_F(ShippedData, EveryHelpLinkLeadsToAPageAndTheAboutShowsTheVersion) {
  // Walk the pages from the first, following every link.
  std::vector<std::string> pages{"help_text_1"};
  // A breadth-first walk. pages grows while it is read by index, because emplace_back may move the
  // elements. The find check adds each page once, so links that loop back still end the walk.
  for (size_t i = 0; i < pages.size(); ++i) {
    const CInoSection* page = GuiStore().FindSection(pages[i].c_str());
    ASSERT_NE(page, nullptr) << pages[i];
    const int count = page->GetInt("item_count", 0);
    EXPECT_GT(count, 0) << pages[i];
    for (int item = 1; item <= count; ++item) {
      // A null value means the item has no link.
      const char* link = page->FindValue(NumberedKey("%d_link", item).c_str());
      if (link && std::find(pages.begin(), pages.end(), link) == pages.end()) pages.emplace_back(link);
    }
  }
  EXPECT_GE(pages.size(), 6u);

  CHelpWnd help;
  ASSERT_EQ(help.Create(35, plat::Rect{}, &root_, 0), Z_OK);
  Show(&root_, "help_contents");
  for (const std::string& page : pages) {
    // Every reachable page must give the view at least one item.
    help.ShowPage(page.c_str());
    EXPECT_GT(help.View().GetItemCount(), 0) << page;
  }
  help.ShowPage("help_building");
  Show(&root_, "help_page");

  CAboutWnd about;
  ASSERT_EQ(about.Create(36, plat::Rect{}, &root_, 0), Z_OK);
  bool version = false;
  for (int i = 0; i < about.View().GetItemCount(); ++i)
    version = version || about.View().GetItemAt(i)->m_text == CWideString(CAboutWnd::kVersionText);
  EXPECT_TRUE(version);
}

TEST_F(ShippedData, TheIntroRunsFromTheLogoToItsTextAndTheGameOverShowsBothPictures) {
  {
    CIntroWnd intro;
    ASSERT_EQ(intro.Create(10004, plat::Rect{0, 0, 480, 640}, nullptr, 0), Z_OK);
    Show(&intro, "intro_logo", 60);
    int steps = 0;
    while (intro.GetStage() != 6 && steps++ < 2000) Show(&intro, "intro_fade", 1);
    ASSERT_EQ(intro.GetStage(), 6);
    // A positive maximum means the shipped text is taller than its view, so 200 frames later it
    // has scrolled.
    EXPECT_GT(intro.View().GetScrollRange(kAxisVertical)->max, 0);
    EXPECT_TRUE(intro.SkipButton().m_bVisible);
    Show(&intro, "intro_text", 200);
    EXPECT_GT(intro.View().GetScrollPos(kAxisVertical), 0);
    CBaseWnd::SetRootWnd(&root_);
  }
  CGameOverWnd over;
  ASSERT_EQ(over.Create(10005, plat::Rect{}, nullptr, 0), Z_OK);
  Show(&over, "gameover_first", 1);
  EXPECT_GT(over.Picture().GetFrameCount(), 0);
  // Pen down moves the screen on to the question, whose picture and buttons are then checked.
  over.PenDown(10, 10, nullptr);
  Show(&over, "gameover_question", 1);
  EXPECT_GT(over.Picture().GetFrameCount(), 0);
  ExpectButtonsShow(over, "gameover");
  // The game-over window was created without a parent, so root_ is set back as root.
  CBaseWnd::SetRootWnd(&root_);
}

TEST_F(ShippedData, TheBuildingDialogsOpenOnTheShippedBuildings) {
  CIslandWorld world;
  // The new house is taken as the last item in the world's list.
  ASSERT_EQ(world.BuildAt("house_1", 6, 12), 0);
  CMapItem* house = world.GetItems()[world.GetItems().GetSize() - 1];
  // Every dialog: its background fills its rectangle, its buttons show, its
  // cost rows stand for every good, and the window fits the screen.
  auto check = [this](CDialogWnd& wnd, const char* name) {
    EXPECT_GT(wnd.Background().GetFrameCount(), 0) << name;
    int w = 0, h = 0;
    wnd.Background().GetFrameSize(&w, &h, 0);
    EXPECT_EQ(w, wnd.m_rcWindow.Width()) << name;
    EXPECT_EQ(h, wnd.m_rcWindow.Height()) << name;
    EXPECT_GE(wnd.m_rcWindow.left, 0) << name;
    EXPECT_LE(wnd.m_rcWindow.right, 480) << name;
    EXPECT_LE(wnd.m_rcWindow.bottom, 512) << name << " stays above the bottom bar";
    ExpectButtonsShow(wnd, name);
    Show(&root_, name, 40);
  };

  {
    CBuildStatWnd status;
    ASSERT_EQ(status.Create(kBuildStatWndId, plat::Rect{}, &root_, 0, house), Z_OK);
    EXPECT_EQ(status.GetStageTexts().size(), 4u);
    // 90 world ticks move the build into its second stage, where m_nScriptA has risen above 0.
    for (int i = 0; i < 90; ++i) world.Tick();  // into the second stage
    EXPECT_GT(house->m_nScriptA, 0);
    check(status, "build_stat_wnd");
  }
  // Up to 2000 ticks until the house works, when m_nScriptA reads 100.
  for (int i = 0; i < 2000 && house->CurItemState != kStateWorking; ++i) world.Tick();
  ASSERT_EQ(house->CurItemState, kStateWorking);
  EXPECT_EQ(house->m_nScriptA, 100);
  house->m_dEnergy = 62;
  {
    CRepairWnd repair;
    ASSERT_EQ(repair.Create(kRepairWndId, plat::Rect{}, &root_, 0, house, &world), Z_OK);
    EXPECT_EQ(repair.RepairRows().Rows().size(), 4u);
    EXPECT_GT(repair.RepairRows().Rows()[0].text->m_text.GetLength(), 0);
    check(repair, "repair_wnd");
    // Page 2 holds the return rows, saved as the destroy view.
    repair.SetPage(2);
    EXPECT_EQ(repair.ReturnRows().Rows().size(), 4u);
    Show(&root_, "repair_wnd_destroy");
  }
  {
    CBuildingWnd building;
    ASSERT_EQ(building.Create(kBuildSideWndId, plat::Rect{}, &root_, 0, CBuildingWnd::FindType("smithy_1"), &world),
              Z_OK);
    EXPECT_EQ(building.CostRows().Rows().size(), 4u);
    EXPECT_EQ(building.GetRotateTypes(), (std::vector<int>{1, 2}));
    EXPECT_GT(building.GetPicture()->GetSprite()->GetFrameCount(), 0);
    check(building, "building_wnd");
    // 100 bricks are added before Build, which then leaves a preview shared by the world and the
    // dialog.
    world.GetResources().FindByName("brick")->Add(100);
    building.Build();
    ASSERT_NE(world.GetPreview(), nullptr);
    EXPECT_EQ(world.GetPreview(), building.GetPreview());
    Show(&root_, "building_wnd_placing");
  }
  // With the building dialog gone, the world no longer holds a preview.
  EXPECT_EQ(world.GetPreview(), nullptr);
  {
    CRepAllWnd all;
    ASSERT_EQ(all.Create(kBuildSideWndId, plat::Rect{}, &root_, 0, &world), Z_OK);
    EXPECT_EQ(all.Rows().Rows().size(), 4u);
    check(all, "rep_all_wnd");
  }
}

TEST_F(ShippedData, TheTradeWindowsOpenOnTheShippedGoodsAndArtefacts) {
  // A new game's morning: the boss's first income is due.
  const uint32_t savedTime = g_GameClock.GetGameTime();
  // The game time is moved to a new game's start and restored from savedTime at the end.
  g_GameClock.SetGameTime(CGameClock::GetNewGameStart());
  CIslandWorld world;
  ASSERT_GE(world.GetResources().GetCount(), 4);
  // Every listed artefact is a building type with a picture.
  const CInoSection* list = BuildingsStore().FindSection("main_artefacts");
  ASSERT_NE(list, nullptr);
  const int count = list->GetInt("count", 0);
  EXPECT_GT(count, 0);
  // The list's keys "1" to "count" name artefact sections. Each needs a nonzero artefact_img and a
  // 1_place_state key.
  for (int k = 1; k <= count; ++k) {
    const CInoSection* artefact = BuildingsStore().FindSection(list->FindValue(std::to_string(k).c_str()));
    ASSERT_NE(artefact, nullptr) << k;
    EXPECT_NE(artefact->GetUInt("artefact_img", 0), 0u) << k;
    EXPECT_NE(artefact->FindValue("1_place_state"), nullptr) << k;
  }

  // Open returns a window made with new, which this test deletes itself once it has been shown.
  CResExchWnd* exchange = CResExchWnd::Open(nullptr, &world);
  ASSERT_NE(exchange, nullptr);
  EXPECT_GT(exchange->Background().GetFrameCount(), 0);
  EXPECT_GT(exchange->GetRate(), 0.0);
  EXPECT_GE(exchange->GetIndex(CResExchWnd::kWanted), 0);
  EXPECT_GT(exchange->RowCount(CResExchWnd::kWanted), 0);
  EXPECT_GT(exchange->RowCount(CResExchWnd::kPayment), 0);
  ExpectButtonsShow(*exchange, "res_exch");
  Show(&root_, "res_exch");
  delete exchange;

  CShopWnd* shop = CShopWnd::Open(&world);
  ASSERT_NE(shop, nullptr);
  EXPECT_GT(shop->Background().GetFrameCount(), 0);
  // The shop has one row per listed artefact.
  EXPECT_EQ(static_cast<int>(shop->Rows().size()), count);
  for (const CShopWnd::Row& row : shop->Rows()) EXPECT_FALSE(row.image->m_rcWindow.IsEmpty());
  ExpectButtonsShow(*shop, "shop");
  Show(&root_, "shop");
  delete shop;

  CResDetailWnd detail;
  ASSERT_EQ(detail.Create(100, plat::Rect{}, &root_, 0), Z_OK);
  CResource* gold = world.GetResources().GetAt(0);
  // A press area is given to the first good before it is shown in the detail window.
  gold->layout.press = plat::Rect{10, 0, 100, 48};
  detail.Show(0, 0, gold);
  Show(&root_, "res_detail", 12);
  // After 12 frames the detail window is fully opaque and still ends within the screen.
  EXPECT_EQ(detail.GetOpacity(), 255);
  EXPECT_LE(detail.m_rcWindow.right, 480);
  g_GameClock.SetGameTime(savedTime);
}

// Every strip item of a page shows its released look.
void ExpectStripShows(CScrollView& view, const char* name, int items) {
  // Checks the count first, then that every item is an image button with a non-empty rect and a
  // released look.
  ASSERT_EQ(view.GetItemCount(), items) << name;
  for (int i = 0; i < items; ++i) {
    auto* button = dynamic_cast<CImageButton*>(view.GetItemAt(i));
    ASSERT_NE(button, nullptr) << name << " " << i;
    EXPECT_FALSE(button->m_rcWindow.IsEmpty()) << name << " " << button->m_nId;
    EXPECT_GT(button->GetStateSprite(kButtonReleased)->GetFrameCount(), 0) << name << " " << button->m_nId;
  }
}

TEST_F(ShippedData, TheMainMenuShowsEveryPageWithItsStrip) {
  CResourceTable table;
  ASSERT_EQ(table.LoadDefinitions(AddonStore().FindSection("main_gameres"), &AddonStore()), 0);
  CBaseWnd screen;
  // A full-screen parent between root_ and the menu.
  screen.Create(2, plat::Rect{0, 0, 480, 640}, &root_, 0);
  CMenuMain menu;
  menu.SetResourceTable(&table);
  ASSERT_EQ(menu.Create(4444001, plat::Rect{}, &screen, 0), Z_OK);
  CMenuPage* pages[] = {&menu.IslandPage(), &menu.GamesPage(), &menu.MenuPage()};
  for (CMenuPage* page : pages) {
    EXPECT_GT(page->TabsSprite().GetFrameCount(), 0) << page->m_nId;
    EXPECT_GT(page->BackSprite().GetFrameCount(), 0) << page->m_nId;
    EXPECT_FALSE(page->FirstTab().m_rcWindow.IsEmpty()) << page->m_nId;
    EXPECT_FALSE(page->SecondTab().m_rcWindow.IsEmpty()) << page->m_nId;
  }
  // Four buildings and repair-all; two terrain types and repair-all.
  ExpectStripShows(menu.IslandPage().View(), "buildings", 5);
  Show(&screen, "menu_island");
  // Tab index 1 switches the island page to its terrain strip.
  menu.IslandPage().ShowTab(1);
  ExpectStripShows(menu.IslandPage().View(), "terrain", 3);
  // The exchange and the three goods the games earn.
  ExpectStripShows(menu.GamesPage().View(), "games", 4);
  ExpectStripShows(menu.MenuPage().View(), "menu", 6);
  // Click messages carrying a tab id switch the visible page before each picture.
  CBaseWnd::SendTo(&menu, kWndMsgClick, 0, kMenuTabGames);
  Show(&screen, "menu_games");
  CBaseWnd::SendTo(&menu, kWndMsgClick, 0, kMenuTabMenu);
  Show(&screen, "menu_menu");
}

TEST_F(ShippedData, EachEarnedGoodHasItsGameInTheEarnWindow) {
  island_test::TempHome home;
  CResourceTable table;
  ASSERT_EQ(table.LoadDefinitions(AddonStore().FindSection("main_gameres"), &AddonStore()), 0);
  const struct {
    const char* good;
    const char* exe;
  } cases[] = {{"wood", "tessel"}, {"brick", "caromix"}, {"water", "orbello"}};
  for (const auto& c : cases) {
    CEarnWnd earn;
    ASSERT_EQ(earn.Create(65636, plat::Rect{}, &root_, 0, table.FindByName(c.good), &table), Z_OK) << c.good;
    EXPECT_GT(earn.Background().GetFrameCount(), 0);
    ExpectButtonsShow(earn, c.good);
    ASSERT_EQ(earn.GetEntries().size(), 1u) << c.good;
    const CEarnWnd::Entry& entry = earn.GetEntries()[0];
    EXPECT_STREQ(entry.section->FindValue("game_exe"), c.exe);
    ASSERT_NE(entry.play, nullptr);
    ASSERT_NE(entry.moreInfo, nullptr);
    auto* picture = dynamic_cast<CImageCtrl*>(earn.View().GetItemAt(0));
    ASSERT_NE(picture, nullptr);
    // Every game's picture is 400×96.
    EXPECT_EQ(picture->m_rcWindow.Width(), 400) << c.good;
    EXPECT_EQ(picture->m_rcWindow.Height(), 96) << c.good;
    Show(&earn, std::string("earn_") + c.good);
  }
  // Gold carries no kResCanEarn flag.
  EXPECT_EQ(table.FindByName("gold")->flags & kResCanEarn, 0u);
}

TEST_F(ShippedData, TheBarsLoadEveryPictureAndShowTheCountersAndTheClock) {
  CResourceTable goods;
  ASSERT_EQ(goods.LoadDefinitions(AddonStore().FindSection("main_gameres")), Z_OK);
  ASSERT_EQ(goods.GetCount(), 4);
  CMenuResources resources;
  ASSERT_EQ(resources.Create(4444002, plat::Rect{}, &root_, 0), Z_OK);
  EXPECT_TRUE(resources.HasBackground());
  EXPECT_NE(resources.GetFont(), nullptr);
  EXPECT_EQ(resources.GetSlots().size(), 4u);
  // The resource bar ends at x 424 and y 48.
  EXPECT_EQ(resources.m_rcWindow.right, 424);
  EXPECT_EQ(resources.m_rcWindow.bottom, 48);
  resources.SetResourceTable(&goods);
  resources.BindResources();
  for (int i = 0; i < goods.GetCount(); ++i) {
    CResource* good = goods.GetAt(i);
    // The icons come from the program's package list, here the fixture's.
    EXPECT_EQ(good->image.LoadFromPack(packs_.FindPack(good->sprite), good->sprite), Z_OK) << i;
    // The alpha image's load result is not checked.
    good->alpha.LoadFromPack(packs_.FindPack(good->sprite_a), good->sprite_a);
    EXPECT_FALSE(good->layout.press.IsEmpty()) << i;
  }

  CMenuClock clock;
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &root_, 0), Z_OK);
  EXPECT_EQ(clock.m_rcWindow.left, 368);
  EXPECT_EQ(clock.m_rcWindow.top, 512);
  // The clock's hand size is 144.
  EXPECT_EQ(clock.GetHandSize(), 144);
  ExpectButtonsShow(clock, "clock");
  // 13 × 3600 + 50 × 60 = 49800 seconds after day one's start, which is 13:50 on day one. Drawing
  // then leaves the clock with rotations above 0.
  g_GameClock.SetGameTime(CGameClock::GetDayOneStart() + 13 * 3600 + 50 * 60);
  Show(&root_, "bars");
  EXPECT_GT(clock.GetRotations(), 0);
  g_GameClock.SetGameTime(0);
}

}  // namespace
