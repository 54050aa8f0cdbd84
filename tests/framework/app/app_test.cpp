// The application shell on the null drivers: start-up guards, the
// full-screen counter, key and stylus delivery, the speaker fallback, the
// game thread's gate and flags, and the quit paths.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "framework/app/threaded_app.h"
#include "framework/core/registry_key.h"
#include "platform/null/null_drivers.h"
#include "platform/null/null_speaker.h"
#include "platform/null/null_window.h"
#include "platform/system/window_registry.h"

namespace {

class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeph-app-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("ZEPHYRHOLMS_HOME", home_.c_str(), 1);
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
    std::filesystem::remove_all(home_);
  }

  std::string home_;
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
  std::function<ZRESULT(uint32_t)> onTick;
  std::vector<uint32_t> keysDown, keysUp;
  std::vector<std::pair<int, int>> taps;
  std::vector<WCHAR> chars;
  std::vector<uint32_t> tickFlags;
  std::atomic<int> ticks{0};
  int frames = 0;
  int preInits = 0, inits = 0, exits = 0;

  plat::NullMainWindow* Window() { return static_cast<plat::NullMainWindow*>(GetWindow()); }

  ZRESULT OnPreInit() override {
    ++preInits;
    return 0;
  }
  ZRESULT OnInit() override {
    ++inits;
    return CThreadedApp::OnInit();
  }
  ZRESULT OnExit() override {
    ++exits;
    return CThreadedApp::OnExit();
  }
  ZRESULT CreateSurfaces(plat::Display*, uintptr_t) override { return 0; }
  ZRESULT RestoreSurfaces(plat::Display*, uintptr_t) override { return 0; }
  ZRESULT RenderFrame(plat::Surface* back, uint32_t) override {
    if (back) back->Fill(0x1234);
    if (onFrame) onFrame(*this, frames);
    ++frames;
    if (frames > 3000) RequestQuit();  // safety net
    return 0;
  }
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
  ZRESULT OnChar(WCHAR ch, intptr_t) override {
    chars.push_back(ch);
    return 0;
  }
  ZRESULT OnTick(uint32_t flags) override {
    tickFlags.push_back(flags);
    ++ticks;
    return onTick ? onTick(flags) : 0;
  }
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

TEST_F(AppShell, FullScreenCounterRisesAndIsClearedAtExit) {
  bool present = true;
  ReadFSCounter(&present);
  EXPECT_FALSE(present);
  uint32_t during = 0;
  {
    TestApp app(TestConfig());
    app.onFrame = [&](TestApp& a, int) {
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
  EXPECT_EQ(ReadFSCounter(), 2u);

  // With mode bit 0x100 the state is left as it is at exit.
  CAppConfig config = TestConfig();
  config.modeWord = 0x101;
  TestApp keep(config);
  keep.onFrame = [](TestApp& a, int) { a.RequestQuit(); };
  keep.Run();
  EXPECT_EQ(ReadFSCounter(), 3u);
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
  // Keep foreground 0: another window taking over ends the game.
  {
    TestApp app(TestConfig());
    app.onFrame = [](TestApp& a, int frame) {
      if (frame == 0) a.Window()->InjectActivate(false);
    };
    app.Run();
    EXPECT_LT(app.frames, 100);
    EXPECT_EQ(app.exits, 1);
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

TEST_F(AppShell, TickRateZeroMeansFrameRateAndSetTickRateRefusesZero) {
  CAppConfig config = TestConfig();
  config.tickRate = 0;
  TestApp app(config);
  EXPECT_EQ(app.SetTickRate(0), Z_E_FAIL);
  app.onFrame = [](TestApp& a, int frame) {
    if (frame == 0) a.ResumeGameThread();
    if (frame == 50) a.RequestQuit();
  };
  app.Run();
  EXPECT_EQ(app.GetTickTimer()->Rate(), 1000u);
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
