// The menu window base: when its buttons appear, where their clicks go, and
// the close button.
#include "minigames/shell/menu_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/stores.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

// "timed" makes three chained buttons appear on ticks 10, 15 and 20. "untimed" is empty.
// "quiet_btn" turns the click sound off, and "close_x_btn" is the section the close button is
// built from.
const char* const kGui = R"(
[timed]
ButtonsShowDelayTicks=10
BetweenButtonsTicks=5
[untimed]
[btn]
rect=0 0 20 20
app_ID=5001
rel_ID=5001
pres_ID=5001
animpar=0 1 1 1
[quiet_btn]
rect=30 0 20 20
app_ID=5001
rel_ID=5001
pres_ID=5001
animpar=0 1 1 1
play_sound=0
[close_x_btn]
rect=400 0 20 20
rel_ID=5001
)";

class MenuWndTest : public ::testing::Test {
 protected:
  // Image 5001 is the only package, and every button look in kGui uses it.
  MenuWndTest() : packs({uitest::Item(5001, uitest::StripEbm(20, 20, {0x001F, 0x07E0}))}) {
    ResetAllStores();
    uitest::SectionStore fill(kGui, &GuiStore());
    parent.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  ~MenuWndTest() override { ResetAllStores(); }

  // The ticks on which each button became visible.
  std::vector<std::vector<int>> Appearances(CMenuWnd& menu, int ticks) {
    // There is one list per button, and it holds at most the first tick the button was seen
    // visible. An empty list means the button never appeared.
    std::vector<std::vector<int>> seen(static_cast<size_t>(menu.GetButtonCount()));
    for (int t = 1; t <= ticks; ++t) {
      // Tick is called on the menu directly, with no draw pass.
      menu.Tick(0);
      for (int i = 0; i < menu.GetButtonCount(); ++i)
        if (menu.GetButton(i).wnd->m_bVisible && (seen[static_cast<size_t>(i)].empty()))
          seen[static_cast<size_t>(i)].push_back(t);
    }
    return seen;
  }

  uitest::WndPackages packs;
  uitest::RecorderWnd parent;
};

TEST_F(MenuWndTest, ButtonsAppearOnTheirTicks) {
  const struct {
    const char* what;
    const char* section;
    std::vector<bool> chained;
    std::vector<std::vector<int>> seen;
  } cases[] = {
      {"three chained", "timed", {true, true, true}, {{10}, {15}, {20}}},
      {"one not chained", "timed", {true, false, true}, {{10}, {10}, {15}}},
      {"no timings", "untimed", {true, true, true}, {{}, {}, {}}},
  };
  for (const auto& c : cases) {
    CMenuWnd menu;
    menu.Create(20014, plat::Rect{0, 0, 480, 640}, &parent, 0);
    ASSERT_NE(menu.LoadDescription(c.section), nullptr);
    // Every button is added with command 20015, and only the chained flag changes.
    for (bool chained : c.chained) ASSERT_NE(menu.AddButton("btn", 20015, true, chained), nullptr);
    EXPECT_EQ(Appearances(menu, 40), c.seen) << c.what;
    // After a reset they come back on the same ticks.
    menu.ResetButtons();
    EXPECT_EQ(menu.GetTickCount(), 0);
    EXPECT_FALSE(menu.GetButton(0).wnd->m_bVisible);
    EXPECT_EQ(Appearances(menu, 40), c.seen) << c.what << " after a reset";
  }
}

TEST_F(MenuWndTest, ClicksSendTheButtonsCommandToTheParent) {
  CMenuWnd menu;
  menu.Create(20014, plat::Rect{0, 0, 480, 640}, &parent, 0);
  menu.LoadDescription("timed");
  // An unknown section returns null and adds no button, so the button at index 0 is the "btn"
  // added next.
  EXPECT_EQ(menu.AddButton("missing", 1, true, true), nullptr);
  menu.AddButton("btn", 20015, true, true);
  menu.AddButton("quiet_btn", 20016, true, true);
  EXPECT_FALSE(menu.GetButton(0).wnd->m_bVisible);  // buttons start hidden
  EXPECT_TRUE(menu.GetButton(0).playSound);
  EXPECT_FALSE(menu.GetButton(1).playSound);
  // Child ids are handed out from kMenuFirstChildId in the order the buttons are added.
  EXPECT_EQ(menu.GetButton(0).id, kMenuFirstChildId);
  EXPECT_EQ(menu.GetButton(1).id, kMenuFirstChildId + 1);

  // A click message for the second child puts it in the pressed state and returns 2 without
  // sending a command yet.
  EXPECT_EQ(menu.OnMessage(kWndMsgClick, 0, kMenuFirstChildId + 1), 2);
  EXPECT_EQ(menu.GetButton(1).wnd->GetState(), kButtonPressed);
  // An id that belongs to none of the buttons also returns 2.
  EXPECT_EQ(menu.OnMessage(kWndMsgClick, 0, 4242), 2);  // not one of its buttons
  EXPECT_EQ(menu.OnMessage(kWndMsgPressed, 0, kMenuFirstChildId), 2);
  // After these messages, the parent has received only the quiet button's command, 20016.
  EXPECT_EQ(parent.Types(), std::vector<uint32_t>{20016});
}

TEST_F(MenuWndTest, TheCloseButtonTalksToTheParent) {
  CMenuWnd with;
  with.Create(20014, plat::Rect{0, 0, 480, 640}, &parent, 0);
  with.CreateCloseButton();
  ASSERT_TRUE(with.HasCloseButton());
  // The close button gets its fixed id, reports to the menu's parent rather than to the menu, and
  // is ordered at 1100.
  EXPECT_EQ(with.GetCloseButton().m_nId, kMenuCloseButtonId);
  EXPECT_EQ(with.GetCloseButton().m_pOwner, &parent);
  EXPECT_EQ(with.GetCloseButton().m_nZOrder, 1100);

  // With no "close_x_btn" section in the store, CreateCloseButton leaves the menu without a close
  // button.
  ResetAllStores();
  uitest::SectionStore fill("[other]\nx=1\n", &GuiStore());
  CMenuWnd without;
  without.Create(20014, plat::Rect{0, 0, 480, 640}, &parent, 0);
  without.CreateCloseButton();
  EXPECT_FALSE(without.HasCloseButton());
}

}  // namespace
