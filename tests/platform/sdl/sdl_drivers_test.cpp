// The SDL drivers on SDL's dummy (or offscreen) video driver: the keyboard
// and mouse as the device's keys and stylus, the picture's logical size,
// and how the drivers are chosen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/drivers.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_window.h"
#include "platform/system/idle.h"
#include "platform/system/messages.h"
#include "platform/system/temp_home.h"
#include "support/wait.h"

namespace plat {
namespace {

TEST(SdlKeys, KeyboardAsTheDeviceKeys) {
  struct {
    SDL_Keycode key;
    uint32_t vk;
  } const cases[] = {
      {SDLK_UP, kVkUp},         {SDLK_DOWN, kVkDown},       {SDLK_LEFT, kVkLeft},
      {SDLK_RIGHT, kVkRight},   {SDLK_RETURN, kVkStart},    {SDLK_KP_ENTER, kVkStart},
      {SDLK_F1, kVkKeyA},       {SDLK_F2, kVkKeyB},         {SDLK_F3, kVkKeyC},
      {SDLK_F4, kVkApp4},       {SDLK_BACKSPACE, kVkBack},  {SDLK_TAB, kVkTab},
      {SDLK_DELETE, kVkDelete}, {SDLK_INSERT, kVkInsert},   {SDLK_a, 0},
      {SDLK_z, 0},              {SDLK_SPACE, 0},            {SDLK_ESCAPE, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceKeyForSdl(c.key), c.vk) << SDL_GetKeyName(c.key);
}

// Environment variables set for one test, restored afterwards.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        ::unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};

// The SDL drivers, opened by name on a video driver that needs no screen.
class SdlDriversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriverOptions o;
    o.video = "sdl";
    for (const char* driver : {"dummy", "offscreen"}) {
      EnvGuard env;
      env.Set("SDL_VIDEODRIVER", driver);
      d_ = OpenDrivers(o);
      if (d_) break;
    }
    ASSERT_TRUE(d_) << "no SDL video driver without a screen: " << d_.error;
    ASSERT_EQ(d_.name, "sdl");
    window_ = static_cast<SdlMainWindow*>(d_.window.get());
  }

  void Open(bool doubleTaps) {
    ASSERT_EQ(d_.window->Create(u"Cls", u"Title \u00e9", doubleTaps), Z_OK);
    d_.window->Show();  // as the application does; mapped once the renderer exists
    ASSERT_EQ(d_.display->Open(0x8020, 480, 640), Z_OK);
    Drain();
  }

  void Drain() {
    Message m;
    while (d_.window->PollMessage(m)) {
    }
  }

  // What the window queued; the pointer's place (desktop input at every
  // move) only when asked for.
  std::vector<Message> Take(bool withPointer = false) {
    std::vector<Message> got;
    Message m;
    while (d_.window->PollMessage(m))
      if (withPointer || m.id != kMsgDesktopInput || m.wParam != kDesktopPointer) got.push_back(m);
    return got;
  }

  void Resize(int w, int h) {
    SDL_SetWindowSize(window_->Handle(), w, h);
    int gw = 0, gh = 0;
    SDL_GetWindowSize(window_->Handle(), &gw, &gh);
    ASSERT_EQ(gw, w) << "the video driver does not resize windows";
    ASSERT_EQ(gh, h) << "the video driver does not resize windows";
    Drain();
  }

  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  SDL_Event Button(Uint32 type, int x, int y, Uint8 clicks = 1) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window_->Handle());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
  }

  SDL_Event Motion(int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window_->Handle());
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }

  SDL_Event Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window_->Handle());
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    return e;
  }

  DriverSet d_;
  SdlMainWindow* window_ = nullptr;
};

TEST_F(SdlDriversTest, StylusPointsMapThroughTheLogicalSize) {
  Open(false);
  // Twice as wide as the picture: it is centred, 240 pixels of bar each side.
  Resize(960, 640);
  Push(Button(SDL_MOUSEBUTTONDOWN, 100, 20));  // on the bar: no pen (desktop input)
  Push(Motion(110, 30));                       // no pen down, on the bar: no hover
  Push(Button(SDL_MOUSEBUTTONUP, 100, 20));
  Push(Button(SDL_MOUSEBUTTONDOWN, 250, 20));
  Push(Motion(900, 30));  // dragged off the picture: clamped
  Push(Button(SDL_MOUSEBUTTONUP, 900, 30));
  auto got = Take();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].id, kMsgDesktopInput);
  EXPECT_EQ(got[0].wParam, kDesktopButton);
  EXPECT_EQ(got[1].id, kMsgPenDown);
  EXPECT_EQ(got[1].wParam, static_cast<intptr_t>(kMkLeftButton));
  EXPECT_EQ(got[1].lParam, PackPoint(10, 20));
  EXPECT_EQ(got[2].id, kMsgPenMove);
  EXPECT_EQ(got[2].lParam, PackPoint(479, 30));
  EXPECT_EQ(got[3].id, kMsgPenUp);
  EXPECT_EQ(got[3].lParam, PackPoint(479, 30));

  // Twice the size: points halve.
  Resize(960, 1280);
  Push(Button(SDL_MOUSEBUTTONDOWN, 21, 41));
  Push(Button(SDL_MOUSEBUTTONUP, 958, 1278));
  got = Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].lParam, PackPoint(10, 20));
  EXPECT_EQ(got[1].lParam, PackPoint(479, 639));

  // A mouse moving with no button held over the picture hovers (a move
  // without kMkLeftButton); a touch screen's pointer never does.
  Push(Motion(100, 200));
  SDL_Event touch = Motion(300, 300);
  touch.motion.which = SDL_TOUCH_MOUSEID;
  Push(touch);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, kMsgPenMove);
  EXPECT_EQ(got[0].wParam, 0);
  EXPECT_EQ(got[0].lParam, PackPoint(50, 100));
}

TEST_F(SdlDriversTest, WhatTheDeviceLacksComesAsDesktopInput) {
  Open(false);
  Resize(960, 640);  // 240 pixels of bar each side
  SDL_Event right = Button(SDL_MOUSEBUTTONDOWN, 500, 300);
  right.button.button = SDL_BUTTON_RIGHT;
  SDL_Event middle = right;
  middle.button.button = SDL_BUTTON_MIDDLE;
  SDL_Event rightUp = right;
  rightUp.type = SDL_MOUSEBUTTONUP;
  rightUp.button.state = SDL_RELEASED;
  SDL_Event touch = Motion(300, 300);
  touch.motion.which = SDL_TOUCH_MOUSEID;
  for (const SDL_Event& e :
       {Key(SDL_KEYDOWN, SDLK_a), Key(SDL_KEYUP, SDLK_a), Key(SDL_KEYDOWN, SDLK_SPACE),
        Key(SDL_KEYDOWN, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_LSHIFT, true), Key(SDL_KEYDOWN, SDLK_RCTRL),
        right, rightUp, middle, Button(SDL_MOUSEBUTTONDOWN, 100, 20), Button(SDL_MOUSEBUTTONUP, 100, 20),
        Motion(110, 30), Motion(500, 300), touch})
    Push(e);
  const std::vector<Message> want = {
      {kMsgDesktopInput, kDesktopKey, 0},     // a; its key-up says nothing
      {kMsgDesktopInput, kDesktopKey, 0},     // space
      {kMsgDesktopInput, kDesktopKey, 0},     // shift, not its auto-repeat
      {kMsgDesktopInput, kDesktopKey, 0},     // ctrl
      {kMsgDesktopInput, kDesktopButton, 0},  // right; its release says nothing
      {kMsgDesktopInput, kDesktopButton, 0},  // middle
      {kMsgDesktopInput, kDesktopButton, 0},  // the left one on a bar
      {kMsgDesktopInput, kDesktopPointer, -1},  // on the bar: only where the pointer is
      {kMsgDesktopInput, kDesktopPointer, -1},  // over the picture: a hover too
      {kMsgPenMove, 0, PackPoint(260, 300)},    // (a touch never moves the pointer)
  };
  const auto got = Take(true);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
    if (want[i].lParam != -1) {
      EXPECT_EQ(got[i].lParam, want[i].lParam) << i;
    }
  }
}

TEST_F(SdlDriversTest, AScreenSaversWindowCoversTheScreenWithoutThePointer) {
  // Asked before the window exists, the window is made covering the screen;
  // the user's full-screen choice (off here) does not take it back.
  d_.window->SetCoverScreen(true);
  Open(false);
  const Uint32 fullScreen = SDL_WINDOW_FULLSCREEN_DESKTOP;
  EXPECT_EQ(SDL_GetWindowFlags(window_->Handle()) & fullScreen, fullScreen);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  d_.window->SetFullScreen(false);
  EXPECT_EQ(SDL_GetWindowFlags(window_->Handle()) & fullScreen, fullScreen);
  d_.window->ShowPointer(true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  // Given back: a window again, with the pointer.
  d_.window->ShowPointer(false);
  d_.window->SetCoverScreen(false);
  EXPECT_EQ(SDL_GetWindowFlags(window_->Handle()) & fullScreen, 0u);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(SdlDriversTest, DoubleClickOnlyWithDoubleTaps) {
  Open(true);
  Push(Button(SDL_MOUSEBUTTONDOWN, 5, 5, 1));
  Push(Button(SDL_MOUSEBUTTONUP, 5, 5, 1));
  Push(Button(SDL_MOUSEBUTTONDOWN, 5, 5, 2));
  Push(Button(SDL_MOUSEBUTTONUP, 5, 5, 2));
  auto got = Take();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].id, kMsgPenDown);
  EXPECT_EQ(got[1].id, kMsgPenUp);
  EXPECT_EQ(got[2].id, kMsgPenDoubleClick);
  EXPECT_EQ(got[3].id, kMsgPenUp);

  d_.display->Close();
  d_.window->Destroy();
  Open(false);
  Push(Button(SDL_MOUSEBUTTONDOWN, 5, 5, 2));
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, kMsgPenDown);
}

// The window is mapped only once the display's renderer is made (a renderer
// may replace the X window: one mapped before would vanish for a moment).
TEST_F(SdlDriversTest, TheWindowShowsOnlyOnceTheRendererIsMade) {
  ASSERT_EQ(d_.window->Create(u"Cls", u"Title", false), Z_OK);
  d_.window->Show();
  EXPECT_TRUE(SDL_GetWindowFlags(window_->Handle()) & SDL_WINDOW_HIDDEN);
  ASSERT_EQ(d_.display->Open(0x8020, 480, 640), Z_OK);
  EXPECT_FALSE(SDL_GetWindowFlags(window_->Handle()) & SDL_WINDOW_HIDDEN);
}

TEST_F(SdlDriversTest, KeysTextCloseAndFocus) {
  Open(false);
  Push(Key(SDL_KEYDOWN, SDLK_RETURN));
  Push(Key(SDL_KEYDOWN, SDLK_RETURN, true));
  Push(Key(SDL_KEYUP, SDLK_RETURN));
  Push(Key(SDL_KEYDOWN, SDLK_a));  // no device key: desktop input, and its text
  SDL_Event text;
  SDL_zero(text);
  text.type = SDL_TEXTINPUT;
  text.text.windowID = SDL_GetWindowID(window_->Handle());
  SDL_strlcpy(text.text.text, "a\xc3\xa9\xf0\x9f\x98\x80", sizeof text.text.text);
  Push(text);
  Push(Key(SDL_KEYDOWN, SDLK_F2));
  Push(Key(SDL_KEYDOWN, SDLK_ESCAPE));
  SDL_Event focus;
  SDL_zero(focus);
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = SDL_GetWindowID(window_->Handle());
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(focus);
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(focus);
  SDL_Event wheel;
  SDL_zero(wheel);
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = SDL_GetWindowID(window_->Handle());
  wheel.wheel.y = -2;
  Push(wheel);

  const std::vector<Message> want = {
      {kMsgKeyDown, 0x0D, 0x00000001},
      {kMsgChar, 13, 1},
      {kMsgKeyDown, 0x0D, 0x40000001},
      {kMsgChar, 13, 0x40000001},  // the character of an auto-repeat says so too
      {kMsgKeyUp, 0x0D, static_cast<intptr_t>(0xC0000001u)},
      {kMsgDesktopInput, kDesktopKey, 0},  // a key the device lacks says so, then types
      {kMsgChar, 'a', 1},
      {kMsgChar, 0xE9, 1},
      {kMsgChar, 0xD83D, 1},
      {kMsgChar, 0xDE00, 1},
      {kMsgKeyDown, 0xC2, 1},
      {kMsgKeyDown, kVkEscape, 1},  // the program decides what Escape closes
      {kMsgActivate, 0, 0},
      {kMsgActivate, 1, 0},
      {kMsgWheel, static_cast<intptr_t>(0xFF100000u), 0},
  };
  const auto got = Take();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].wParam, want[i].wParam) << i;
    EXPECT_EQ(got[i].lParam, want[i].lParam) << i;
  }
  EXPECT_TRUE(d_.window->IsActive());
}

TEST_F(SdlDriversTest, PostFromAnotherThreadWakesTheWait) {
  Open(false);
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    d_.window->PostMessage(Message{kMsgSuspendApp, 0, 0});
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(d_.window->WaitMessage(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  poster.join();
  Message m;
  ASSERT_TRUE(d_.window->PollMessage(m));
  EXPECT_EQ(m.id, kMsgSuspendApp);
}

// A key that ends the window's wait (a program idle until the user types)
// is the user's input as much as one taken between waits: the screen
// saver, on a display that does not tell the idle time itself, learns of
// it through the stamp.
TEST_F(SdlDriversTest, AKeyThatEndsTheWaitIsStampedAsTheUsersInput) {
  testutil::TempHome home;
  Open(false);
  plat::InputStampSource stamp;
  ASSERT_LT(stamp.IdleMs(), 0) << "a fresh home has a stamp";
  SDL_Event key = Key(SDL_KEYDOWN, SDLK_a);
  // (The stamp is renewed at most every 250 ms: typed again until it comes.)
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] {
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      SDL_PushEvent(&key);
    });
    const bool woken = d_.window->WaitMessage(10000);
    typist.join();
    Drain();
    return woken && stamp.IdleMs() >= 0;
  })) << "a key that ended the wait left no stamp";
}

// The colour the window shows at a point, as 0xRRGGBB (the software
// renderer draws into the window's own surface).
uint32_t Shown(SDL_Window* w, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(w);
  if (!s || x >= s->w || y >= s->h) return 0xDEAD;
  const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch +
                     x * s->format->BytesPerPixel;
  Uint32 px = 0;
  std::memcpy(&px, p, s->format->BytesPerPixel);
  Uint8 r, g, b;
  SDL_GetRGB(px, s->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

TEST_F(SdlDriversTest, ShowsTheBufferTurnedForEachOrientation) {
  Open(false);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_->Handle(), &ww, &wh);
  ASSERT_EQ(ww, 480);
  ASSERT_EQ(wh, 640);
  // Red left half, blue right half of the back buffer: where the red half
  // lands on the screen tells the turn.
  struct {
    uint32_t mode;
    int redX, redY, blueX, blueY;
  } const cases[] = {
      {kOrientPortrait, 100, 320, 380, 320},
      {kOrientClockwise, 240, 100, 240, 540},
      {kOrientUpsideDown, 380, 320, 100, 320},
      {kOrientAnticlockwise, 240, 540, 240, 100},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(d_.display->SetMode(c.mode), Z_OK);
    Surface* b = d_.display->BackBuffer();
    ASSERT_NE(b, nullptr);
    b->Fill(To565(0x0000FF));
    Rect left = Rect::XYWH(0, 0, b->Width() / 2, b->Height());
    b->Fill(To565(0xFF0000), &left);
    ASSERT_EQ(d_.display->Flip(), Z_OK) << c.mode;
    EXPECT_EQ(Shown(window_->Handle(), c.redX, c.redY), 0xFF0000u) << c.mode;
    EXPECT_EQ(Shown(window_->Handle(), c.blueX, c.blueY), 0x0000FFu) << c.mode;
  }
  // Suspended, flips show nothing new; resuming shows the buffer again.
  ASSERT_EQ(d_.display->SetMode(kOrientPortrait), Z_OK);
  d_.display->BackBuffer()->Fill(To565(0xFF00FF));
  ASSERT_EQ(d_.display->Suspend(), Z_OK);
  EXPECT_EQ(d_.display->Flip(), Z_OK);
  EXPECT_NE(Shown(window_->Handle(), 10, 10), 0xFF00FFu);
  ASSERT_EQ(d_.display->Resume(), Z_OK);
  EXPECT_EQ(Shown(window_->Handle(), 10, 10), 0xFF00FFu);
  EXPECT_EQ(d_.display->Capabilities(), 0u);
}

TEST(OpenDrivers, ChoosesNullWhenAskedOrWithoutAScreen) {
  {
    DriverOptions o;
    o.video = "NULL";
    DriverSet d = OpenDrivers(o);
    ASSERT_TRUE(d);
    EXPECT_EQ(d.name, "null");
  }
  {
    // Without a display nobody would see the program: it is an error that
    // says how to run headless. A script still runs headless by itself.
    EnvGuard env;
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    DriverSet d = OpenDrivers(DriverOptions());
    EXPECT_FALSE(d);
    EXPECT_EQ(d.error,
              "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; to run without a window, set "
              "ZEPH_VIDEO=null");
    DriverOptions scripted;
    scripted.script = "/dev/null";
    scripted.scriptLog = false;
    env.Set("ZEPH_VIDEO", nullptr);  // a scripted set changes what its children inherit
    env.Set("ZEPH_SCRIPT", nullptr);
    DriverSet s = OpenDrivers(scripted);
    ASSERT_TRUE(s) << s.error;
    EXPECT_EQ(s.name, "null");
  }
  {
    DriverOptions o;
    o.video = "vga";
    DriverSet d = OpenDrivers(o);
    EXPECT_FALSE(d);
    EXPECT_EQ(d.error, "unknown video driver 'vga' (use sdl or null)");
  }
  {
    DriverOptions o;
    o.video = "sdl";
    o.script = "/nonexistent/script.txt";  // a script always runs headless
    DriverSet d = OpenDrivers(o);
    EXPECT_FALSE(d);
    EXPECT_EQ(d.name, "null");
    EXPECT_EQ(d.error, "/nonexistent/script.txt: cannot open the script");
  }
}

TEST(OpenDrivers, ScriptedProgramKeepsItsScriptFromItsChildren) {
  EnvGuard env;
  env.Set("ZEPH_SCRIPT", "parent.txt");
  env.Set("ZEPH_VIDEO", nullptr);
  env.Set(ProgramScriptVariable().c_str(), nullptr);
  DriverOptions o;
  o.script = "/dev/null";  // the empty script: a close at frame 1
  o.scriptLog = false;
  DriverSet d = OpenDrivers(o);
  ASSERT_TRUE(d) << d.error;
  EXPECT_EQ(d.name, "null");
  EXPECT_STREQ(std::getenv("ZEPH_SCRIPT"), "/dev/null");
  EXPECT_STREQ(std::getenv("ZEPH_VIDEO"), "null");
}

TEST(DriverOptions, EnvironmentAndCommandLine) {
  EnvGuard env;
  env.Set("ZEPH_VIDEO", "null");
  env.Set("ZEPH_SCRIPT", "s.txt");
  env.Set("ZEPH_DUMP_DIR", "/tmp/d");
  env.Set("ZEPH_FULLSCREEN", "1");
  env.Set("ZEPH_SCRIPT_LOG", "0");
  DriverOptions o = DriverOptions::FromEnvironment();
  EXPECT_EQ(o.video, "null");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.dumpDir, "/tmp/d");
  EXPECT_TRUE(o.fullScreen);
  EXPECT_FALSE(o.scriptLog);
  // A script named for this very program comes before the general one.
  EXPECT_EQ(ProgramScriptVariable(), "ZEPH_SCRIPT_test_platform_sdl");
  env.Set("ZEPH_SCRIPT_test_platform_sdl", "mine.txt");
  EXPECT_EQ(DriverOptions::FromEnvironment().script, "mine.txt");
  const char* argv[] = {"prog", "/NoCloseFS", "--windowed", "--video=sdl", "--script=t.txt"};
  o = DriverOptions::FromCommandLine(5, argv);
  EXPECT_FALSE(o.fullScreen);
  EXPECT_EQ(o.video, "sdl");
  EXPECT_EQ(o.script, "t.txt");
}

}  // namespace
}  // namespace plat
