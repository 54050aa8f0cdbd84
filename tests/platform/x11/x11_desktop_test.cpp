// Whose window lies at the centre, as the X11 desktop tells it on an X
// display of the test's own (Xvfb with openbox): the X server's answer for
// a local client, whether the window names its process (_NET_WM_PID, which
// many programs never set) or names another; nobody's for a remote client,
// whose window still counts as full screen; and the window's own word only
// on a server without the X-Resource extension. Whether it is a program's
// full-screen window: under a window manager the state the manager keeps,
// never a window that merely fills the screen; the rectangle only where no
// manager that keeps that state runs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/x11/x11_desktop.h"
#include "support/wait.h"
#include "support/x_session.h"
#include "support/x_window.h"

namespace {

constexpr int kScreenW = 800, kScreenH = 600;

// The top-level window under the screen's centre.
Window AtCentre(Display* d) {
  Window child = None;
  int x = 0, y = 0;
  XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), kScreenW / 2, kScreenH / 2, &x, &y, &child);
  return child;
}

// An X display of the test's own (with further Xvfb arguments), the test's
// connection to it and the desktop asked.
class X11DesktopTest : public ::testing::Test {
 protected:
  void Open(bool windowManager, std::vector<std::string> serverArgs) {
    testutil::XSession::Options options;
    options.width = kScreenW;
    options.height = kScreenH;
    options.windowManager = windowManager;
    options.serverArgs = std::move(serverArgs);
    session_ = std::make_unique<testutil::XSession>(options);
    ASSERT_TRUE(session_->ok()) << session_->why();
    env_.emplace("DISPLAY", session_->display().c_str());
    d_ = XOpenDisplay(session_->display().c_str());
    ASSERT_NE(d_, nullptr);
    desktop_ = plat::X11Desktop::Open();
    ASSERT_NE(desktop_, nullptr);
  }
  void TearDown() override {
    desktop_.reset();
    if (remote_) XCloseDisplay(remote_);
    if (d_) XCloseDisplay(d_);
  }

  // What the desktop says of the window at the centre once `w` (of
  // `conn`) lies there; nothing found when it does not come.
  plat::CentreWindow CentreOnce(Display* conn, Window w) {
    if (!testutil::WaitUntil(10000, [&] { return AtCentre(d_) == testutil::TopLevelOf(conn, w); })) {
      ADD_FAILURE() << "the window did not come to the centre: " << std::hex << AtCentre(d_) << " there, "
                    << testutil::TopLevelOf(conn, w) << " holds it";
      return {};
    }
    return desktop_->WindowAtCentre();
  }

  std::unique_ptr<testutil::XSession> session_;
  std::optional<testutil::EnvVar> env_;
  Display* d_ = nullptr;
  Display* remote_ = nullptr;
  std::unique_ptr<plat::X11Desktop> desktop_;
};

// The window that a local client made is that client's process's, under
// the window manager's frame too, whatever the window itself says.
TEST_F(X11DesktopTest, TheProcessOfALocalWindowIsTheXServersAnswer) {
  ASSERT_NO_FATAL_FAILURE(Open(true, {}));
  const uint32_t self = plat::CurrentProcessId();
  struct Case {
    const char* what;
    bool managed;
    unsigned long namedPid;
  };
  const Case cases[] = {
      {"a managed window that names no process (an Xt program)", true, 0},
      {"a managed window that names another process", true, 1},
      {"an override-redirect window that names no process", false, 0},
  };
  for (const Case& c : cases) {
    const Window w = testutil::MakeTopLevelWindow(d_, 200, 150, 400, 300, c.managed, c.namedPid);
    const plat::CentreWindow centre = CentreOnce(d_, w);
    EXPECT_TRUE(centre.found) << c.what;
    EXPECT_EQ(centre.pid, self) << c.what;
    // The utilities find it as the process's shown window: the program's
    // own window, not the frame.
    EXPECT_EQ(desktop_->ShownWindowOfProcess(self), w) << c.what;
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
}

// A client that connects through TCP has no process the server can tell:
// its window is nobody's, though it names this process, and covering the
// screen it is a full-screen window all the same.
TEST_F(X11DesktopTest, ARemoteClientsWindowIsNobodysAndCountsAsFullScreen) {
  ASSERT_NO_FATAL_FAILURE(Open(true, {"-listen", "tcp"}));
  remote_ = XOpenDisplay(("127.0.0.1" + session_->display()).c_str());
  ASSERT_NE(remote_, nullptr) << "no TCP connection to " << session_->display();
  const Window w = testutil::MakeTopLevelWindow(remote_, 0, 0, kScreenW, kScreenH, false, plat::CurrentProcessId());
  const plat::CentreWindow centre = CentreOnce(remote_, w);
  EXPECT_TRUE(centre.found);
  EXPECT_EQ(centre.pid, 0u);
  EXPECT_TRUE(centre.FullScreen());
}

// Without X-Resource the window's _NET_WM_PID is all there is.
TEST_F(X11DesktopTest, WithoutXResourceTheWindowsOwnWordIsTaken) {
  ASSERT_NO_FATAL_FAILURE(Open(true, {"-extension", "X-Resource"}));
  const uint32_t self = plat::CurrentProcessId();
  for (const unsigned long named : {0ul, static_cast<unsigned long>(self)}) {
    const Window w = testutil::MakeTopLevelWindow(d_, 200, 150, 400, 300, true, named);
    EXPECT_EQ(CentreOnce(d_, w).pid, named) << "named " << named;
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
}

// Under a window manager a window is a program's full-screen window only
// while the manager holds it full screen: a maximised window, the desktop's
// icon window or a panel fills the screen as well. A window the manager
// does not manage is judged by its rectangle.
TEST_F(X11DesktopTest, UnderAWindowManagerOnlyTheFullScreenStateCounts) {
  ASSERT_NO_FATAL_FAILURE(Open(true, {}));
  struct Case {
    const char* what;
    bool managed;
    testutil::WindowWishes wishes;
    int x, y, width, height;
    bool fillsScreen, fullScreen, desktopOrPanel;
  };
  const Case cases[] = {
      {"a window that asked for the full screen", true, {nullptr, {"FULLSCREEN"}}, 200, 150, 400, 300, true, true,
       false},
      {"a maximised window", true, {nullptr, {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}}, 200, 150, 400, 300, true, false,
       false},
      {"the desktop's icon window", true, {"DESKTOP", {}}, 0, 0, kScreenW, kScreenH, true, false, true},
      {"a panel over the screen", true, {"DOCK", {}}, 0, 0, kScreenW, kScreenH, true, false, true},
      {"an override-redirect window over the screen", false, {}, 0, 0, kScreenW, kScreenH, true, true, false},
      {"a smaller override-redirect window", false, {}, 100, 100, 600, 400, false, false, false},
      {"an override-redirect desktop window", false, {"DESKTOP", {}}, 0, 0, kScreenW, kScreenH, true, false, true},
  };
  for (const Case& c : cases) {
    const Window w = testutil::MakeTopLevelWindow(d_, c.x, c.y, c.width, c.height, c.managed, 0, c.wishes);
    // The manager has taken it in and placed it: what fills the screen does
    // so (a maximised window's frame may cover the screen before the
    // manager has marked the window as its own).
    if (c.managed) {
      EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::ManagerMarked(d_, w); }))
          << c.what << " is not taken in by the manager";
    }
    if (c.fillsScreen) {
      EXPECT_TRUE(testutil::WaitUntil(10000, [&] { return testutil::TopLevelCovers(d_, w, 0, 0, kScreenW, kScreenH); }))
          << c.what << " does not fill the screen";
    }
    const plat::CentreWindow centre = CentreOnce(d_, w);
    EXPECT_TRUE(centre.found) << c.what;
    EXPECT_EQ(centre.managed, c.managed) << c.what;
    EXPECT_EQ(centre.desktopOrPanel, c.desktopOrPanel) << c.what;
    EXPECT_EQ(centre.FullScreen(), c.fullScreen) << c.what;
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
}

// Without a window manager that keeps the full-screen state, a window that
// covers the screen is a full-screen one: also where a manager that has
// ended left its marks (its check window, WM_STATE) behind, or where the
// one that runs does not keep that state. A stand-in manager shows the
// marks that tell one that runs.
TEST_F(X11DesktopTest, WithoutAManagerThatKeepsTheFullScreenStateTheRectangleTells) {
  ASSERT_NO_FATAL_FAILURE(Open(false, {}));
  const Window root = DefaultRootWindow(d_);
  const Atom check = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom supported = XInternAtom(d_, "_NET_SUPPORTED", False);
  const Atom wmState = XInternAtom(d_, "WM_STATE", False);
  const Atom fullScreen = XInternAtom(d_, "_NET_WM_STATE_FULLSCREEN", False);
  const Atom maximised = XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  enum class Manager { kNone, kEnded, kKeepsState, kWithoutState };
  struct Case {
    const char* what;
    Manager manager;
    bool stateFullScreen;
    bool fullScreen;
  };
  const Case cases[] = {
      {"no manager ever ran", Manager::kNone, false, true},
      {"a manager that has ended", Manager::kEnded, false, true},
      {"a manager that does not keep the state", Manager::kWithoutState, false, true},
      {"a manager that keeps the state, the window not full screen", Manager::kKeepsState, false, false},
      {"a manager that keeps the state, the window full screen", Manager::kKeepsState, true, true},
  };
  for (const Case& c : cases) {
    XDeleteProperty(d_, root, check);
    XDeleteProperty(d_, root, supported);
    if (c.manager != Manager::kNone) {
      const Window checkWindow = XCreateSimpleWindow(d_, root, -10, -10, 1, 1, 0, 0, 0);
      const Window named[] = {checkWindow};
      for (Window on : {root, checkWindow})
        XChangeProperty(d_, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(named),
                        1);
      const Atom kept[] = {maximised, fullScreen};
      XChangeProperty(d_, root, supported, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(kept),
                      c.manager == Manager::kWithoutState ? 1 : 2);
      if (c.manager == Manager::kEnded) XDestroyWindow(d_, checkWindow);
    }
    // A window at the screen's size, marked as a manager marks the windows
    // it manages.
    const Window w = testutil::MakeTopLevelWindow(d_, 0, 0, kScreenW, kScreenH, true, 0,
                                                  {nullptr, c.stateFullScreen ? std::vector<std::string>{"FULLSCREEN"}
                                                                              : std::vector<std::string>{}});
    if (c.manager != Manager::kNone) {
      const unsigned long normal[] = {1, None};
      XChangeProperty(d_, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal), 2);
    }
    XSync(d_, False);
    const plat::CentreWindow centre = CentreOnce(d_, w);
    EXPECT_TRUE(centre.found) << c.what;
    EXPECT_EQ(centre.managed, c.manager == Manager::kKeepsState) << c.what;
    EXPECT_EQ(centre.FullScreen(), c.fullScreen) << c.what;
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
}

}  // namespace
