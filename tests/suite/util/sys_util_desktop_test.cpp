// The window utilities on an X display of the test's own (Xvfb, no window
// manager): waiting for a window to be shown, placing windows in their
// parents, sending one to the back, and windows that are gone.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "platform/system/time.h"
#include "platform/system/window_registry.h"
#include "platform/x11/x11_desktop.h"
#include "suite/util/sys_util.h"
#include "support/x_session.h"

namespace {

// A display of the test's own with the test's connection to it and the
// desktop the utilities ask.
class WindowUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.ok()) << session_.why();
    display_.emplace("DISPLAY", session_.display().c_str());
    d_ = XOpenDisplay(session_.display().c_str());
    ASSERT_NE(d_, nullptr);
    desktop_ = plat::X11Desktop::Open();
    ASSERT_NE(desktop_, nullptr);
  }
  void TearDown() override {
    desktop_.reset();
    if (d_) XCloseDisplay(d_);
  }

  Window MakeWindow(Window parent, int x, int y, int width, int height, bool map = true) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(d_, 0);
    Window w = XCreateWindow(d_, parent, x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    if (map) XMapWindow(d_, w);
    XSync(d_, False);
    return w;
  }

  AnchorRect RectInParent(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d_, w, &a);
    return AnchorRect{a.x, a.y, a.x + a.width, a.y + a.height};
  }

  testutil::XSession session_;
  std::optional<testutil::EnvVar> display_;
  Display* d_ = nullptr;
  std::unique_ptr<plat::X11Desktop> desktop_;
};

std::string Show(const AnchorRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The helpers on a 100 x 20 control at (20, 30) in a 400 x 300 parent at
// (10, 10) on the screen; the list height is 150 in the small screen's
// units (300 on the suite's screen).
TEST_F(WindowUtilities, PlacementHelpersMoveAWindowInItsParent) {
  const Window parent = MakeWindow(DefaultRootWindow(d_), 10, 10, 400, 300);
  struct Case {
    const char* what;
    std::function<bool(plat::NativeWindow)> place;
    AnchorRect after;
  } cases[] = {
      {"anchored right at its width",
       [&](plat::NativeWindow w) { return AnchorControl(*desktop_, w, kAnchorRight | kAnchorKeepWidth, 5, 6, 10, 12); },
       {290, 30, 390, 50}},
      {"anchored to the bottom, its width stretched",
       [&](plat::NativeWindow w) {
         return AnchorControl(*desktop_, w, kAnchorLeft | kAnchorRight | kAnchorBottom | kAnchorKeepHeight, 5, 6, 10, 12);
       },
       {5, 268, 390, 288}},
      {"placed, its height kept",
       [&](plat::NativeWindow w) { return PlaceWindowKeepHeight(*desktop_, w, AnchorRect{7, 8, 207, 999}); },
       {7, 8, 207, 28}},
      {"placed at the list height",
       [&](plat::NativeWindow w) { return PlaceWindowListHeight(*desktop_, w, AnchorRect{1, 2, 101, 5}); },
       {1, 2, 101, 2 + ListHeight()}},
      {"given the list height where it is",
       [&](plat::NativeWindow w) { return SetListHeight(*desktop_, w); },
       {20, 30, 120, 30 + ListHeight()}},
      {"anchored as a list",
       [&](plat::NativeWindow w) { return AnchorListControl(*desktop_, w, kAnchorLeft | kAnchorTop, 5, 6, 0, 0); },
       {5, 6, 120, 6 + ListHeight()}},
  };
  EXPECT_EQ(ListHeight(), 300);
  for (const Case& c : cases) {
    const Window control = MakeWindow(parent, 20, 30, 100, 20);
    AnchorRect before;
    ASSERT_TRUE(GetWindowRectInParent(*desktop_, control, before)) << c.what;
    EXPECT_EQ(Show(before), "20,30,120,50") << c.what;
    EXPECT_TRUE(c.place(control)) << c.what;
    EXPECT_EQ(Show(RectInParent(control)), Show(c.after)) << c.what;
    XDestroyWindow(d_, control);
  }

  // An unchanged place is no move.
  const Window control = MakeWindow(parent, 5, 30, 100, 20);
  EXPECT_FALSE(AnchorControl(*desktop_, control, kAnchorLeft | kAnchorKeepWidth, 5, 6, 10, 12));

  // A rectangle on the screen in the control's own coordinates.
  AnchorRect onScreen{100, 100, 150, 120};
  ASSERT_TRUE(ScreenRectToClient(*desktop_, control, onScreen));
  EXPECT_EQ(Show(onScreen), Show(AnchorRect{100 - 15, 100 - 40, 150 - 15, 120 - 40}));

  // The root window has no parent.
  AnchorRect rect;
  EXPECT_FALSE(GetWindowRectInParent(*desktop_, DefaultRootWindow(d_), rect));

  // A window that is gone fails every helper, and the process goes on.
  XDestroyWindow(d_, control);
  XSync(d_, False);
  EXPECT_FALSE(GetWindowRectInParent(*desktop_, control, rect));
  EXPECT_FALSE(PlaceWindowKeepHeight(*desktop_, control, AnchorRect{0, 0, 10, 10}));
  EXPECT_FALSE(PlaceWindowListHeight(*desktop_, control, AnchorRect{0, 0, 10, 10}));
  EXPECT_FALSE(SetListHeight(*desktop_, control));
  EXPECT_FALSE(AnchorControl(*desktop_, control, kAnchorLeft, 0, 0, 0, 0));
  EXPECT_FALSE(ScreenRectToClient(*desktop_, control, rect));
  EXPECT_FALSE(SendWindowToBack(*desktop_, control));
}

TEST_F(WindowUtilities, AWindowSentToTheBackGoesBelowTheOthers) {
  const Window below = MakeWindow(DefaultRootWindow(d_), 0, 0, 300, 300);
  const Window above = MakeWindow(DefaultRootWindow(d_), 100, 100, 300, 300);
  auto windowAt = [&](int x, int y) {
    Window child = None;
    int cx = 0, cy = 0;
    XTranslateCoordinates(d_, DefaultRootWindow(d_), DefaultRootWindow(d_), x, y, &cx, &cy, &child);
    return child;
  };
  ASSERT_EQ(windowAt(200, 200), above);
  EXPECT_TRUE(SendWindowToBack(*desktop_, above));
  EXPECT_EQ(windowAt(200, 200), below);
  // Where it was alone it still is: not moved.
  EXPECT_EQ(windowAt(350, 350), above);
}

TEST_F(WindowUtilities, WaitForVisibleWindowWaitsUntilTheWindowIsShown) {
  testutil::TempHome home;
  auto registration = plat::WindowRegistration::Register(u"SysUtilTestClass", u"Shown later");
  ASSERT_NE(registration, nullptr);
  const Window w = MakeWindow(DefaultRootWindow(d_), 0, 0, 50, 50, false);
  const unsigned long pid = ::getpid();
  XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSync(d_, False);

  // Registered but not shown: the whole time-out, then nothing.
  uint32_t start = plat::TickCount();
  plat::WindowHandle found;
  plat::NativeWindow shown = 0;
  EXPECT_FALSE(WaitForVisibleWindow(*desktop_, u"SysUtilTestClass", u"Shown later", 300, &found, &shown));
  EXPECT_GE(plat::TickCount() - start, 300u);
  EXPECT_EQ(shown, 0u);

  // Shown: found at once, with the window the desktop shows.
  XMapWindow(d_, w);
  XSync(d_, False);
  EXPECT_TRUE(WaitForVisibleWindow(*desktop_, u"SysUtilTestClass", u"Shown later", 5000, &found, &shown));
  EXPECT_EQ(found.pid, plat::CurrentProcessId());
  EXPECT_EQ(shown, w);

  // Another title is another window, which never comes.
  EXPECT_FALSE(WaitForVisibleWindow(*desktop_, u"SysUtilTestClass", u"Another", 100));

  // Hidden again: not visible.
  XUnmapWindow(d_, w);
  XSync(d_, False);
  EXPECT_FALSE(WaitForVisibleWindow(*desktop_, u"SysUtilTestClass", u"Shown later", 100));
}

}  // namespace
