// The application shell on the null drivers: start-up guards, the
// full-screen counter, key and stylus delivery, the speaker fallback, the
// game thread's gate and flags, and the quit paths.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "framework/app/threaded_app.h"
#include "framework/core/registry_key.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"
#include "platform/kit/frame_timer.h"
#include "platform/null/null_display.h"
#include "platform/null/null_drivers.h"
#include "platform/null/null_speaker.h"
#include "platform/null/null_window.h"
#include "platform/system/temp_home.h"
#include "platform/system/time.h"
#include "platform/system/window_registry.h"
#include "support/wait.h"

namespace {

class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeph-app-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("ZEPHYRHOLMS_HOME", home_.c_str(), 1);
    // The runtime folder (window entries) goes with the home.
    std::string run = home_ + "/xdg-run";
    mkdir(run.c_str(), 0700);
    runtime_.emplace("XDG_RUNTIME_DIR", run.c_str());
    speaker_ = nullptr;
    CAppDrivers d;
    d.openDrivers = [] { return plat::OpenNullDrivers(plat::DriverOptions{}); };
    d.createSpeaker = [this]() -> std::unique_ptr<plat::Speaker> {
      auto s = std::make_unique<plat::NullSpeaker>();
      speaker_ = s.get();
      if (failBits16_) s->failOpenWithBits(16);
      return s;
    };
    SetAppDrivers(d);
  }
  void TearDown() override {
    SetAppDrivers(CAppDrivers{});
    runtime_.reset();
    std::filesystem::remove_all(home_);
  }

  std::string home_;
  std::optional<testutil::EnvVar> runtime_;
  plat::NullSpeaker* speaker_ = nullptr;
  bool failBits16_ = false;
};

CAppConfig TestConfig() {
  CAppConfig c;
  c.instance = 1;
  c.title = u"Test App";
  c.className = u"TestAppClass";
  c.frameRate = 1000;  // keep the tests quick
  c.tickRate = 1000;
  return c;
}

// A small game application whose behaviour each test scripts per frame.
class TestApp : public CThreadedApp {
 public:
  explicit TestApp(const CAppConfig& c, const CSoundConfig& s = CSoundConfig{}) : CThreadedApp(c, s) {}

  std::function<void(TestApp&, int frame)> onFrame;
  std::function<void(TestApp&)> onPreInit;
  std::function<ZRESULT(uint32_t)> onTick;
  std::function<void(TestApp&)> onExit;
  std::vector<uint32_t> keysDown, keysUp;
  std::vector<std::pair<int, int>> taps, moves;
  struct Wheel {
    int16_t keys;
    int16_t delta;
    uint16_t keyState;
    int notches;
    bool operator==(const Wheel& o) const {
      return keys == o.keys && delta == o.delta && keyState == o.keyState && notches == o.notches;
    }
  };
  std::vector<Wheel> wheels;
  std::vector<uint32_t> frameFlags;
  int restores = 0;
  bool stopAtExit = false;
  std::vector<WCHAR> chars;
  std::vector<uint32_t> tickFlags;
  std::atomic<int> ticks{0};
  int frames = 0;
  std::vector<int> shown;  // the frames OnFrameShown followed
  int preInits = 0, inits = 0, exits = 0;

  plat::NullMainWindow* Window() { return static_cast<plat::NullMainWindow*>(GetWindow()); }
  plat::NullDisplay* NullDisplay() { return static_cast<plat::NullDisplay*>(GetDisplay()); }
  bool SelfPacing() const { return IsSelfPacing(); }
  bool StopFlag() const { return m_bStop.load() != 0; }

  ZRESULT OnPreInit() override {
    ++preInits;
    if (onPreInit) onPreInit(*this);
    return 0;
  }
  ZRESULT OnInit() override {
    ++inits;
    return CThreadedApp::OnInit();
  }
  ZRESULT OnExit() override {
    ++exits;
    stopAtExit = StopFlag();
    if (onExit) onExit(*this);
    return CThreadedApp::OnExit();
  }
  ZRESULT CreateSurfaces(plat::Display*, uintptr_t) override { return 0; }
  ZRESULT RestoreSurfaces(plat::Display*, uintptr_t) override {
    ++restores;
    return 0;
  }
  ZRESULT RenderFrame(plat::Surface* back, uint32_t flags) override {
    frameFlags.push_back(flags);
    if (back) back->Fill(0x1234);
    if (onFrame) onFrame(*this, frames);
    ++frames;
    if (frames > 3000) RequestQuit();  // safety net
    return 0;
  }
  void OnFrameShown() override { shown.push_back(frames - 1); }
  ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList&) override {
    keysDown.push_back(vk);
    return 0;
  }
  ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList&) override {
    keysUp.push_back(vk);
    return 0;
  }
  ZRESULT OnStylusDown(int x, int y) override {
    taps.emplace_back(x, y);
    return 0;
  }
  ZRESULT OnStylusMove(int x, int y) override {
    moves.emplace_back(x, y);
    return 0;
  }
  ZRESULT OnMouseWheel(int16_t keys, int16_t delta, uint16_t keyState, int notches) override {
    wheels.push_back(Wheel{keys, delta, keyState, notches});
    return 0;
  }
  ZRESULT OnChar(WCHAR ch, intptr_t) override {
    chars.push_back(ch);
    return 0;
  }
  ZRESULT OnTick(uint32_t flags) override {
    tickFlags.push_back(flags);
    ++ticks;
    return onTick ? onTick(flags) : 0;
  }
  // A screen saver's run (any loss of the focus ends it), and the window
  // that took the foreground as the desktop would name it.
  bool endsAtFocusLoss = false;
  CForegroundInfo foreground;
  bool EndsAtFocusLoss() const override { return endsAtFocusLoss; }
  CForegroundInfo GetForegroundInfo(intptr_t) const override { return foreground; }
  int closes = 0;
  intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam, intptr_t lParam) override {
    if (message == plat::kMsgSysCommand &&
        (static_cast<uint32_t>(wParam) & plat::kSysCommandMask) == plat::kSysCommandClose)
      ++closes;
    return CThreadedApp::WindowProc(window, message, wParam, lParam);
  }
};

uint32_t ReadFSCounter(bool* present = nullptr) {
  CRegistryKey key(RegRoot::kLocalMachine, kServiceSettingsKey, false);
  uint32_t v = key.GetDWord(kPropFSGameActive, REG_DWORD_NO_DEFAULT);
  if (present) *present = v != REG_DWORD_NO_DEFAULT;
  return v;
}

using AppShell = HomeFixture;

TEST_F(AppShell, InvalidConfigurationFailsBeforeAnyWindow) {
  struct Case {
    uintptr_t instance;
    const WCHAR* title;
  } cases[] = {{0, u"Title"}, {1, nullptr}};
  for (const Case& c : cases) {
    CAppConfig config = TestConfig();
    config.instance = c.instance;
    config.title = c.title;
    TestApp app(config);
    EXPECT_EQ(app.CAppBase::Run(), Z_E_FAIL);
    EXPECT_TRUE(app.GetErrorText() == u"Invalid configuration.");
    EXPECT_EQ(app.preInits, 0);
  }
}

TEST_F(AppShell, MissingDriversReportOutOfMemory) {
  SetAppDrivers(CAppDrivers{});
  TestApp app(TestConfig());
  EXPECT_EQ(app.CAppBase::Run(), Z_E_FAIL);
  EXPECT_TRUE(app.GetErrorText() == u"Out of memory.");
  // The game thread's layer ends with 0; the error text tells the caller.
  EXPECT_EQ(app.Run(), 0);
  EXPECT_FALSE(app.GetErrorText().IsEmpty());
}

TEST_F(AppShell, SecondStartRaisesTheFirstAndCallsNoHook) {
  auto first = plat::WindowRegistration::Register(u"TestAppClass", u"Test App");
  ASSERT_TRUE(first);
  TestApp app(TestConfig());
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.preInits, 0);
  EXPECT_EQ(app.inits, 0);
  plat::Message m;
  ASSERT_TRUE(first->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgRaiseWindow);
}

// Child role: a program of the same user that forges messages to the test
// window: a package failure whose wParam is no heap string, a quit, the close
// command, input, a lost activation and a suspension; then the service's
// power-on message, the test window's cue to end.
TEST(AppChild, DISABLED_ForgeMessages) {
  plat::WindowHandle h;
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return plat::FindWindow(u"TestAppClass", u"Test App", &h); }, 10));
  const plat::Message forged[] = {
      {plat::kMsgPackReadFailed, static_cast<intptr_t>(0x41414141), 0},
      {plat::kMsgQuit, 7, 0},
      {plat::kMsgSysCommand, plat::kSysCommandClose, 0},
      {plat::kMsgKeyDown, plat::kVkReturn, plat::PackKeyDown(false)},
      {plat::kMsgChar, u'x', 1},
      {plat::kMsgPenDown, plat::kMkLeftButton, plat::PackPoint(10, 10)},
      {plat::kMsgActivate, plat::PackActivate(plat::kActivateInactive), 0},
      {plat::kMsgSuspendApp, 0, 0},
  };
  for (const plat::Message& m : forged) ASSERT_TRUE(plat::PostToWindow(h, m));
  ASSERT_TRUE(plat::PostToWindow(h, {plat::kMsgSaverQuit, 0, 0}));
}

TEST_F(AppShell, AnotherProgramCanNeitherFreeNorQuitNorTypeIntoTheWindow) {
  struct RecordingApp : TestApp {
    using TestApp::TestApp;
    std::vector<uint32_t> seen;
    intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                        intptr_t lParam) override {
      seen.push_back(message);
      if (message == plat::kMsgSaverQuit) RequestQuit();
      return TestApp::WindowProc(window, message, wParam, lParam);
    }
  } app(TestConfig());
  std::unique_ptr<plat::ChildProcess> child;
  app.onFrame = [&](TestApp&, int frame) {
    if (frame == 0) child = testutil::StartChildRole("AppChild.DISABLED_ForgeMessages");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  app.Run();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 0u);
  // The run ended on the power-on message alone: nothing forged before it
  // was freed, quit, closed, typed or deactivated.
  EXPECT_NE(std::find(app.seen.begin(), app.seen.end(), plat::kMsgSaverQuit), app.seen.end());
  for (uint32_t id : {plat::kMsgPackReadFailed, plat::kMsgSysCommand, plat::kMsgKeyDown,
                      plat::kMsgChar, plat::kMsgPenDown, plat::kMsgSuspendApp})
    EXPECT_EQ(std::count(app.seen.begin(), app.seen.end(), id), 0) << id;
  EXPECT_TRUE(app.GetErrorText().IsEmpty());
  EXPECT_EQ(app.GetQuitCode(), 0);
  EXPECT_EQ(app.exits, 1);
  EXPECT_TRUE(app.keysDown.empty() && app.chars.empty() && app.taps.empty());
}

TEST_F(AppShell, FullScreenCounterRisesAndIsClearedAtExit) {
  bool present = true;
  ReadFSCounter(&present);
  EXPECT_FALSE(present);
  uint32_t during = 0;
  {
    TestApp app(TestConfig());
    app.onFrame = [&](TestApp& a, int) {
      FlushFullScreenCounter();  // written by a thread of its own
      during = ReadFSCounter();
      a.RequestQuit();
    };
    EXPECT_EQ(app.Run(), 0);
  }
  EXPECT_EQ(during, 1u);
  EXPECT_EQ(ReadFSCounter(), 0u);

  // A second full-screen entry while one game holds it counts 2.
  SetFullScreen(nullptr, true);
  SetFullScreen(nullptr, true);
  FlushFullScreenCounter();
  EXPECT_EQ(ReadFSCounter(), 2u);

  // With mode bit 0x100 the state is left as it is at exit.
  CAppConfig config = TestConfig();
  config.modeWord = 0x101;
  TestApp keep(config);
  keep.onFrame = [](TestApp& a, int) { a.RequestQuit(); };
  keep.Run();
  EXPECT_EQ(ReadFSCounter(), 3u);
}

// Another program holds the registry (a write of its own, a program
// stopped in one): a game that enters the full screen, leaves it and
// enters it again goes on at once, and once the registry is free the
// changes are written in the order they came: one game full screen.
TEST_F(AppShell, TheFullScreenCounterNeverHoldsTheWindowThreadForTheRegistry) {
  ReadFSCounter();  // the database is made
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((home_ + "/registry.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> returned{false};
  std::thread window([&] {
    SetFullScreen(nullptr, true);
    SetFullScreen(nullptr, false);
    SetFullScreen(nullptr, true);
    returned = true;
  });
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return returned.load(); }))
      << "entering and leaving the full screen waited for the registry";
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  window.join();
  FlushFullScreenCounter();
  EXPECT_EQ(ReadFSCounter(), 1u);
}

TEST_F(AppShell, KeysStylusAndCharactersReachTheHooks) {
  TestApp app(TestConfig());
  app.onFrame = [](TestApp& a, int frame) {
    plat::NullMainWindow* w = a.Window();
    if (frame == 0) {
      w->InjectKey(plat::kVkUp, true);
      w->InjectKey(plat::kVkUp, true, /*repeat=*/true);  // held: no second key down
      w->InjectKey(plat::kVkUp, false);
      w->InjectKey(plat::kVkF21, true);  // never reaches OnKeyDown
      w->InjectKey(plat::kVkF21, false);
      w->InjectPen(plat::kMsgPenDown, 10, 20);
      w->InjectPen(plat::kMsgPenUp, 10, 20);
      w->InjectChars(u"hi");
    }
    if (frame == 2) a.RequestQuit();
  };
  app.Run();
  EXPECT_EQ(app.keysDown, (std::vector<uint32_t>{plat::kVkUp}));
  EXPECT_EQ(app.keysUp, (std::vector<uint32_t>{plat::kVkUp, plat::kVkF21}));
  ASSERT_EQ(app.taps.size(), 1u);
  EXPECT_EQ(app.taps[0], std::make_pair(10, 20));
  EXPECT_EQ(app.chars, (std::vector<WCHAR>{u'h', u'i'}));
  EXPECT_EQ(app.exits, 1);
}

TEST_F(AppShell, SpeakerFallsBackTo8BitsAndFailsWithoutEither) {
  failBits16_ = true;
  {
    TestApp app(TestConfig());
    app.onFrame = [](TestApp& a, int) { a.RequestQuit(); };
    app.Run();
    ASSERT_NE(speaker_, nullptr);
    EXPECT_EQ(speaker_->format().bits, 8);
    EXPECT_EQ(app.frames, 1);
  }
  // A fixed bit depth that fails ends the run before any frame.
  CSoundConfig s;
  s.bitDepth = 16;
  TestApp app(TestConfig(), s);
  app.Run();
  EXPECT_EQ(app.frames, 0);
  EXPECT_EQ(app.exits, 1);
}

TEST_F(AppShell, PackageReadFailureEndsWithoutTheExitHook) {
  TestApp app(TestConfig());
  app.onFrame = [](TestApp& a, int frame) {
    if (frame != 0) return;
    const char16_t path[] = u"/data/gui.pak";
    auto* copy = static_cast<WCHAR*>(std::malloc(sizeof(path)));
    std::memcpy(copy, path, sizeof(path));
    a.PostToWindow(plat::kMsgPackReadFailed, reinterpret_cast<intptr_t>(copy), 0);
  };
  app.Run();
  EXPECT_EQ(app.exits, 0);
  EXPECT_EQ(app.GetQuitCode(), plat::kQuitCodeNoExitHook);
  EXPECT_TRUE(app.GetErrorText() == u"/data/gui.pak");
}

TEST_F(AppShell, LosingTheForegroundQuitsUnlessKeptOrExcepted) {
  // Keep foreground 0: another window taking over (ours minimised or
  // hidden) ends the game.
  {
    TestApp app(TestConfig());
    app.onFrame = [](TestApp& a, int frame) {
      if (frame == 0) a.Window()->InjectActivate(false, true);
    };
    app.Run();
    EXPECT_LT(app.frames, 100);
    EXPECT_EQ(app.exits, 1);
    EXPECT_TRUE(app.IsQuitting());
  }
  // A mere loss of the focus is the inactive state: the game suspends
  // itself and waits, it does not end.
  {
    TestApp app(TestConfig());
    std::atomic<plat::NullMainWindow*> window{nullptr};
    app.onFrame = [&window](TestApp& a, int frame) {
      window = a.Window();
      if (frame == 0) a.Window()->InjectActivate(false);
    };
    // Once it has gone inactive (and stayed alive), it is told to end.
    std::thread later([&app, &window] {
      EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return window != nullptr && !app.IsActive(); }, 5));
      app.PostQuit(0);
    });
    app.Run();
    later.join();
    EXPECT_FALSE(app.IsQuitting());
    EXPECT_FALSE(app.IsActive());
    ASSERT_NE(window.load(), nullptr);
    EXPECT_TRUE(window.load()->IsMinimized());
  }
  // Keep foreground 1: the game takes the foreground back and goes on.
  CAppConfig config = TestConfig();
  config.keepForeground = 1;
  TestApp app(config);
  app.onFrame = [](TestApp& a, int frame) {
    if (frame == 0) a.Window()->InjectActivate(false);
    if (frame == 5) a.RequestQuit();
  };
  app.Run();
  EXPECT_EQ(app.frames, 6);  // went on drawing after losing the foreground
}

TEST_F(AppShell, ARunThatEndsAtFocusLossEndsAtAMereLossUnlessKeptOrExcepted) {
  // A screen saver's run: another window taking the focus ends it while
  // its own window is still shown; a window on the exception list, or keep
  // foreground, lets it go on without minimising.
  const struct {
    const char* what;
    uint32_t keepForeground;
    const WCHAR* takerClass;
    bool ends;
  } cases[] = {
      {"another program's window", 0, u"Reminder", true},
      {"a window the desktop does not name", 0, u"", true},
      {"an excepted window", 0, u"gapiforcerefresh", false},
      {"keep foreground", 1, u"Reminder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CAppConfig config = TestConfig();
    config.keepForeground = c.keepForeground;
    config.runWhileInactive = 1;  // frames go on (to the quit below) whatever the loss did
    TestApp app(config);
    app.endsAtFocusLoss = true;
    app.foreground = CForegroundInfo{CWideString(c.takerClass), CWideString(u"/usr/bin/reminder")};
    app.AddForegroundException(u"GAPIFORCEREFRESH", nullptr);
    bool activeAtEnd = false, minimisedAtEnd = true;
    app.onFrame = [&](TestApp& a, int frame) {
      if (frame == 0) a.Window()->InjectActivate(false);  // the focus only: the window stays shown
      if (frame == 5) {
        activeAtEnd = a.IsActive();
        minimisedAtEnd = a.Window()->IsMinimized();
        a.RequestQuit();
      }
    };
    app.Run();
    EXPECT_EQ(app.exits, 1);
    if (c.ends) {
      EXPECT_LT(app.frames, 5) << "went on after losing the focus";
    } else {
      EXPECT_EQ(app.frames, 6) << "did not go on drawing";
      EXPECT_TRUE(activeAtEnd) << "suspended itself";
      EXPECT_FALSE(minimisedAtEnd);
    }
  }
}

TEST(ForegroundExceptions, MatchClassWithoutCaseAndPathWhenGiven) {
  CAppConfig config = TestConfig();
  CSoundConfig s;
  s.sampleRate = 0;
  TestApp app(config, s);
  app.AddForegroundException(u"GAPIFORCEREFRESH", nullptr);
  app.AddForegroundException(u"Dialog", u"/usr/bin/rnaapp");
  EXPECT_EQ(app.AddForegroundException(nullptr, nullptr), 0);
  struct Case {
    const WCHAR* cls;
    const WCHAR* path;
    bool kept;
  } cases[] = {
      {u"gapiforcerefresh", u"/any/program", true},
      {u"Dialog", u"/USR/BIN/RNAAPP", true},
      {u"Dialog", u"/usr/bin/other", false},
      {u"Other", u"/usr/bin/rnaapp", false},
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    CForegroundInfo info{CWideString(c.cls), CWideString(c.path)};
    EXPECT_EQ(app.IsForegroundException(info), c.kept) << plat::Utf16ToUtf8(c.cls);
  }
}

TEST_F(AppShell, SetSkipFramesZeroIsRefused) {
  TestApp app(TestConfig());
  EXPECT_EQ(app.SetSkipFrames(0), Z_E_FAIL);
  EXPECT_EQ(app.SetSkipFrames(2), 0);
}

TEST_F(AppShell, GameThreadWaitsForItsFirstResumeAndCountsSuspends) {
  TestApp app(TestConfig());
  int ticksAtSuspend = -1;
  app.onFrame = [&](TestApp& a, int frame) {
    if (frame == 0) {
      EXPECT_EQ(a.ticks.load(), 0);  // held until the game resumes it
      a.ResumeGameThread();
    }
    if (frame == 20) {
      EXPECT_GT(a.ticks.load(), 0);
      a.SuspendGameThread();
      a.SuspendGameThread();
      a.ResumeGameThread();  // one resume is not enough
    }
    if (frame == 21) ticksAtSuspend = a.ticks.load();
    if (frame == 60) {
      EXPECT_EQ(a.ticks.load(), ticksAtSuspend);
      EXPECT_EQ(a.GetSuspendCount(), 1);
      a.ResumeGameThread();
    }
    if (frame == 200) a.RequestQuit();
  };
  app.Run();
  EXPECT_GT(app.ticks.load(), ticksAtSuspend);
}

TEST_F(AppShell, AFailingTickEndsTheRun) {
  CAppConfig config = TestConfig();
  TestApp app(config);
  app.onTick = [](uint32_t) { return ZE_FAIL; };
  app.onFrame = [](TestApp& a, int frame) {
    if (frame == 0) a.ResumeGameThread();
  };
  app.Run();
  EXPECT_EQ(app.ticks.load(), 1);
  EXPECT_LT(app.frames, 3000);
  EXPECT_EQ(app.exits, 1);
}

TEST_F(AppShell, QuitSignalsEndTheRunThroughTheCloseAndTheExitHook) {
  struct Case {
    int sig;
    bool fromGameThread;
  } const cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    TestApp app(TestConfig());
    app.onFrame = [&](TestApp& a, int frame) {
      if (frame == 0) a.ResumeGameThread();
      if (frame == 2 && !c.fromGameThread) ::raise(c.sig);
    };
    app.onTick = [&](uint32_t) {
      if (c.fromGameThread && app.ticks.load() == 2) ::raise(c.sig);
      return ZRESULT{0};
    };
    EXPECT_EQ(app.Run(), 0) << c.sig;
    EXPECT_EQ(app.closes, 1) << c.sig;
    EXPECT_EQ(app.exits, 1) << c.sig;
    EXPECT_LT(app.frames, 3000) << c.sig;
    EXPECT_EQ(app.GetQuitCode(), 0);
    // Outside a run the signal's own action is back.
    struct sigaction now;
    ASSERT_EQ(::sigaction(c.sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << c.sig;
  }
}

// A quit that comes while the game thread is in a tick (past its look at
// the stop flag, before its wait for the next tick) ends the game thread as
// soon as the tick returns, whenever its next tick is due: the stop ends
// that wait. Also in virtual time (a scripted run), where the clock stands
// still while the window thread waits for the game thread: a wait for the
// next tick lasted until the timer gave up on the clock (5 s). The tick is
// held until the exit stops the game thread, as the games' exit hooks do;
// the game ticks once a second, so that the frames drawn up to the quit
// never reach its next tick. Meanwhile the virtual clock creeps on, a
// microsecond at a time, so that the timer never gives up on it: only the
// stop can end the wait.
TEST_F(AppShell, AQuitDuringATickEndsTheGameThreadOnceTheTickReturns) {
  for (const bool virtualTime : {false, true}) {
    SCOPED_TRACE(virtualTime ? "virtual time" : "real time");
    CAppConfig config = TestConfig();
    config.tickRate = 1;
    TestApp app(config);
    std::atomic<bool> inTick{false}, stopping{false};
    app.onFrame = [&](TestApp& a, int frame) {
      if (frame == 0) a.ResumeGameThread();
      if (inTick.load() && !a.IsQuitting()) a.RequestQuit();
    };
    app.onTick = [&](uint32_t) {
      if (!inTick.exchange(true)) {
        EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return stopping.load(); }, 1));
        // Its stop flag and its timer's wake come at once after.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return ZRESULT{0};
    };
    app.onExit = [&](TestApp& a) {
      stopping = true;
      std::atomic<bool> ended{false};
      std::thread stopper([&] {
        a.StopGameThread();
        ended = true;
      });
      EXPECT_TRUE(testutil::WaitUntil(60000, [&] {
        if (virtualTime) plat::AdvanceVirtualTime(1);
        return ended.load();
      })) << "the game thread waited for its next tick";
      // After a wait that failed, the timer gives up on the clock, which
      // now stands still, within 5 s.
      stopper.join();
    };
    plat::SetVirtualTime(virtualTime);
    app.Run();
    plat::SetVirtualTime(false);
    EXPECT_TRUE(inTick.load());
  }
}

TEST_F(AppShell, TickRateZeroMeansFrameRateAndSetTickRateRefusesZero) {
  CAppConfig config = TestConfig();
  config.tickRate = 0;
  TestApp app(config);
  EXPECT_EQ(app.SetTickRate(0), Z_E_FAIL);
  // The game ticks at that rate while it runs (a stopped game thread's
  // timer waits no more).
  uint32_t rate = 0;
  app.onFrame = [&rate](TestApp& a, int frame) {
    if (frame == 0) a.ResumeGameThread();
    if (frame == 50) {
      rate = a.GetTickTimer()->Rate();
      a.RequestQuit();
    }
  };
  app.Run();
  EXPECT_EQ(rate, 1000u);
}

}  // namespace

namespace {

// A tick that overruns its period makes the next tick see the late flag;
// the first tick after an inactive period sees the after-inactive flag,
// and only that one.
TEST_F(AppShell, TickFlagsReportALateTickAndTheReturnFromInactivity) {
  CAppConfig config = TestConfig();
  config.tickRate = 20;  // 50 ms a tick
  config.keepForeground = 1;  // being minimised must not end the game here
  TestApp app(config);
  std::atomic<int> slowTick{-1};
  std::thread waker;
  app.onTick = [&](uint32_t) {
    if (app.ticks.load() == 3) {  // the third tick (index 2) overruns
      slowTick = 2;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
  };
  app.onFrame = [&](TestApp& a, int frame) {
    if (frame == 0) a.ResumeGameThread();
    if (a.ticks.load() >= 8 && !waker.joinable()) {
      // Suspend the application; a helper brings it back shortly after.
      a.PostToWindow(plat::kMsgSuspendApp, 0, 0);
      plat::NullMainWindow* w = a.Window();
      waker = std::thread([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        w->InjectActivate(true);
      });
    }
    if (waker.joinable() && a.ticks.load() >= 16) a.RequestQuit();
  };
  app.Run();
  if (waker.joinable()) waker.join();
  ASSERT_GE(app.tickFlags.size(), 16u);
  ASSERT_EQ(slowTick.load(), 2);
  EXPECT_TRUE(app.tickFlags[3] & kTickLate);  // the tick after the slow one
  int afterInactive = 0;
  for (uint32_t f : app.tickFlags) afterInactive += (f & kTickAfterInactive) ? 1 : 0;
  EXPECT_EQ(afterInactive, 1);
}

}  // namespace

namespace {

// Waits (up to a minute) until the condition holds.
bool WaitFor(const std::function<bool()>& condition) { return testutil::WaitUntil(60000, condition, 1); }

// Sends the application to the background (as a minimise does), runs `whileAway`
// on a helper thread once it is inactive, then brings it back.
std::thread SuspendAndReturn(TestApp& app, std::function<void(plat::NullMainWindow*)> whileAway) {
  app.PostToWindow(plat::kMsgSuspendApp, 0, 0);
  plat::NullMainWindow* w = app.Window();
  return std::thread([&app, w, whileAway] {
    WaitFor([&app] { return !app.IsActive(); });
    // Let the window thread reach its background wait before anything comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (whileAway) whileAway(w);
    w->InjectActivate(true);
  });
}

CAppConfig KeptInFront() {
  CAppConfig config = TestConfig();
  config.keepForeground = 1;  // being minimised must not end the game here
  return config;
}

// A wheel turn reports whole notches rounded toward zero and the key state
// both signed and unsigned; in the background the wheel and pen moves do not
// reach the game (taps do), and back in front both do again.
TEST_F(AppShell, WheelAndPenMovesReachTheGameOnlyWhileActive) {
  const struct {
    int delta;
    uint32_t keys;
    TestApp::Wheel expected;
  } cases[] = {
      {-240, 0, {0, -240, 0, -2}},
      {120, 0x8, {8, 120, 8, 1}},
      {-119, 0, {0, -119, 0, 0}},
      {359, 0x8004, {-32764, 359, 0x8004, 2}},
  };
  TestApp app(KeptInFront());
  std::thread helper;
  int backFrame = -1;
  app.onFrame = [&](TestApp& a, int frame) {
    plat::NullMainWindow* w = a.Window();
    if (frame == 0) {
      for (const auto& c : cases)
        w->Inject(plat::Message{plat::kMsgWheel, plat::PackWheel(c.delta, c.keys), plat::PackPoint(5, 6)});
      w->InjectPen(plat::kMsgPenMove, 1, 1);
    } else if (frame == 1) {
      helper = SuspendAndReturn(a, [](plat::NullMainWindow* away) {
        away->InjectWheel(-240, 5, 6);
        away->InjectPen(plat::kMsgPenMove, 2, 2);
        away->InjectPen(plat::kMsgPenDown, 3, 3);
      });
    } else if (backFrame < 0) {
      backFrame = frame;
      w->InjectWheel(240, 5, 6);
      w->InjectPen(plat::kMsgPenMove, 4, 4);
    } else if (frame == backFrame + 2) {
      a.RequestQuit();
    }
  };
  app.Run();
  if (helper.joinable()) helper.join();
  std::vector<TestApp::Wheel> expected;
  for (const auto& c : cases) expected.push_back(c.expected);
  expected.push_back(TestApp::Wheel{0, 240, 0, 2});
  EXPECT_EQ(app.wheels, expected);
  EXPECT_EQ(app.moves, (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}}));
  EXPECT_EQ(app.taps, (std::vector<std::pair<int, int>>{{3, 3}}));
}

// The frame flags: 1 after a late frame, 2 after an inactive period, 4 after
// lost surfaces were restored; each for one frame. Flags 2 and 4 are set by
// the frame step that saw the return or restored the surfaces, after it drew:
// the frame after it carries them (the first frame back is drawn without 2).
TEST_F(AppShell, FrameFlagsReportALateFrameTheReturnFromInactivityAndRestoredSurfaces) {
  CAppConfig config = KeptInFront();
  config.frameRate = 20;  // 50 ms a frame
  TestApp app(config);
  std::thread helper;
  int lostAt = -1, awayAt = -1, backAt = -1;
  app.onFrame = [&](TestApp& a, int frame) {
    if (frame == 1) std::this_thread::sleep_for(std::chrono::milliseconds(150));  // overruns
    if (frame == 3) {
      lostAt = frame;
      a.NullDisplay()->LoseSurfaces();
    }
    if (frame == 5) {
      awayAt = frame;
      helper = SuspendAndReturn(a, nullptr);
    }
    if (frame > 5 && backAt < 0) backAt = frame;
    if (backAt >= 0 && frame == backAt + 3) a.RequestQuit();
  };
  app.Run();
  if (helper.joinable()) helper.join();
  ASSERT_GE(app.frameFlags.size(), 9u);
  const std::vector<uint32_t>& f = app.frameFlags;
  EXPECT_TRUE(f[2] & kFrameLate);
  EXPECT_EQ(f[lostAt + 1] & kFrameSurfacesRestored, kFrameSurfacesRestored);
  EXPECT_EQ(app.restores, 2) << "once at the start, once after the loss";
  EXPECT_EQ(backAt, awayAt + 1) << "no frame is drawn in the background";
  for (size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((f[i] & kFrameSurfacesRestored) != 0, static_cast<int>(i) == lostAt + 1);
    EXPECT_EQ((f[i] & kFrameAfterInactive) != 0, static_cast<int>(i) == backAt + 1);
  }
}

// The game hears of a frame once the display showed it: not of the frames
// drawn while the display is suspended (as it is while a mini-game runs in
// front, the application still active), and again from the resume on.
TEST_F(AppShell, FrameShownOnlyForFramesTheDisplayShowed) {
  TestApp app(TestConfig());
  app.onFrame = [](TestApp& a, int frame) {
    if (frame == 2) a.GetDisplay()->Suspend();
    if (frame == 5) a.GetDisplay()->Resume();
    if (frame == 7) a.RequestQuit();
  };
  ASSERT_EQ(app.Run(), 0);
  EXPECT_EQ(app.shown, (std::vector<int>{0, 1, 5, 6, 7}));
}

// Display flag 0x1000 asks whether the display paces its own flips; only
// when it does, the frame timer stops waiting (rate 0, also for a later
// SetFrameRate). The game thread keeps its own pace either way.
TEST_F(AppShell, SelfPacingNeedsTheFlagAndADisplayThatPacesItsFlips) {
  const struct {
    uint32_t flags;
    uint32_t caps;
    bool selfPacing;
  } cases[] = {
      {0x8020 | 0x1000, plat::kDisplayCapsPacesFlips, true},
      {0x8020 | 0x1000, 0, false},
      {0x8020, plat::kDisplayCapsPacesFlips, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    CAppConfig config = TestConfig();
    config.displayFlags = c.flags;
    config.tickRate = 20;  // 50 ms a tick
    TestApp app(config);
    app.onPreInit = [&c](TestApp& a) { a.NullDisplay()->SetCapabilities(c.caps); };
    bool pacing = false;
    uint32_t rateAtStart = 99, rateAfterSet = 99;
    std::chrono::steady_clock::time_point start;
    app.onFrame = [&](TestApp& a, int frame) {
      if (frame == 0) {
        pacing = a.SelfPacing();
        rateAtStart = a.GetFrameTimer()->Rate();
        a.SetFrameRate(25);
        rateAfterSet = a.GetFrameTimer()->Rate();
        start = std::chrono::steady_clock::now();
        a.ResumeGameThread();
      }
      if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(300)) a.RequestQuit();
    };
    app.Run();
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(pacing, c.selfPacing);
    EXPECT_EQ(rateAtStart, c.selfPacing ? 0u : 1000u);
    EXPECT_EQ(rateAfterSet, c.selfPacing ? 0u : 25u);
    // At 20 ticks a second (one each 50 ms) over the time the game thread
    // ran, and a tick or two at its ends: a thread without its pace would
    // tick thousands of times. (Measured, not assumed: a busy machine may
    // see the quit late.)
    EXPECT_LE(app.ticks.load(), ran.count() / 50 + 2) << "in " << ran.count() << " ms";
  }
}

// The close command (its low four bits are the system's own) ends the game
// and sets the game thread's stop flag at once; other commands do nothing.
TEST_F(AppShell, CloseCommandStopsTheGameThread) {
  const struct {
    intptr_t command;
    bool closes;
  } cases[] = {{0xF060, true}, {0xF063, true}, {0xF020, false}, {0xF070, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TestApp app(TestConfig());
    app.WindowProc(nullptr, plat::kMsgSysCommand, c.command, 0);
    EXPECT_EQ(app.StopFlag(), c.closes);
    EXPECT_EQ(app.IsQuitting(), c.closes);
  }
  // In a running game: the loop ends with the exit hook, the game thread
  // already told to stop.
  TestApp app(TestConfig());
  app.onFrame = [](TestApp& a, int frame) {
    if (frame == 0) a.ResumeGameThread();
    if (frame == 3) a.Window()->Inject(plat::Message{plat::kMsgSysCommand, 0xF060, 0});
  };
  app.Run();
  EXPECT_EQ(app.exits, 1);
  EXPECT_TRUE(app.stopAtExit);
  EXPECT_LT(app.frames, 100);
}

TEST_F(AppShell, ErrorTextIsCutAt259CharactersAndKnowsTwoCodes) {
  const std::u16string longText(300, u'x');
  const std::u16string nearlyFull(250, u'y');
  const struct {
    const char* name;
    const WCHAR* text;
    uint32_t code;
    std::u16string expected;
    ZRESULT result;
  } cases[] = {
      {"plain", u"Could not open display.", 0, u"Could not open display.", 0},
      {"with code", u"Could not open display.", 0x80004005u,
       u"Could not open display.\nError code=0x80004005.", 0},
      {"long", longText.c_str(), 0, std::u16string(259, u'x'), 0},
      {"code cut off", nearlyFull.c_str(), 0x1234u, nearlyFull + u"\nError co", 0},
      {"no text", nullptr, 0, u"Invalid error code description.", Z_E_FAIL},
      {"16-bit display", u"ignored", static_cast<uint32_t>(ZE_NEEDS16BIT),
       u"This application requires a 16-bit Pocket PC or Smartphone.", 0},
      {"display library", u"ignored", static_cast<uint32_t>(ZE_NOGX),
       u"Missing or incorrect file: \"gx.dll\". Please copy this file to the \\windows folder on this "
       u"device.",
       0},
  };
  TestApp app(TestConfig());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app.SetErrorText(c.text, c.code), c.result);
    EXPECT_EQ(std::u16string(app.GetErrorText().c_str()), c.expected);
  }
}

// Reopening the speaker (after a mini-game had the sound) closes it, opens
// it again exactly as the start did, with the 8-bit fallback, and resumes it.
TEST_F(AppShell, ReopenSpeakerClosesOpensAsAtTheStartAndResumes) {
  const struct {
    const char* name;
    int32_t sampleRate;
    int32_t bitDepth;
    bool refuse16;
    std::vector<std::string> ops;
    ZRESULT result;
    int32_t bits;
  } cases[] = {
      {"16 bits", 22050, 0, false, {"close", "open", "resume"}, 0, 16},
      {"8-bit fallback", 22050, 0, true, {"close", "open", "open", "resume"}, 0, 8},
      {"fixed depth refused", 22050, 16, true, {"close", "open", "resume"}, Z_E_FAIL, 0},
      {"no speaker wanted", 0, 0, false, {"close", "resume"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failBits16_ = c.refuse16;
    CSoundConfig s;
    s.sampleRate = c.sampleRate;
    s.bitDepth = c.bitDepth;
    TestApp app(TestConfig(), s);
    ASSERT_NE(speaker_, nullptr);
    speaker_->clearCalls();
    EXPECT_EQ(app.ReopenSpeaker(), c.result);
    std::vector<std::string> ops;
    for (const plat::SpeakerCall& call : speaker_->calls()) ops.push_back(call.op);
    EXPECT_EQ(ops, c.ops);
    if (c.bits != 0) {
      EXPECT_EQ(speaker_->format().bits, c.bits);
    }
  }
}

// The application takes the built-in default font with it, and the window
// layer's fallback with it; the next application builds the font again.
TEST_F(AppShell, DefaultFontGoesWithTheApplication) {
  {
    TestApp app(TestConfig());
    ASSERT_EQ(EnsureDefaultFont(), Z_OK);
    g_pWndDefaultFont = GetDefaultFont();
    ASSERT_NE(g_pWndDefaultFont, nullptr);
  }
  EXPECT_EQ(GetDefaultFont(), nullptr);
  EXPECT_EQ(g_pWndDefaultFont, nullptr);
  TestApp next(TestConfig());
  EXPECT_EQ(EnsureDefaultFont(), Z_OK);
  EXPECT_NE(GetDefaultFont(), nullptr);
}

}  // namespace
