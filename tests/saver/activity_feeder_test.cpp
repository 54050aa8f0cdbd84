#include "saver/host/activity_feeder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "support/wait.h"

namespace {

// The events a feeder sets, in a home of the test's own.
class ActivityFeeder : public ::testing::Test {
 protected:
  testutil::TempHome home;
  std::unique_ptr<plat::NamedEvent> activity = plat::NamedEvent::Open("activity");
  std::unique_ptr<plat::NamedEvent> powerOn = plat::NamedEvent::Open("power");
};

// Each step starts from a cleared event (or one another program set), so
// that "active" is what the feeder itself did in that step.
TEST_F(ActivityFeeder, ActivityFollowsTheIdleTimeTheInhibitionAndAResumeSetsPowerOn) {
  plat::FakeIdleSource display(-1), stamp(-1);
  plat::FakeInhibitionSource inhibition;
  const int64_t base = plat::SuspendedMs();
  CActivityFeeder feeder({&display, &stamp}, &inhibition, activity.get(), powerOn.get(), 2000);
  struct Step {
    const char* what;
    int64_t displayIdle, stampIdle, suspended;
    bool setByOthers;  // someone else sets the event before the step
    bool active, power;
    int64_t next;  // when the next look is due (the fakes cannot wake it)
    bool inhibited = false;  // the session is asked not to go idle
    int64_t now = 0;         // the steady clock (ms)
  };
  const Step steps[] = {
      {"left set by an earlier host", 5000, -1, 0, true, false, false, 500},
      {"nobody can tell: taken as active", -1, -1, 0, false, true, false, 5000},
      {"idle a while", 5000, -1, 0, false, false, false, 500},
      {"a key on the display", 200, -1, 0, false, true, false, 800},
      {"still within the second", 900, -1, 0, false, true, false, 100},
      {"a second passed", 1000, -1, 0, false, false, false, 500},
      {"our own program's input", 60000, 300, 0, false, true, false, 700},
      {"idle again", 60000, 2000, 0, false, false, false, 500},
      {"set by another program: left to it", 60000, 2000, 0, true, true, false, 500},
      {"woken from a suspend", 60000, 2000, 3000000, false, false, true, 500},
      // A film: the user counts as active, and nothing is asked until the
      // inhibition's end wakes the feeder; the end counts as input.
      {"inhibited", 60000, -1, 3000000, false, true, false, -1, true, 10000},
      {"inhibited, the user long away", 600000, -1, 3000000, false, true, false, -1, true, 500000},
      {"inhibited, nothing can tell", -1, -1, 3000000, false, true, false, 5000, true, 500500},
      {"released", 600000, -1, 3000000, false, true, false, 1000, false, 600000},
      {"released half a second ago", 600500, -1, 3000000, false, true, false, 500, false, 600500},
      {"released a second ago", 601000, -1, 3000000, false, false, false, 500, false, 601000},
      {"a key after the release", 200, -1, 3000000, false, true, false, 800, false, 700000},
      {"idle again", 5000, -1, 3000000, false, false, false, 500, false, 704800},
  };
  for (const Step& s : steps) {
    display.SetIdleMs(s.displayIdle);
    inhibition.SetInhibited(s.inhibited);
    stamp.SetIdleMs(s.stampIdle);
    if (s.setByOthers)
      activity->Set();
    else
      activity->Reset();
    powerOn->Reset();
    EXPECT_EQ(feeder.Step(base + s.suspended, s.now), s.next) << s.what;
    EXPECT_EQ(activity->IsSet(), s.active) << s.what;
    EXPECT_EQ(powerOn->IsSet(), s.power) << s.what;
  }
}

// A source that wakes its watcher through a pipe when input comes, as the
// display's idle alarm does.
class WakingSource : public plat::IdleSource {
 public:
  WakingSource() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~WakingSource() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int64_t IdleMs() override {
    ++looks;
    const int64_t ms = idle.load();
    if (ms >= 1000) ++awayLooks;
    return ms;
  }
  int WakeFd() override { return fds_[0]; }
  void WakeOnInputAfterIdle(int64_t ms) override { threshold = ms; }
  bool TakeWakes() override {
    char buf[16];
    bool any = false;
    while (::read(fds_[0], buf, sizeof buf) > 0) any = true;
    return any;
  }
  void Input() {
    idle = 0;
    Wake();
  }
  // Readable news without input (the idle alarm's, or the end of the
  // stream of a broken connection).
  void Wake() { EXPECT_EQ(::write(fds_[1], "i", 1), 1); }

  std::atomic<int64_t> idle{60000};
  std::atomic<int> looks{0};
  std::atomic<int> awayLooks{0};  // looks that found the user away (a second or more idle)
  std::atomic<int64_t> threshold{-1};

 private:
  int fds_[2] = {-1, -1};
};

// A display whose connection breaks: the broken connection is found as the
// feeder takes the source's news after a look (the end of the stream is
// read there), and the source then leaves the wait, as a lost display does.
class LosingSource : public WakingSource {
 public:
  int64_t IdleMs() override {
    if (armed_) lookedSinceArmed_ = true;
    return WakingSource::IdleMs();
  }
  int WakeFd() override { return lost ? -1 : WakingSource::WakeFd(); }
  bool TakeWakes() override {
    const bool news = WakingSource::TakeWakes();
    if (lookedSinceArmed_) lost = true;
    return news && !lost;
  }
  // The connection breaks while the user is away: the end of its stream
  // wakes the feeder.
  void Break() {
    armed_ = true;
    Wake();
  }

  std::atomic<bool> lost{false};

 private:
  std::atomic<bool> armed_{false};
  std::atomic<bool> lookedSinceArmed_{false};
};

// The feeder's Run on a thread of its own, with a stop pipe and a watch of
// the session; stopped and joined whatever the test found. The session
// has ended when its watch says so, or when `ended` does.
class RunningFeeder {
 public:
  explicit RunningFeeder(CActivityFeeder& feeder, std::function<bool()> ended = nullptr) {
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(::pipe2(session_, O_CLOEXEC | O_NONBLOCK), 0);
    thread_ = std::thread([this, &feeder, ended] {
      feeder.Run(stop_[0], {session_[0]}, [this, ended] { return sessionEnded_.load() || (ended && ended()); });
      done = true;
    });
  }
  ~RunningFeeder() {
    [[maybe_unused]] ssize_t n = ::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : {stop_[0], stop_[1], session_[0], session_[1]}) ::close(fd);
  }
  RunningFeeder(const RunningFeeder&) = delete;
  RunningFeeder& operator=(const RunningFeeder&) = delete;

  // The session's watch says the session ended.
  void EndSession() {
    sessionEnded_ = true;
    EXPECT_EQ(::write(session_[1], "x", 1), 1);
  }

  std::atomic<bool> done{false};

 private:
  int stop_[2] = {-1, -1};
  int session_[2] = {-1, -1};
  std::atomic<bool> sessionEnded_{false};
  std::thread thread_;
};

// The feeder's own loop: a look when a source wakes it, one more when the
// second of activity has passed, and an end when its stop descriptor or
// the session's watch says so.
TEST_F(ActivityFeeder, RunLooksWhenWokenAndAfterTheSecondOfActivity) {
  WakingSource source;
  CActivityFeeder feeder({&source}, nullptr, activity.get(), powerOn.get());
  RunningFeeder run(feeder);

  ASSERT_TRUE(testutil::WaitUntil(5000, [&] { return source.looks >= 1; }));
  EXPECT_EQ(source.threshold, 1000);
  EXPECT_FALSE(activity->IsSet());
  source.Input();
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return activity->IsSet(); })) << "input did not wake the feeder";
  // Nothing wakes it now but its own time: the activity ends by it.
  const int away = source.awayLooks;
  source.idle = 5000;
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return !activity->IsSet(); })) << "the activity did not end";
  // Its own clear of the event is no news: the look that cleared it is the
  // last until the next input.
  source.Input();
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return activity->IsSet(); })) << "input did not wake the feeder";
  EXPECT_EQ(source.awayLooks - away, 1) << "the feeder looked again after clearing the event itself";

  // The session's watch: the feeder ends when it says the session ended.
  run.EndSession();
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return run.done.load(); })) << "the feeder did not end with the session";
}

// The display is found gone as the feeder takes its news after a look: the
// display's descriptor has left the wait with it, and nothing else would
// wake the feeder, so the session's end must be seen before the wait.
TEST_F(ActivityFeeder, RunEndsWhenItsDisplayIsFoundLostAfterALook) {
  LosingSource display;
  CActivityFeeder feeder({&display}, nullptr, activity.get(), powerOn.get());
  RunningFeeder run(feeder, [&] { return display.lost.load(); });

  ASSERT_TRUE(testutil::WaitUntil(5000, [&] { return display.looks >= 1; }));
  display.Break();
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return display.lost.load(); })) << "the feeder did not look";
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return run.done.load(); }))
      << "the feeder went on waiting after its display was lost";
}

// Another program clears the activity event after the feeder's look has set
// it and before the feeder has taken the folder's news up to then as that
// look's own, so the clear wakes nothing: the feeder must see it in the
// event and set it again. A film holds the session here, so that no look is
// due until the film ends: an event left clear would have the screen saver
// start over the film once its time-out has passed.
TEST_F(ActivityFeeder, RunSetsAgainAnActivityClearedBetweenItsLookAndTheFoldersNews) {
  WakingSource source;  // the user long away
  plat::FakeInhibitionSource film;
  film.SetInhibited(true);
  CActivityFeeder feeder({&source}, &film, activity.get(), powerOn.get());
  std::atomic<bool> toClear{true};
  std::atomic<bool> wasSet{false};  // the look had set what was cleared
  feeder.SetAfterLook([&] {
    if (!toClear.exchange(false)) return;
    wasSet = activity->IsSet();
    activity->Reset();
  });
  RunningFeeder run(feeder);

  ASSERT_TRUE(testutil::WaitUntil(5000, [&] { return !toClear.load(); })) << "the feeder did not look";
  EXPECT_TRUE(wasSet) << "the film did not keep the user active";
  EXPECT_TRUE(testutil::WaitUntil(5000, [&] { return activity->IsSet(); }))
      << "the activity cleared by another program stayed clear under the film";
}

}  // namespace
