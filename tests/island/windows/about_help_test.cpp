// The about and help dialogs: the about text's auto-scroll and version item,
// the help window's buttons, bar and links.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "island/windows/about_wnd.h"
#include "island/windows/help_wnd.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

constexpr uint32_t kBack = 5101;
constexpr uint32_t kButton = 5102;
constexpr uint32_t kTall = 5103;   // 20 × 200: 100 taller than a 100-high view
constexpr uint32_t kShort = 5104;  // 20 × 50
constexpr uint32_t kHuge = 5105;   // 20 × 1000

std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kBack, wndtest::StripEbm(400, 400, {0x001F})),
          wndtest::Item(kButton, wndtest::StripEbm(40, 20, {0x07E0})),
          wndtest::Item(kTall, wndtest::StripEbm(20, 200, {0xF800})),
          wndtest::Item(kShort, wndtest::StripEbm(20, 50, {0xF800})),
          wndtest::Item(kHuge, wndtest::StripEbm(20, 1000, {0xF800}))};
}

// The about window at (40, 100), its view 200 × 100 at (10, 40) inside it.
std::string AboutGui(const char* params, uint32_t image, const char* extraItem = "") {
  std::string gui = R"(
[about_wnd]
rect=40 100 400 400
back_sprite=5101
header_rect=0 0 400 30
scroller_wnd_rect=10 40 200 100
)";
  if (params) gui += std::string("auto_scroll_param=") + params + "\n";
  gui += "[about_wnd_ok_btn]\nrect=300 350 40 20\nrel_ID=5102\n";
  gui += "[about_text_1]\nitem_count=2\n1_type=2 0 0 1 10\n1_value=" + std::to_string(image) + "\n";
  gui += extraItem;
  return gui;
}

// Ticks and draws (a scroll asked for in a tick is made by the next draw)
// and gives the view's position after each.
std::vector<int32_t> ScrollRun(DialogEnv& env, CScrollView& view, int ticks) {
  std::vector<int32_t> positions;
  for (int i = 0; i < ticks; ++i) {
    env.Tick();
    env.Draw();
    positions.push_back(view.GetScrollPos(kAxisVertical));
  }
  return positions;
}

TEST(AboutWindow, TheTextRestsAtEachEndAndStepsEveryFewTicks) {
  DialogEnv env(AboutGui("60 2 1 0", kTall), "", Images());
  CAboutWnd about;
  ASSERT_EQ(about.Create(36, plat::Rect{}, &env.root, 0), Z_OK);
  ASSERT_EQ(about.View().GetScrollRange(kAxisVertical)->max, 100);
  const std::vector<int32_t> pos = ScrollRun(env, about.View(), 430);
  // pos[i] is after tick i + 1.
  EXPECT_EQ(pos[59], 0);    // the 60th tick: still resting
  EXPECT_EQ(pos[60], 1);    // the 61st: the first step
  EXPECT_EQ(pos[62], 1);
  EXPECT_EQ(pos[63], 2);    // then one pixel every 3 ticks
  EXPECT_EQ(pos[66], 3);
  EXPECT_EQ(pos[357], 100);  // the bottom: 61 + 99 × 3
  EXPECT_EQ(pos[420], 100);  // rests there ...
  EXPECT_EQ(pos[421], 99);   // ... and goes back up on the 61st tick after the turn
  EXPECT_EQ(about.GetStep(), -1);
}

TEST(AboutWindow, AShortTextOrNoParametersNeverMove) {
  struct Case {
    const char* params;
    uint32_t image;
  } cases[] = {{"60 2 1 0", kShort}, {"0 0 1 0", kShort}, {nullptr, kTall}};
  for (const Case& c : cases) {
    DialogEnv env(AboutGui(c.params, c.image), "", Images());
    CAboutWnd about;
    ASSERT_EQ(about.Create(36, plat::Rect{}, &env.root, 0), Z_OK);
    for (int32_t p : ScrollRun(env, about.View(), 200)) ASSERT_EQ(p, 0) << (c.params ? c.params : "none");
  }
}

// Whether some item of the view shows the text.
bool Shows(CScrollView& view, const CWideString& text) {
  for (int i = 0; i < view.GetItemCount(); ++i)
    if (CBaseWnd* item = view.GetItemAt(i); item && item->m_text == text) return true;
  return false;
}

TEST(AboutWindow, AnItemOfJustTheVersionKeyShowsTheVersion) {
  const CWideString version(CAboutWnd::kVersionText);
  {
    DialogEnv env(AboutGui("0 0 0 0", kShort, "2_type=1 0 0 5 200 20 0\n2_value=@V\n"), "", Images());
    CAboutWnd about;
    ASSERT_EQ(about.Create(36, plat::Rect{}, &env.root, 0), Z_OK);
    EXPECT_TRUE(Shows(about.View(), version));
    EXPECT_EQ(version, CWideString(u"Version 1.1 (672)\\nApr 19 2006 13:29:14"));
  }
  {
    DialogEnv env(AboutGui("0 0 0 0", kShort, "2_type=1 0 0 5 200 20 0\n2_value=About @V\n"), "", Images());
    CAboutWnd about;
    ASSERT_EQ(about.Create(36, plat::Rect{}, &env.root, 0), Z_OK);
    EXPECT_FALSE(Shows(about.View(), version));
    EXPECT_TRUE(Shows(about.View(), CWideString(u"About @V")));
  }
}

TEST(AboutWindow, OkTellsTheOwnerAndGivesTheModalSlotBack) {
  DialogEnv env(AboutGui("0 0 0 0", kShort), "", Images());
  wndtest::RecorderWnd owner;
  auto* about = new CAboutWnd;
  ASSERT_EQ(about->Create(36, plat::Rect{}, &env.root, 0), Z_OK);
  about->m_pOwner = &owner;
  const CWndRef ref(about);
  env.Draw(4);
  env.Tap(40 + 305, 100 + 355);
  EXPECT_FALSE(ref.IsAlive());
  ASSERT_FALSE(owner.notes.empty());
  EXPECT_EQ(owner.notes.back().type, kWndMsgClick);
  EXPECT_EQ(owner.notes.back().a, CAboutWnd::kOkId);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  EXPECT_EQ(g_nOpenDialogs.load(), 0);
}

// --------------------------------------------------------------------- help

// The help window at (40, 100): view 200 × 100 at (10, 40), bar at (220, 40),
// up and down buttons at (250, 40) and (250, 120), exit at (300, 350).
// Page 1 is tall and links to page 2 (short) and to a missing page.
const char* const kHelpGui = R"(
[help_wnd]
rect=40 100 400 400
back_sprite=5101
header_rect=0 0 400 30
scroller_wnd_rect=10 40 200 100
scroller_bar_rect=220 40 14 100
[help_wnd_exit_btn]
rect=300 350 40 20
rel_ID=5102
[help_wnd_up_scroll_btn]
rect=250 40 40 20
rel_ID=5102
pres_ID=5102
[help_wnd_down_scroll_btn]
rect=250 120 40 20
rel_ID=5102
pres_ID=5102
[help_text_1]
item_count=3
1_type=1 1 0 0 100 20 0
1_value=Next page
1_link=help_page_2
2_type=1 1 100 -20 100 20 0
2_value=Nowhere
2_link=help_page_missing
3_type=2 0 0 1 10
3_value=5105
[help_page_2]
item_count=1
1_type=2 0 0 1 10
1_value=5104
)";

TEST(HelpWindow, HoldingTheDownButtonScrollsFiveThenTen) {
  DialogEnv env(kHelpGui, "", Images());
  CHelpWnd help;
  ASSERT_EQ(help.Create(35, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(4);
  env.Down(40 + 255, 100 + 125);
  ASSERT_TRUE(help.View().IsScrollButtonHeld(kScrollButtonDown));
  const std::vector<int32_t> pos = ScrollRun(env, help.View(), 40);
  EXPECT_EQ(pos[0], 5);
  EXPECT_EQ(pos[28], 5 * 29);
  EXPECT_EQ(pos[30] - pos[29], 10);
  EXPECT_EQ(pos[39] - pos[38], 10);
  // The bar follows the view, to within a pixel of its thumb's travel.
  EXPECT_NEAR(help.Bar().GetPosition(), pos[39], 920 / 90 + 1);
  env.Up(40 + 255, 100 + 125);
  EXPECT_FALSE(help.View().IsScrollButtonHeld(kScrollButtonDown));
}

TEST(HelpWindow, ALinkShowsItsPageFromTheTopAndABadLinkAnEmptyView) {
  DialogEnv env(kHelpGui, "", Images());
  CHelpWnd help;
  ASSERT_EQ(help.Create(35, plat::Rect{}, &env.root, 0), Z_OK);
  EXPECT_EQ(help.View().GetScrollRange(kAxisVertical)->max, 1020 - 100);
  EXPECT_EQ(help.Bar().GetRange().max, 1020 - 100);
  env.Draw(4);

  // Follow "Next page" (the first text item, at the top left of the view).
  env.Tap(40 + 10 + 20, 100 + 40 + 10);
  env.Draw();
  EXPECT_EQ(help.View().GetScrollPos(kAxisVertical), 0);
  EXPECT_EQ(help.View().GetScrollRange(kAxisVertical)->max, 0);  // page 2 fits
  EXPECT_EQ(help.Bar().GetRange().max, 0);
  EXPECT_EQ(help.View().GetItemCount(), 1);

  // Back to page 1, then "Nowhere".
  help.ShowPage("help_text_1");
  env.Draw();
  env.Tap(40 + 10 + 120, 100 + 40 + 10);
  env.Draw();
  EXPECT_EQ(help.View().GetItemCount(), 0);
  EXPECT_EQ(help.Bar().GetRange().max, 0);
}

TEST(HelpWindow, ExitTellsTheOwnerAndLeavesNoModalWindow) {
  DialogEnv env(kHelpGui, "", Images());
  auto* help = new CHelpWnd;
  ASSERT_EQ(help->Create(35, plat::Rect{}, &env.root, 0), Z_OK);
  help->m_pOwner = &env.root;
  const CWndRef ref(help);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), help);
  env.Draw(4);
  env.Tap(40 + 305, 100 + 355);
  EXPECT_FALSE(ref.IsAlive());
  ASSERT_EQ(env.Received(kWndMsgClick).size(), 1u);
  EXPECT_EQ(env.Received(kWndMsgClick)[0].a, CHelpWnd::kExitId);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
}

}  // namespace
