// The real island game as the screen saver on a desktop of its own (Xvfb with
// openbox), driven by XTest as a user's keyboard and mouse: its window covers
// the screen with the picture letter-boxed and the pointer hidden; a letter
// key or a moved pointer ends the first mode; in the second a moved pointer
// only shows itself and the to-game button gives the window back as a game.
// Another program's window taking the focus ends either mode; the game the
// to-game button gave back minimises and waits instead.
// (before the X headers, whose macros clash with its names)
#include "framework/core/ino_file.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/session/steady_ms.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "platform/x11/x11_desktop.h"
#include "saver_desktop.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

using saver_desktop::ClientOf;
using saver_desktop::Geometry;
using saver_desktop::GeometryOf;

constexpr int kScreenW = 1280, kScreenH = 720;
// The 480x640 picture scaled to the screen's height, centred.
constexpr double kScale = kScreenH / 640.0;
constexpr int kPictureW = static_cast<int>(480 * kScale), kPictureX = (kScreenW - kPictureW) / 2;

// What the screen shows: black bars left and right of the picture, and a
// picture that is mostly not black. `why` says what is not so.
bool LetterBoxed(Display* d, std::string& why) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
  if (!image) {
    why = "the screen cannot be read";
    return false;
  }
  long barPixels = 0, picturePixels = 0, litBar = 0, litPicture = 0;
  for (int y = 0; y < kScreenH; y += 2) {
    for (int x = 0; x < kScreenW; ++x) {
      const bool lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
      // (a pixel's width of rounding left either side)
      if (x < kPictureX - 1 || x > kPictureX + kPictureW) {
        ++barPixels;
        litBar += lit;
      } else if (x > kPictureX + 1 && x < kPictureX + kPictureW - 2) {
        ++picturePixels;
        litPicture += lit;
      }
    }
  }
  XDestroyImage(image);
  std::ostringstream s;
  s << litBar << " of " << barPixels << " bar pixels lit, " << litPicture << " of " << picturePixels
    << " picture pixels";
  why = s.str();
  return litBar == 0 && litPicture * 2 > picturePixels;
}

// Whether the pointer shows nothing where it is (every pixel of the
// cursor's image transparent).
bool PointerHidden(Display* d) {
  XFixesCursorImage* c = XFixesGetCursorImage(d);
  if (!c) return false;
  bool hidden = true;
  for (int i = 0; i < c->width * c->height; ++i)
    if ((c->pixels[i] >> 24) != 0) hidden = false;
  XFree(c);
  return hidden;
}

// The screen point of a point of the picture.
int ScreenX(int x) { return kPictureX + static_cast<int>(x * kScale); }
int ScreenY(int y) { return static_cast<int>(y * kScale); }

// Whether the second mode's to-game button (orange, bottom left of the
// picture) shows: the island is up, a tap there is the button's.
bool ToGameButtonShows(Display* d) {
  for (const auto& [x, y] : {std::pair{20, 612}, std::pair{100, 620}}) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), ScreenX(x), ScreenY(y), 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long rgb = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const int red = static_cast<int>((rgb >> 16) & 0xFF), blue = static_cast<int>(rgb & 0xFF);
    if (red < 150 || red - blue < 80) return false;
  }
  return true;
}

void MovePointer(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, 0, x, y, CurrentTime);
  XSync(d, False);
}

void TypeKey(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
}

void Click(Display* d, int x, int y) {
  MovePointer(d, x, y);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

// The first 32-bit item of the window's property `name` of `type`, or
// `none` when it has none.
long Property32(Display* d, Window w, const char* name, Atom type, long none) {
  Atom got;
  int format;
  unsigned long n = 0, rest;
  unsigned char* data = nullptr;
  long value = none;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &got, &format, &n, &rest, &data) ==
          Success &&
      data && n == 1 && format == 32)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

// The window the window manager made active (_NET_ACTIVE_WINDOW).
Window ActiveWindow(Display* d) {
  return static_cast<Window>(Property32(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW, None));
}

// Asks the window manager to make `w` the active window, as a taskbar or a
// program does (_NET_ACTIVE_WINDOW), and waits until it is: false when the
// window manager did not.
bool Activate(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // asked for by the user's side: the window manager never refuses it
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
  return testutil::WaitUntil(20000, [&] { return ActiveWindow(d) == w; });
}

// Another program's pop-up (a reminder, a chat message) in the top right
// corner, as notices come, away from the pointer the user left in the
// middle: a window the window manager manages, mapped and made the active
// window; it takes the focus. None when it did not become active.
Window PopUp(Display* d) {
  const Window w = testutil::MakeTopLevelWindow(d, kScreenW - 340, 20, 320, 180, true, 0);
  XStoreName(d, w, "Reminder");
  char name[] = "reminder", cls[] = "Reminder";
  XClassHint hint{name, cls};
  XSetClassHint(d, w, &hint);
  return Activate(d, w) ? w : None;
}

// Whether the window manager keeps the window minimised (ICCCM WM_STATE
// iconic).
bool Minimised(Display* d, Window w) {
  return Property32(d, w, "WM_STATE", XInternAtom(d, "WM_STATE", False), WithdrawnState) == IconicState;
}

// When the X server last had the user's input, on the steady clock (ms):
// the server tells the idle time, and the moment lies between the ends of
// the round trip that asked it. Nothing when the server cannot tell.
struct Moment {
  int64_t earliest = 0, latest = 0;
};
std::optional<Moment> LastInput(plat::X11Desktop& server) {
  const int64_t before = plat::SteadyMs();
  const int64_t idle = server.IdleMs();
  const int64_t after = plat::SteadyMs();
  if (idle < 0) return std::nullopt;
  return Moment{before - idle, after - idle};
}

// A desktop with a window manager, the suite home of the real programs on
// it, XTest for the user's input, and the island game started as the screen
// saver in `mode` (or with other arguments) with the pointer resting at the
// screen's centre.
class SaverScreen : public ::testing::Test {
 protected:
  void Start(uint32_t mode, const std::vector<std::string>& args = {"-ScreenSaver"}) {
    testutil::XSession::Options screen;
    screen.width = kScreenW;
    screen.height = kScreenH;
    screen.windowManager = true;
    x_ = std::make_unique<testutil::XSession>(screen);
    ASSERT_TRUE(x_->ok()) << x_->why();
    home_ = std::make_unique<saver_desktop::SaverHome>(*x_);
    home_->SetSaver(120, mode);
    d_ = XOpenDisplay(x_->display().c_str());
    ASSERT_TRUE(d_) << "cannot open " << x_->display();
    // A window that went between finding and asking is no failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d_, &event, &error, &major, &minor)) << "the X server has no XTest";
    ASSERT_TRUE(XFixesQueryExtension(d_, &event, &error)) << "the X server has no XFixes";
    MovePointer(d_, kScreenW / 2, kScreenH / 2);
    game_ = plat::ChildProcess::Start(plat::Utf16ToUtf8(ZEPH_MAIN_PROGRAM_U), args);
    ASSERT_TRUE(game_) << "the island game does not start";
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return ClientOf(d_, game_->pid()) != None; }))
        << "the game's window did not come";
  }

  void TearDown() override {
    if (game_ && !game_->TryWait(&code_)) {
      ::kill(game_->pid(), SIGTERM);
      game_->Wait();
    }
    if (d_) XCloseDisplay(d_);
    XSetErrorHandler(nullptr);
  }

  // Waits for the window to cover the whole screen, the picture to show
  // letter-boxed and the pointer to be hidden; the game must still run.
  void ExpectCoveringTheScreen() {
    Geometry g;
    EXPECT_TRUE(testutil::WaitUntil(20000, [&] {
      g = GeometryOf(d_, game_->pid());
      return g == Geometry{0, 0, kScreenW, kScreenH};
    })) << "the window lies at " << g.Text() << ", not over the screen";
    std::string why;
    EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return LetterBoxed(d_, why); })) << why;
    EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return PointerHidden(d_); })) << "the pointer shows";
    EXPECT_FALSE(game_->TryWait(&code_)) << "the screen saver ended by itself, code " << code_;
  }

  bool Ended() {
    return testutil::WaitUntil(20000, [&] { return game_->TryWait(&code_); });
  }

  // Waits until the user (who put the pointer in the middle before the
  // game started) has been away a while, longer than a window takes to
  // go; then when the X server last had the user's input.
  void UserAway(Moment& last) {
    server_ = plat::X11Desktop::Open();
    ASSERT_TRUE(server_);
    ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return server_->IdleMs() >= 2000; }));
    const std::optional<Moment> moment = LastInput(*server_);
    ASSERT_TRUE(moment);
    last = *moment;
  }
  // The X server has had no input since `last`: the window's going, which
  // the desktop's screen savers and the display's power saving learn of
  // through that idle time, was not the user's.
  void ExpectNoInputSince(const Moment& last) {
    const std::optional<Moment> now = LastInput(*server_);
    ASSERT_TRUE(now);
    // (a few ms for the server's clock, which may run a tick behind)
    EXPECT_LE(now->earliest, last.latest + 10)
        << "the X server took the window's going for input, " << now->earliest - last.latest
        << " ms after the user's last";
  }

  std::unique_ptr<testutil::XSession> x_;
  std::unique_ptr<saver_desktop::SaverHome> home_;
  Display* d_ = nullptr;
  std::unique_ptr<plat::ChildProcess> game_;
  uint32_t code_ = 0;
  std::unique_ptr<plat::X11Desktop> server_;
};

TEST_F(SaverScreen, TheFirstModeCoversTheScreenLetterBoxedWithoutThePointerAndALetterEndsIt) {
  ASSERT_NO_FATAL_FAILURE(Start(6));
  ExpectCoveringTheScreen();
  TypeKey(d_, XK_x);
  ASSERT_TRUE(Ended()) << "the letter key did not end the screen saver";
  EXPECT_EQ(code_, 0u);
}

TEST_F(SaverScreen, TheFirstModeEndsWhenThePointerMovesAway) {
  ASSERT_NO_FATAL_FAILURE(Start(6));
  ExpectCoveringTheScreen();
  MovePointer(d_, kScreenW / 2 + 40, kScreenH / 2 + 20);
  ASSERT_TRUE(Ended()) << "the pointer moved 40 pixels and the screen saver stayed";
  EXPECT_EQ(code_, 0u);
}

TEST_F(SaverScreen, TheSecondModeShowsAMovedPointerAndItsButtonGivesTheWindowBackForPlayWhichAPopUpMinimises) {
  ASSERT_NO_FATAL_FAILURE(Start(0x106));
  ExpectCoveringTheScreen();
  // The pointer moved: it shows, and the living island stays.
  MovePointer(d_, 200, 200);
  EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return !PointerHidden(d_); })) << "the moved pointer stays hidden";
  ASSERT_FALSE(game_->TryWait(&code_)) << "the pointer ended the second mode";

  // The to-game button (bottom left of the picture): a window of normal
  // play, with its pointer.
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return ToGameButtonShows(d_); })) << "no to-game button";
  Click(d_, ScreenX(60), ScreenY(612));
  Geometry g;
  EXPECT_TRUE(testutil::WaitUntil(20000, [&] {
    g = GeometryOf(d_, game_->pid());
    return g.w < kScreenW && g.h < kScreenH;
  })) << "the window still lies at " << g.Text();
  MovePointer(d_, g.x + g.w / 2, g.y + g.h / 2);
  EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return !PointerHidden(d_); })) << "no pointer over the game";
  ASSERT_FALSE(game_->TryWait(&code_)) << "the to-game button ended the game, code " << code_;

  // A game being played: a pop-up taking the focus minimises it, and it
  // waits there until the user brings it back.
  const Window game = ClientOf(d_, game_->pid());
  ASSERT_NE(PopUp(d_), None) << "the window manager did not make the pop-up active";
  EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return Minimised(d_, game); })) << "the played game stays shown";
  ASSERT_FALSE(game_->TryWait(&code_)) << "the pop-up ended the played game, code " << code_;
  ASSERT_TRUE(Activate(d_, game)) << "the minimised game does not come back";
  EXPECT_FALSE(Minimised(d_, game));
  ASSERT_FALSE(game_->TryWait(&code_)) << "the played game ended on its way back, code " << code_;
  ::kill(game_->pid(), SIGTERM);
  EXPECT_EQ(game_->Wait(), 0u);
}

// A window popping up over the screen saver (a reminder, a chat message)
// takes the focus: the saver ends at once, through its exit as at a key
// (status 0; the second mode writes its island there), in either mode. At
// once is told by what happens on the screen, not by the clock (on a
// machine at rest it takes 0.1 to 0.35 s; a busy one makes the exit itself
// take seconds): the saver never hides behind the pop-up on its way out
// (it would minimise itself and wait, as a played game does), and it ends
// while the pop-up keeps the focus, with nothing giving it back.
// The user did nothing: for the X server, which tells the desktop's screen
// savers and the display's power saving the user's idle time, the saver's
// end is no input, so the saver's service starts it again only after the
// user has been back.
class SaverPopUp : public SaverScreen, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SaverPopUp, AWindowTakingTheFocusEndsTheSaverAtOnceAndNotAsInput) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  ExpectCoveringTheScreen();
  Moment lastInput;
  ASSERT_NO_FATAL_FAILURE(UserAway(lastInput));
  const Window saver = ClientOf(d_, game_->pid());
  ASSERT_NE(saver, None);
  const Window popUp = PopUp(d_);
  ASSERT_NE(popUp, None) << "the window manager did not make the pop-up active";
  bool hid = false, focusLeft = false;
  const std::optional<uint32_t> ms = testutil::TimeUntil(20000, [&] {
    if (game_->TryWait(&code_)) return true;
    hid = hid || Minimised(d_, saver);
    focusLeft = focusLeft || ActiveWindow(d_) != popUp;
    return false;
  });
  ASSERT_TRUE(ms.has_value()) << "the screen saver stays behind the pop-up";
  EXPECT_FALSE(hid) << "the screen saver minimised itself before it ended, " << *ms << " ms after the pop-up";
  EXPECT_FALSE(focusLeft) << "the screen saver ended only once the pop-up had lost the focus, " << *ms
                          << " ms after it came";
  EXPECT_EQ(code_, 0u);
  ExpectNoInputSince(lastInput);
  if (GetParam() & 0x100) {
    CInoFile saved;
    saved.SetScramble(1);
    ASSERT_GE(saved.LoadFile(plat::Utf8ToUtf16(home_->path() + "/zephyrholms/Settings.ino").c_str()), 0);
    const CInoSection* world = saved.FindSection("world_save");
    EXPECT_TRUE(world && world->GetInt("item_count", 0) > 0) << "the island was not written at the end";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SaverPopUp, ::testing::Values(6u, 0x106u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param & 0x100 ? "Second" : "First");
                         });

// A game played full screen (the user's choice) that a pop-up minimises
// waits in the taskbar; its going out of sight is no input either.
TEST_F(SaverScreen, AGamePlayedFullScreenThatAPopUpMinimisesCountsNoInput) {
  ASSERT_NO_FATAL_FAILURE(Start(6, {"--fullscreen"}));
  Geometry g;
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] {
    g = GeometryOf(d_, game_->pid());
    return g == Geometry{0, 0, kScreenW, kScreenH};
  })) << "the game lies at " << g.Text() << ", not over the screen";
  const Window game = ClientOf(d_, game_->pid());
  Moment lastInput;
  ASSERT_NO_FATAL_FAILURE(UserAway(lastInput));
  ASSERT_NE(PopUp(d_), None) << "the window manager did not make the pop-up active";
  EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return Minimised(d_, game); })) << "the played game stays shown";
  ASSERT_FALSE(game_->TryWait(&code_)) << "the pop-up ended the played game, code " << code_;
  ExpectNoInputSince(lastInput);
  ::kill(game_->pid(), SIGTERM);
  EXPECT_EQ(game_->Wait(), 0u);
}

}  // namespace
