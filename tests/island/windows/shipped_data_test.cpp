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
#include "island/core/game_services.h"
#include "island/core/game_clock.h"
#include "island/core/resources.h"
#include "island/windows/about_wnd.h"
#include "island/windows/game_over_wnd.h"
#include "island/windows/help_wnd.h"
#include "island/windows/intro_wnd.h"
#include "island/windows/menu_clock.h"
#include "island/windows/menu_resources.h"
#include "island/windows/options_adv_wnd.h"
#include "island/windows/options_keyb_wnd.h"
#include "island/windows/options_wnd.h"
#include "platform/kit/image_io.h"
#include "tests/framework/ui/control_fixture.h"
#include "tests/island/core/temp_home.h"

namespace {

class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    ASSERT_EQ(SeedDataRegistry().result, Z_OK);
    LoadRegisteredPackages(kIslandMainKey, packs_);
    g_pWndPackList = &packs_;
    g_pSoundPackList = &packs_;
    g_pWndDefaultFont = CreateDefaultFont();
    UserStore().NewDocument(1);
    root_.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  void TearDown() override {
    CBaseWnd::FlushDeferredDeletes();
    while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
    CBaseWnd::SetFocus(nullptr);
    g_pWndPackList = nullptr;
    g_pSoundPackList = nullptr;
    g_pWndDefaultFont = nullptr;
    ResetAllStores();
    unsetenv("ZEPH_DATA_DIR");
  }

  // Draws the tree `frames` times over the backdrop and keeps the last frame.
  void Show(CBaseWnd* top, const std::string& name, int frames = 4) {
    for (int i = 0; i < frames; ++i) {
      plat::FillRect(frame_, nullptr, 0x4208);
      CBaseWnd::TickTree(top, 0);
      uitest::DrawAll(top, frame_);
    }
    const std::filesystem::path dir = std::filesystem::path(ZEPH_BINARY_DIR) / "test_frames";
    std::filesystem::create_directories(dir);
    plat::SavePng(frame_, (dir / ("dialogs_" + name + ".png")).string());
  }

  // Every child button of the window has a look to show.
  static void ExpectButtonsShow(CBaseWnd& wnd, const char* name) {
    int buttons = 0;
    for (int i = 0; i < wnd.m_children.GetSize(); ++i) {
      auto* button = dynamic_cast<CImageButton*>(wnd.m_children[i]);
      if (button == nullptr) continue;
      ++buttons;
      EXPECT_FALSE(button->m_rcWindow.IsEmpty()) << name << " button " << button->m_nId;
      EXPECT_GT(button->GetStateSprite(kButtonReleased)->GetFrameCount(), 0) << name << " button " << button->m_nId;
    }
    EXPECT_GT(buttons, 0) << name;
  }

  island_test::TempHome home_;
  CResPackList packs_;
  uitest::RecorderWnd root_;
  plat::Surface frame_{480, 640};
};

TEST_F(ShippedData, EveryDialogOpensWithItsBackgroundAndButtons) {
  struct Case {
    const char* name;
    std::function<CDialogWnd*()> make;
  } cases[] = {
      {"about", [] { return new CAboutWnd; }},
      {"help", [] { return new CHelpWnd; }},
      {"options", [] { return new COptionsWnd; }},
      {"options_adv", [] { return new COptionsAdvWnd; }},
      {"options_keyb",
       [] {
         auto* w = new COptionsKeybWnd;
         w->SetText(u"Zephyrholm");
         return w;
       }},
  };
  for (const Case& c : cases) {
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

TEST_F(ShippedData, EveryHelpLinkLeadsToAPageAndTheAboutShowsTheVersion) {
  // Walk the pages from the first, following every link.
  std::vector<std::string> pages{"help_text_1"};
  for (size_t i = 0; i < pages.size(); ++i) {
    const CInoSection* page = GuiStore().FindSection(pages[i].c_str());
    ASSERT_NE(page, nullptr) << pages[i];
    const int count = page->GetInt("item_count", 0);
    EXPECT_GT(count, 0) << pages[i];
    for (int item = 1; item <= count; ++item) {
      const char* link = page->FindValue(NumberedKey("%d_link", item).c_str());
      if (link && std::find(pages.begin(), pages.end(), link) == pages.end()) pages.emplace_back(link);
    }
  }
  EXPECT_GE(pages.size(), 6u);

  CHelpWnd help;
  ASSERT_EQ(help.Create(35, plat::Rect{}, &root_, 0), Z_OK);
  Show(&root_, "help_contents");
  for (const std::string& page : pages) {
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
  over.PenDown(10, 10, nullptr);
  Show(&over, "gameover_question", 1);
  EXPECT_GT(over.Picture().GetFrameCount(), 0);
  ExpectButtonsShow(over, "gameover");
  CBaseWnd::SetRootWnd(&root_);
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
  EXPECT_EQ(resources.m_rcWindow.right, 424);
  EXPECT_EQ(resources.m_rcWindow.bottom, 48);
  resources.SetResourceTable(&goods);
  resources.BindResources();
  for (int i = 0; i < goods.GetCount(); ++i) {
    CResource* good = goods.GetAt(i);
    // The icons come from the program's package list, here the fixture's.
    EXPECT_EQ(good->image.LoadFromPack(packs_.FindPack(good->sprite), good->sprite), Z_OK) << i;
    good->alpha.LoadFromPack(packs_.FindPack(good->sprite_a), good->sprite_a);
    EXPECT_FALSE(good->layout.press.IsEmpty()) << i;
  }

  CMenuClock clock;
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &root_, 0), Z_OK);
  EXPECT_EQ(clock.m_rcWindow.left, 368);
  EXPECT_EQ(clock.m_rcWindow.top, 512);
  EXPECT_EQ(clock.GetHandSize(), 144);
  ExpectButtonsShow(clock, "clock");
  g_GameClock.SetGameTime(CGameClock::GetDayOneStart() + 13 * 3600 + 50 * 60);
  Show(&root_, "bars");
  EXPECT_GT(clock.GetRotations(), 0);
  g_GameClock.SetGameTime(0);
}

}  // namespace
