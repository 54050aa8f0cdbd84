/*
 * Tests the dialog pattern through TestDialog, a subclass whose only control is a close button.
 * The tests cover failed creation, where a dialog is placed, dragging by the header, the input
 * pause after opening, modal stacking and the open-dialog count, writing the position back,
 * closing itself from a button, and the overshadow. Each test builds its own DialogEnv from kGui
 * and the two strip images, so stores, modality and capture are reset between cases.
 * TestDialog::Open calls BeginCreate, then creates its button, then calls EndCreate.
 */
#include "island/windows/dialog_wnd.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/core/ino_file.h"
#include "framework/ui/image_button.h"
#include "platform/kit/blit.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

constexpr uint32_t kBackId = 5001;
constexpr uint32_t kButtonId = 5002;
constexpr int32_t kCloseButton = 77;

// test_wnd has a background and a 30-row header. sticky_wnd adds header_sticky=1. dim_wnd is a
// small window with back_overshadow. close_btn lies at (300, 250) inside the dialog, which is
// where the tap in the self-closing test aims.
const char* const kGui = R"(
[test_wnd]
rect=40 100 400 300
back_sprite=5001
header_rect=0 0 400 30
[sticky_wnd]
rect=40 100 400 300
header_rect=0 0 400 30
header_sticky=1
[dim_wnd]
rect=100 100 100 100
back_sprite=5001
back_overshadow=128
[close_btn]
rect=300 250 60 30
rel_ID=5002
)";

// The background strip is 400 × 300, the same size as test_wnd. The button strip is 60 × 30, the
// same size as close_btn.
std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kBackId, wndtest::StripEbm(400, 300, {0x001F})),
          wndtest::Item(kButtonId, wndtest::StripEbm(60, 30, {0x07E0}))};
}

// A dialog of the pattern with nothing of its own but a close button.
class TestDialog : public CDialogWnd {
 public:
  explicit TestDialog(const char* section = "test_wnd") : CDialogWnd(section) {}
  // On failure Open returns before the button is created and before EndCreate runs. With no caller
  // rect it passes an empty rect, and the placement cases show that the section's rect is then
  // used.
  ZRESULT Open(CBaseWnd* parent, bool modal = true, const plat::Rect* rect = nullptr) {
    const ZRESULT r = BeginCreate(10, rect ? *rect : plat::Rect{}, parent, 0);
    if (ZFailed(r)) return r;
    m_close.CreateFromSection(kCloseButton, nullptr, this, 0, GuiStore().FindSection("close_btn"));
    EndCreate(modal);
    return r;
  }
  // The base handler runs first, and only then does a click carrying kCloseButton close the
  // window. The self-closing test shows the owner gets that click exactly once.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    const intptr_t r = CDialogWnd::OnMessage(type, p, a);
    if (type == kWndMsgClick && a == kCloseButton) CloseSelf(kWndMsgClick, p, kCloseButton);
    return r;
  }
  using CDialogWnd::SetWritesPosition;

 private:
  CImageButton m_close;
};

// A missing section gives ZE_NOSECTION. A null window package list gives ZE_RESNOTREADY. The list
// is put back before the environment goes, and neither failed open counts as an open dialog.
TEST(DialogPattern, CreateNeedsPackagesAndItsSection) {
  DialogEnv env(kGui, "", Images());
  {
    TestDialog missing("no_such_wnd");
    EXPECT_EQ(missing.Open(&env.root), ZE_NOSECTION);
  }
  CResPackList* packs = g_pWndPackList;
  g_pWndPackList = nullptr;
  {
    TestDialog early;
    EXPECT_EQ(early.Open(&env.root), ZE_RESNOTREADY);
  }
  g_pWndPackList = packs;
  EXPECT_EQ(g_nOpenDialogs.load(), 0);
}

// Expected rects are left, top, right, bottom, while the section gives x y w h: "40 100 400 300"
// becomes 40, 100, 440, 400. A remembered wnd_rect beats the caller's rect, and only that
// remembered place sets IsPositioned. A user section without wnd_rect falls back to the section's
// rect.
TEST(DialogPattern, ARememberedPlaceWinsOverTheSectionsAndTheCallers) {
  struct Case {
    const char* user;
    bool callerRect;
    plat::Rect expected;
    bool positioned;
  } cases[] = {
      {"", false, plat::Rect{40, 100, 440, 400}, false},
      {"", true, plat::Rect{5, 6, 55, 66}, false},
      {"[test_wnd]\nwnd_rect=12 34 400 300\n", false, plat::Rect{12, 34, 412, 334}, true},
      {"[test_wnd]\nwnd_rect=12 34 400 300\n", true, plat::Rect{12, 34, 412, 334}, true},
      {"[test_wnd]\nother=1\n", false, plat::Rect{40, 100, 440, 400}, false},
  };
  for (const Case& c : cases) {
    DialogEnv env(kGui, c.user, Images());
    const plat::Rect caller{5, 6, 55, 66};
    TestDialog dlg;
    ASSERT_EQ(dlg.Open(&env.root, true, c.callerRect ? &caller : nullptr), Z_OK);
    EXPECT_EQ(dlg.m_rcWindow.left, c.expected.left) << c.user;
    EXPECT_EQ(dlg.m_rcWindow.top, c.expected.top) << c.user;
    EXPECT_EQ(dlg.m_rcWindow.right, c.expected.right) << c.user;
    EXPECT_EQ(dlg.m_rcWindow.bottom, c.expected.bottom) << c.user;
    EXPECT_EQ(dlg.IsPositioned(), c.positioned) << c.user;
    EXPECT_EQ(dlg.m_nZOrder, kDialogZOrder);
  }
}

TEST(DialogPattern, TheHeaderDragKeepsTheWindowInsideItsParent) {
  // The window is 400 × 300 at (40, 100), the header its top 30 rows; the
  // pen grabs the header at (50, 110) and moves by (dx, dy).
  struct Case {
    const char* section;
    int dx, dy;
    int left, top;
  } cases[] = {
      {"test_wnd", 10, 20, 50, 120},      // inside: moves as far as the pen
      {"test_wnd", -100, -200, 0, 0},     // past the top-left corner
      {"test_wnd", 300, 600, 80, 340},    // past the bottom-right: 480 - 400, 640 - 300
      {"sticky_wnd", 300, 600, 80, 610},  // sticky: only the header stays inside
      {"sticky_wnd", -100, -200, 0, 0},
  };
  for (const Case& c : cases) {
    DialogEnv env(kGui, "", Images());
    TestDialog dlg(c.section);
    ASSERT_EQ(dlg.Open(&env.root), Z_OK);
    // Four frames get past the input pause; the three-frame test shows that three are not enough.
    env.Draw(4);
    EXPECT_EQ(env.Down(50, 110), Z_OK);
    EXPECT_TRUE(dlg.IsDragging());
    env.Move(50 + c.dx, 110 + c.dy);
    env.Up(50 + c.dx, 110 + c.dy);
    EXPECT_FALSE(dlg.IsDragging());
    // Lifting the pen ends the drag and releases the capture.
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
    EXPECT_EQ(dlg.m_rcWindow.left, c.left) << c.section << " " << c.dx << "," << c.dy;
    EXPECT_EQ(dlg.m_rcWindow.top, c.top) << c.section << " " << c.dx << "," << c.dy;
    EXPECT_EQ(dlg.m_rcWindow.Width(), 400);
    EXPECT_EQ(dlg.m_rcWindow.Height(), 300);
    EXPECT_TRUE(dlg.IsPositioned());
  }
}

// The pen goes down at (60, 200), which is 100 rows into the window and so below its 30-row
// header.
TEST(DialogPattern, ATapOutsideTheHeaderIsTakenButDragsNothing) {
  DialogEnv env(kGui, "", Images());
  TestDialog dlg;
  ASSERT_EQ(dlg.Open(&env.root), Z_OK);
  env.Draw(4);
  EXPECT_EQ(env.Down(60, 200), Z_OK);
  env.Move(100, 300);
  env.Up(100, 300);
  EXPECT_EQ(dlg.m_rcWindow.left, 40);
  EXPECT_FALSE(dlg.IsPositioned());
}

// After three frames the press on the header starts no drag. After one more frame the same press
// does.
TEST(DialogPattern, TheTapThatOpenedADialogReachesNothingForThreeFrames) {
  DialogEnv env(kGui, "", Images());
  TestDialog dlg;
  ASSERT_EQ(dlg.Open(&env.root), Z_OK);
  env.Draw(3);
  env.Down(50, 110);
  EXPECT_FALSE(dlg.IsDragging());
  env.Up(50, 110);
  env.Draw(1);
  env.Down(50, 110);
  EXPECT_TRUE(dlg.IsDragging());
  env.Up(50, 110);
}

// The newest modal dialog is the modal one. A modeless dialog adds to g_nOpenDialogs but never
// becomes modal. Destroying the modal dialogs in reverse order brings back the one before each.
TEST(DialogPattern, DialogsCountAndStackTheirModality) {
  DialogEnv env(kGui, "", Images());
  auto first = std::make_unique<TestDialog>();
  ASSERT_EQ(first->Open(&env.root), Z_OK);
  auto second = std::make_unique<TestDialog>();
  ASSERT_EQ(second->Open(&env.root), Z_OK);
  auto modeless = std::make_unique<TestDialog>();
  ASSERT_EQ(modeless->Open(&env.root, false), Z_OK);
  EXPECT_EQ(g_nOpenDialogs.load(), 3);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), second.get());
  modeless.reset();
  EXPECT_EQ(CBaseWnd::GetModalWnd(), second.get());
  second.reset();
  EXPECT_EQ(CBaseWnd::GetModalWnd(), first.get());
  first.reset();
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  EXPECT_EQ(g_nOpenDialogs.load(), 0);
}

// The drag from (50, 110) to (70, 130) moves the window by 20, 20, from 40, 100 to 60, 120, and it
// is stored as x y w h. The store is checked after the inner block has destroyed the dialog.
TEST(DialogPattern, OnlyDialogsThatAskWriteTheirPlaceBackAndOnlyIntoAnExistingSection) {
  struct Case {
    bool writes;
    const char* user;
    bool drag;
    const char* expected;  // wnd_rect afterwards, null when absent
  } cases[] = {
      {true, "[test_wnd]\nx=1\n", true, "60 120 400 300"},
      {true, "[test_wnd]\nwnd_rect=12 34 400 300\n", false, "12 34 400 300"},  // placed, not moved
      {true, "[test_wnd]\nx=1\n", false, nullptr},                               // never positioned
      {true, "[other]\nx=1\n", true, nullptr},                                   // no section: no new one
      {false, "[test_wnd]\nx=1\n", true, nullptr},
  };
  for (const Case& c : cases) {
    DialogEnv env(kGui, c.user, Images());
    {
      TestDialog dlg;
      dlg.SetWritesPosition(c.writes);
      ASSERT_EQ(dlg.Open(&env.root), Z_OK);
      env.Draw(4);
      if (c.drag) {
        env.Down(50, 110);
        env.Move(70, 130);
        env.Up(70, 130);
      }
    }
    const CInoSection* user = UserStore().FindSection("test_wnd");
    const char* value = user ? user->FindValue("wnd_rect") : nullptr;
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr) << c.user;
    } else {
      ASSERT_NE(value, nullptr) << c.user;
      EXPECT_STREQ(value, c.expected);
    }
  }
}

// The dialog is made with new and never deleted by the test; CWndRef tells whether it is still
// alive after closing itself. The tap point is the dialog origin (40, 100) plus the button offset
// (300, 250) plus 5.
TEST(DialogPattern, ADialogClosingItselfFromItsButtonsNotificationGoesCleanly) {
  DialogEnv env(kGui, "", Images());
  auto* dlg = new TestDialog;
  ASSERT_EQ(dlg->Open(&env.root), Z_OK);
  dlg->m_pOwner = &env.root;
  const CWndRef ref(dlg);
  env.Draw(4);
  env.Tap(40 + 300 + 5, 100 + 250 + 5);
  EXPECT_FALSE(ref.IsAlive());
  ASSERT_EQ(env.Received(kWndMsgClick).size(), 1u);
  EXPECT_EQ(env.Received(kWndMsgClick)[0].a, kCloseButton);
  EXPECT_EQ(g_nOpenDialogs.load(), 0);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
}

// The frame is filled with 0xFFFF first. Afterwards the pixel at (5, 5), outside dim_wnd's 100–200
// square, must be changed but not 0x0000. The pixel at (150, 150) must be the background strip's
// colour.
TEST(DialogPattern, TheOvershadowDimsTheWholeScreenBehindTheDialog) {
  DialogEnv env(kGui, "", Images());
  TestDialog dlg("dim_wnd");
  ASSERT_EQ(dlg.Open(&env.root), Z_OK);
  plat::FillRect(env.frame, nullptr, 0xFFFF);
  env.Draw();
  const uint16_t outside = env.frame.GetPixel(5, 5);
  EXPECT_NE(outside, 0xFFFF);
  EXPECT_NE(outside, 0x0000);
  EXPECT_EQ(env.frame.GetPixel(150, 150), 0x001F);  // the background over it
}

}  // namespace
