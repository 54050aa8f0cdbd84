// The session's idle time: which sources a session has, how the
// whole-session sources rank and the partial ones combine with them
// (XWayland and our own input stamp can show the user active, never idle),
// and the note the options program reads.
#include "platform/session/session_idle.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "platform/system/runtime_dir.h"
#include "platform/system/temp_home.h"
#include "support/fake_compositor.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

struct Fakes {
  plat::FakeIdleSource *wayland, *gnome, *freedesktop, *xwayland, *stamp;
};

std::unique_ptr<plat::SessionIdle> WaylandSession(Fakes& f, bool note) {
  std::vector<plat::SessionIdle::Source> sources;
  auto add = [&sources](const char* name, bool whole, plat::FakeIdleSource*& out) {
    auto fake = std::make_unique<plat::FakeIdleSource>();
    out = fake.get();
    sources.push_back({name, std::move(fake), whole});
  };
  add("wayland", true, f.wayland);
  add("xwayland", false, f.xwayland);
  add("gnome", true, f.gnome);
  add("freedesktop", true, f.freedesktop);
  add("input-stamp", false, f.stamp);
  return std::make_unique<plat::SessionIdle>(std::move(sources), note);
}

// The whole-session sources by rank: the first that answers tells, the
// ones after it cannot overrule it (a freedesktop monitor that answers
// seconds where milliseconds are read would keep the user active for
// good); partial sources still show activity.
TEST(SessionIdle, TheFirstSourceThatAnswersTellsAndPartialSourcesShowActivity) {
  testutil::TempHome home;
  Fakes f{};
  std::unique_ptr<plat::SessionIdle> session = WaylandSession(f, true);
  struct Case {
    const char* what;
    int64_t wayland, gnome, freedesktop, xwayland, stamp;
    int64_t idle;
    const char* teller;
  };
  const Case cases[] = {
      {"nothing answers", -1, -1, -1, -1, -1, -1, "none"},
      {"XWayland idle alone cannot tell", -1, -1, -1, 60000, -1, -1, "none"},
      {"our own input stamp alone cannot tell", -1, -1, -1, -1, 60000, -1, "none"},
      {"the compositor tells", 5000, -1, -1, -1, -1, 5000, "wayland"},
      {"XWayland's longer idle changes nothing", 5000, -1, -1, 60000, 90000, 5000, "wayland"},
      {"input in an X client is activity", 5000, -1, -1, 200, -1, 200, "wayland"},
      {"input in our own program is activity", 5000, -1, -1, 60000, 300, 300, "wayland"},
      {"the compositor gone, the idle monitor tells", -1, 7000, -1, 60000, -1, 7000, "gnome"},
      {"the compositor outranks the idle monitor", 9000, 7000, -1, -1, -1, 9000, "wayland"},
      // Five idle minutes answered as 300 (seconds) read as 0.3 s.
      {"a monitor answering seconds does not overrule the compositor", 300000, -1, 300, -1, -1, 300000, "wayland"},
      {"nor GNOME's", -1, 300000, 300, -1, -1, 300000, "gnome"},
      {"the freedesktop monitor where nothing else tells", -1, -1, 7000, -1, -1, 7000, "freedesktop"},
      {"input in our own program under it", -1, -1, 7000, -1, 300, 300, "freedesktop"},
      {"nothing again", -1, -1, -1, 60000, 60000, -1, "none"},
  };
  for (const Case& c : cases) {
    f.wayland->SetIdleMs(c.wayland);
    f.gnome->SetIdleMs(c.gnome);
    f.freedesktop->SetIdleMs(c.freedesktop);
    f.xwayland->SetIdleMs(c.xwayland);
    f.stamp->SetIdleMs(c.stamp);
    EXPECT_EQ(session->IdleMs(), c.idle) << c.what;
    EXPECT_EQ(session->Teller(), c.teller) << c.what;
    EXPECT_EQ(plat::NotedIdleSource(), c.teller) << c.what;
  }
  // The note goes with the host that wrote it.
  session.reset();
  EXPECT_EQ(plat::NotedIdleSource(), "");
}

// Whether the session can wake its watcher decides whether the watcher
// asks at an interval while the user is away: it may rest only when the
// teller (the first whole-session source that answered) wakes it and every
// partial source that answered does too; a source that did not answer, or
// was not asked, is not counted. A wrong "can wake" would leave the
// compositor unasked and the saver start over someone at work.
TEST(SessionIdle, ItCanWakeItsWatcherOnlyWhenEverySourceThatAnsweredCan) {
  // A fake with a wake descriptor of its own (or none).
  class Fake : public plat::FakeIdleSource {
   public:
    explicit Fake(bool wakes) : fd_(wakes ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1) {}
    ~Fake() override {
      if (fd_ >= 0) ::close(fd_);
    }
    int WakeFd() override { return fd_; }

   private:
    int fd_;
  };
  struct Side {
    bool answers, wakes;
  };
  constexpr Side kSilent{false, true}, kWakes{true, true}, kPolled{true, false}, kSilentPolled{false, false};
  struct Case {
    const char* what;
    Side whole1, whole2, partial;
    bool canWake;
  } cases[] = {
      {"a whole-session source that wakes", kWakes, kSilentPolled, kSilentPolled, true},
      {"one that must be asked", kPolled, kSilentPolled, kSilentPolled, false},
      {"the one below the teller is not asked", kWakes, kPolled, kSilentPolled, true},
      {"the one that wakes does not answer", kSilent, kPolled, kSilentPolled, false},
      {"the teller must be asked, whatever the one below it can", kPolled, kWakes, kSilentPolled, false},
      {"a partial source that must be asked", kWakes, kSilentPolled, kPolled, false},
      {"a partial source that wakes", kWakes, kSilentPolled, kWakes, true},
      {"a partial source that does not answer", kWakes, kSilentPolled, kSilentPolled, true},
      {"only a partial source answers", kSilent, kSilent, kWakes, false},
      {"nobody answers", kSilent, kSilent, kSilent, false},
  };
  for (const Case& c : cases) {
    std::vector<plat::SessionIdle::Source> sources;
    for (const auto& [side, whole] : {std::pair{c.whole1, true}, {c.whole2, true}, {c.partial, false}}) {
      auto fake = std::make_unique<Fake>(side.wakes);
      fake->SetIdleMs(side.answers ? 5000 : -1);
      sources.push_back({whole ? "whole" : "partial", std::move(fake), whole});
    }
    plat::SessionIdle session(std::move(sources));
    session.IdleMs();  // the look the answer is of
    EXPECT_EQ(session.CanWake(), c.canWake) << c.what;
  }
}

TEST(SessionIdle, TheNoteIsOneWordOrNothing) {
  testutil::TempHome home;
  EXPECT_EQ(plat::NotedIdleSource(), "");
  EXPECT_TRUE(plat::NoteIdleSource("gnome"));
  EXPECT_EQ(plat::NotedIdleSource(), "gnome");
  EXPECT_FALSE(plat::NoteIdleSource("two words"));
  EXPECT_EQ(plat::NotedIdleSource(), "gnome");
  const std::string path = plat::RuntimeDir() + "/idle-source";
  const std::pair<std::string, const char*> files[] = {
      {"none\n", "none"},
      {"x11", "x11"},
      {"", ""},
      {"\n", ""},
      {"Wayland\n", ""},
      {"none\nx11\n", ""},
      {std::string("none\0\n", 6), ""},
      {"a-very-long-name-that-no-source-has-at-all\n", ""},
  };
  for (const auto& [content, read] : files) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
    }
    EXPECT_EQ(plat::NotedIdleSource(), read) << content;
  }
  EXPECT_TRUE(plat::NoteIdleSource(""));
  EXPECT_EQ(plat::NotedIdleSource(), "");
}

std::vector<std::string> Described(const plat::SessionIdle& session) {
  std::vector<std::string> out;
  for (const plat::SessionIdle::Source& s : session.sources())
    out.push_back(s.name + (s.wholeSession ? "" : " (partial)"));
  return out;
}

TEST(SessionIdle, TheEnvironmentNamesTheSessionsSources) {
  testutil::TempHome home;
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  testutil::EnvVar noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  using Names = std::vector<std::string>;
  struct Case {
    const char *wayland, *type, *display;
    Names sources;
  };
  const std::string xDisplay = x.display();
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Names{"gnome", "freedesktop", "input-stamp (partial)"}},
      {nullptr, "x11", xDisplay.c_str(), Names{"x11", "gnome", "freedesktop", "input-stamp (partial)"}},
      {"wayland-0", nullptr, nullptr, Names{"wayland", "gnome", "freedesktop", "input-stamp (partial)"}},
      {nullptr, "wayland", nullptr, Names{"wayland", "gnome", "freedesktop", "input-stamp (partial)"}},
      {"wayland-0", "wayland", xDisplay.c_str(),
       Names{"wayland", "xwayland (partial)", "gnome", "freedesktop", "input-stamp (partial)"}},
      {"wayland-0", "tty", xDisplay.c_str(),
       Names{"wayland", "xwayland (partial)", "gnome", "freedesktop", "input-stamp (partial)"}},
      // A Wayland display inside an X11 session (a nested compositor) does
      // not make the session's X server partial.
      {"wayland-0", "x11", xDisplay.c_str(), Names{"x11", "gnome", "freedesktop", "input-stamp (partial)"}},
  };
  for (const Case& c : cases) {
    testutil::EnvVar wayland("WAYLAND_DISPLAY", c.wayland);
    testutil::EnvVar type("XDG_SESSION_TYPE", c.type);
    testutil::EnvVar display("DISPLAY", c.display);
    EXPECT_EQ(Described(*plat::OpenSessionIdle(false)), c.sources)
        << (c.wayland ? c.wayland : "-") << " " << (c.type ? c.type : "-") << " " << (c.display ? c.display : "-");
  }
}

// The X server of a Wayland session (an Xvfb nobody types on stands in for
// XWayland) says the user is idle; only the compositor's word counts.
TEST(SessionIdle, OnWaylandTheCompositorTellsAndXWaylandAloneNever) {
  testutil::TempHome home;
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  testutil::FakeCompositor compositor;
  ASSERT_FALSE(compositor.name().empty()) << "no Wayland display for the test";
  testutil::EnvVar noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  testutil::EnvVar display("DISPLAY", x.display().c_str());
  testutil::EnvVar wayland("WAYLAND_DISPLAY", compositor.name().c_str());
  std::unique_ptr<plat::SessionIdle> session = plat::OpenSessionIdle(false);
  plat::IdleSource* xwayland = session->sources()[1].source.get();
  ASSERT_EQ(session->sources()[1].name, "xwayland");
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return xwayland->IdleMs() >= 3000; }))
      << "the X server's idle time did not grow";
  // The seat is not idle (as at every start): the user counts as active.
  EXPECT_EQ(session->IdleMs(), 0);
  EXPECT_EQ(session->Teller(), "wayland");
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return compositor.notifications() == 1; }));
  compositor.SetIdle(true);
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return session->IdleMs() >= 1000; }));
  compositor.SetIdle(false);
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return session->IdleMs() == 0; }));
  // Without the compositor nothing tells, however idle the X server says.
  compositor.DropClients();
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return session->IdleMs() == -1; }));
  EXPECT_GE(xwayland->IdleMs(), 3000);
  EXPECT_EQ(session->Teller(), "none");
}

// On an X11 session the X server sees every input and tells.
TEST(SessionIdle, OnX11TheXServerTells) {
  testutil::TempHome home;
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  testutil::EnvVar noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  testutil::EnvVar noWayland("WAYLAND_DISPLAY", nullptr);
  testutil::EnvVar type("XDG_SESSION_TYPE", "x11");
  testutil::EnvVar display("DISPLAY", x.display().c_str());
  std::unique_ptr<plat::SessionIdle> session = plat::OpenSessionIdle(false);
  ASSERT_TRUE(testutil::WaitUntil(20000, [&] { return session->IdleMs() >= 1000; }));
  EXPECT_EQ(session->Teller(), "x11");
}

}  // namespace
