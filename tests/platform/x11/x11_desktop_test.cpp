// Whose window lies at the centre, as the X11 desktop tells it on an X
// display of the test's own (Xvfb with openbox): the X server's answer for
// a local client, whether the window names its process (_NET_WM_PID, which
// many programs never set) or names another; nobody's for a remote client,
// whose window still counts as full screen; and the window's own word only
// on a server without the X-Resource extension.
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

// The top-level window that holds `w` (its frame under a window manager).
Window TopLevelOf(Display* d, Window w) {
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
}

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
    if (!testutil::WaitUntil(10000, [&] { return AtCentre(d_) == TopLevelOf(conn, w); })) {
      ADD_FAILURE() << "the window did not come to the centre: " << std::hex << AtCentre(d_) << " there, "
                    << TopLevelOf(conn, w) << " holds it";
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

}  // namespace
