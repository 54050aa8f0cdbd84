#include "platform/system/safe_save.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/left_alone.h"
#include "platform/system/temp_home.h"

namespace {

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, 64 << 20)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(plat::SafeSaveFile(path, text.data(), text.size(), {}).Ok());
}

class SafeSaveTest : public ::testing::Test {
 protected:
  SafeSaveTest() : target_(home_.path() + "/data.ino") {
    hooks_.sleep = [this](uint32_t ms) { sleeps_.push_back(ms); };
  }
  // What the folder holds besides the target: nothing, after any save.
  std::vector<std::string> Others() const {
    std::vector<std::string> names = testutil::FolderEntries(home_.path());
    for (const char* ours : {"data.ino", "xdg-run"})  // the target, the home's runtime folder
      names.erase(std::remove(names.begin(), names.end(), ours), names.end());
    return names;
  }

  testutil::TempHome home_;
  std::string target_;
  plat::SafeSaveHooks hooks_;
  std::vector<uint32_t> sleeps_;
};

TEST_F(SafeSaveTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  WriteText(target_, "old content that is longer than the new one");
  const std::string text = "new";
  plat::SafeSaveResult r = plat::SafeSaveFile(target_, text.data(), text.size(), hooks_);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(ReadText(target_), "new");
  EXPECT_TRUE(Others().empty());
  EXPECT_TRUE(sleeps_.empty());

  // An empty content makes an empty file.
  EXPECT_TRUE(plat::SafeSaveFile(target_, nullptr, 0, hooks_).Ok());
  EXPECT_EQ(ReadText(target_), "");
}

// A file this run leaves alone is never replaced. Once another program has
// removed it, the file system may give its number to a file made later:
// such a file is saved and saved over like any other.
TEST_F(SafeSaveTest, AFileLeftAloneIsNotReplacedAndTheNextToTakeItsNumberIsNotTakenForIt) {
  WriteText(target_, "kept");
  plat::LeaveAloneThisRun(target_);
  EXPECT_EQ(plat::SafeSaveFile(target_, "new", 3, hooks_).failed, plat::SaveStep::kRename);
  EXPECT_EQ(ReadText(target_), "kept");
  ASSERT_EQ(::unlink(target_.c_str()), 0);
  for (int i = 0; i < 20; ++i) {
    const std::string other = home_.path() + "/other" + std::to_string(i) + ".ino";
    // Made, then saved over.
    for (const char* text : {"first", "second"})
      EXPECT_TRUE(plat::SafeSaveFile(other, text, std::strlen(text), hooks_).Ok()) << other;
    EXPECT_EQ(ReadText(other), "second");
  }
}

TEST_F(SafeSaveTest, FailedRenameKeepsTheOldFileAndRemovesTheTemporaryFile) {
  WriteText(target_, "old");
  hooks_.rename = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  const std::string text = "new";
  plat::SafeSaveResult r = plat::SafeSaveFile(target_, text.data(), text.size(), hooks_);
  EXPECT_EQ(r.failed, plat::SaveStep::kRename);
  EXPECT_EQ(r.error, EXDEV);
  EXPECT_EQ(ReadText(target_), "old");
  EXPECT_TRUE(Others().empty());
}

TEST_F(SafeSaveTest, EverySaveWritesATemporaryFileOfItsOwnBesideTheTarget) {
  std::vector<std::string> created;
  hooks_.create = [&created](const char* path) {
    created.push_back(path);
    if (created.size() == 1) {  // the first name is taken: another is tried
      errno = EEXIST;
      return -1;
    }
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  };
  for (const std::string text : {"one", "two"}) {
    ASSERT_TRUE(plat::SafeSaveFile(target_, text.data(), text.size(), hooks_).Ok());
    EXPECT_EQ(ReadText(target_), text);
  }
  ASSERT_EQ(created.size(), 3u);
  for (const std::string& path : created) {
    EXPECT_EQ(path.rfind(plat::SafeSaveTempPrefix(target_), 0), 0u) << path;
    EXPECT_TRUE(plat::IsSafeSaveTempName("data.ino", path.substr(home_.path().size() + 1))) << path;
  }
  EXPECT_NE(created[0], created[1]);
  EXPECT_NE(created[1], created[2]);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_TRUE(Others().empty());
}

TEST(SafeSaveNamesTest, OnlyTheTargetsOwnPatternIsATemporaryName) {
  EXPECT_TRUE(plat::IsSafeSaveTempName("a.ino", "a.ino.tmp.Ab3dZ9"));
  for (const char* name : {"a.ino.tmp", "a.ino.tmp.", "a.ino.tmp.Ab3dZ", "a.ino.tmp.Ab3dZ90", "a.ino.tmp.Ab-dZ9",
                           "a.ino.tmp.Ab.dZ9", "b.ino.tmp.Ab3dZ9", "xa.ino.tmp.Ab3dZ", "a.ino.TMP.Ab3dZ9", "a.ino"}) {
    EXPECT_FALSE(plat::IsSafeSaveTempName("a.ino", name)) << name;
  }
  EXPECT_FALSE(plat::IsSafeSaveTempName("", ".tmp.Ab3dZ9"));
}

// A save that ended early (the program was killed) leaves its temporary file
// behind; the next save of that file removes it, and only what is surely such
// a leftover.
TEST_F(SafeSaveTest, NextSaveRemovesTemporaryFilesLeftByACrash) {
  const std::string folder = home_.path();
  auto touch = [](const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  };
  WriteText(target_, "old");
  touch(target_ + ".tmp.Ab3dE9");  // left by crashed saves: removed
  touch(target_ + ".tmp.zzzzzz");
  std::vector<std::string> kept;
  for (const char* name : {"data.ino.tmp", "data.ino.tmp.abc", "data.ino.tmp.ab-de_", "other.ino.tmp.Ab3dE9"}) {
    touch(folder + "/" + name);  // other names
    kept.push_back(name);
  }
  ASSERT_EQ(::mkdir((target_ + ".tmp.folder").c_str(), 0700), 0);  // not a file
  kept.push_back("data.ino.tmp.folder");
  touch(folder + "/victim");
  ASSERT_EQ(::symlink((folder + "/victim").c_str(), (target_ + ".tmp.link00").c_str()), 0);
  kept.push_back("data.ino.tmp.link00");
  kept.push_back("victim");
  // A save still running holds a lock on its file.
  touch(target_ + ".tmp.Runnin");
  int running = ::open((target_ + ".tmp.Runnin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  kept.push_back("data.ino.tmp.Runnin");
  // Another user's file (only root can make one here).
  if (::geteuid() == 0) {
    touch(target_ + ".tmp.Foreig");
    ASSERT_EQ(::chown((target_ + ".tmp.Foreig").c_str(), 65534, 65534), 0);
    kept.push_back("data.ino.tmp.Foreig");
  }
  std::sort(kept.begin(), kept.end());

  const std::string text = "new";
  ASSERT_TRUE(plat::SafeSaveFile(target_, text.data(), text.size(), hooks_).Ok());
  EXPECT_EQ(ReadText(target_), "new");
  EXPECT_EQ(Others(), kept);
  EXPECT_EQ(ReadText(folder + "/victim"), "x");

  // Once the running save has gone, its file is a leftover too.
  ::close(running);
  EXPECT_EQ(plat::RemoveStaleSafeSaveTemps(target_), 1);
  EXPECT_FALSE(plat::FileExists(target_ + ".tmp.Runnin"));
}

// A save's temporary file is its own until it is renamed: another save of
// the target in the same process, which cleans up first, leaves it alone.
// Also where locks are POSIX ones, as NFS makes them: the process would
// take its own save's lock again, and remove the file under it.
TEST_F(SafeSaveTest, ASaveOfThisProcessKeepsItsTemporaryFileFromAnotherSavesCleanup) {
  for (const char* locks : {"", "nfs-flock"}) {
    SCOPED_TRACE(*locks ? locks : "flock");
    testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", *locks ? locks : nullptr);
    int removed = -1;
    hooks_.write = [&](int fd, const void* data, size_t size) {
      removed = plat::RemoveStaleSafeSaveTemps(target_);
      return static_cast<long>(::write(fd, data, size));
    };
    const std::string text = std::string("saved with ") + (*locks ? locks : "flock");
    EXPECT_TRUE(plat::SafeSaveFile(target_, text.data(), text.size(), hooks_).Ok());
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ReadText(target_), text);
    EXPECT_TRUE(Others().empty());
  }
}

TEST_F(SafeSaveTest, MissingFolderFailsAtCreation) {
  const std::string text = "x";
  std::string path = home_.path() + "/no/such/folder/file.ino";
  plat::SafeSaveResult r = plat::SafeSaveFile(path, text.data(), text.size(), hooks_);
  EXPECT_EQ(r.failed, plat::SaveStep::kCreate);
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_EQ(sleeps_, std::vector<uint32_t>{plat::kSafeSaveRetryDelayMs});
}

// Creating and writing share two attempts, with one pause between them.
struct RetryCase {
  const char* name;
  int createFailures;  // leading failures of the create call
  int writeFailures;   // leading failures of the write call
  plat::SaveStep expected;
  int expectedCreates;
  int expectedWrites;
};

// Printed by the test's name when a case fails.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class SafeSaveRetryTest : public SafeSaveTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SafeSaveRetryTest, SharesTwoAttemptsBetweenCreateAndWrite) {
  const RetryCase& c = GetParam();
  WriteText(target_, "old");
  int creates = 0, writes = 0;
  hooks_.create = [&](const char* path) {
    if (creates++ < c.createFailures) {
      errno = EACCES;
      return -1;
    }
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  };
  hooks_.write = [&](int fd, const void* data, size_t size) -> long {
    if (writes++ < c.writeFailures) {
      // Half of the data reaches the file before the failure: a retry must
      // start again from an empty file.
      EXPECT_EQ(::write(fd, data, size / 2), static_cast<ssize_t>(size / 2));
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  };
  const std::string text = "the new content";
  plat::SafeSaveResult r = plat::SafeSaveFile(target_, text.data(), text.size(), hooks_);
  EXPECT_EQ(r.failed, c.expected);
  EXPECT_EQ(creates, c.expectedCreates);
  EXPECT_EQ(writes, c.expectedWrites);
  // Every case fails once, so exactly one pause comes between the attempts.
  EXPECT_EQ(sleeps_, std::vector<uint32_t>{plat::kSafeSaveRetryDelayMs});
  EXPECT_EQ(ReadText(target_), r.Ok() ? text : "old");
  EXPECT_TRUE(Others().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeSaveRetryTest,
    ::testing::Values(RetryCase{"CreateFailsOnce", 1, 0, plat::SaveStep::kNone, 2, 1},
                      RetryCase{"CreateFailsTwice", 2, 0, plat::SaveStep::kCreate, 2, 0},
                      RetryCase{"WriteFailsOnce", 0, 1, plat::SaveStep::kNone, 1, 2},
                      RetryCase{"WriteFailsTwice", 0, 2, plat::SaveStep::kWrite, 1, 2},
                      RetryCase{"CreateRetryLeavesOneWrite", 1, 1, plat::SaveStep::kWrite, 2, 1}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(SafeSaveTest, StreamFormSavesWhatTheWriterProduces) {
  WriteText(target_, "old");
  plat::SafeSaveResult r = plat::SafeSaveStream(
      target_, [](std::FILE* f) { return std::fputs("streamed", f) >= 0; }, hooks_);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(ReadText(target_), "streamed");

  r = plat::SafeSaveStream(
      target_, [](std::FILE* f) { return std::fputs("half", f) < 0; }, hooks_);
  EXPECT_EQ(r.failed, plat::SaveStep::kWrite);
  EXPECT_EQ(ReadText(target_), "streamed");
  EXPECT_TRUE(Others().empty());
}

// --- The background saver ----------------------------------------------------

// Holds the saver's writes at a gate, so that a test can queue saves while
// one is under way.
class BackgroundSaverTest : public SafeSaveTest {
 protected:
  BackgroundSaverTest() {
    hooks_.write = [this](int fd, const void* data, size_t size) -> long {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        written_.emplace_back(static_cast<const char*>(data), size);
        entered_.notify_all();
        open_.wait(lock, [this] { return gateOpen_; });
      }
      return ::write(fd, data, size);
    };
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  void WaitUntilWriting(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_.wait(lock, [&] { return written_.size() >= count; });
  }
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = true;
    open_.notify_all();
  }
  std::vector<std::string> Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }

  std::mutex mutex_;
  std::condition_variable entered_, open_;
  bool gateOpen_ = false;
  std::vector<std::string> written_;  // every write's content, in order
};

// The caller returns while the disk works; a newer buffer replaces a queued
// one, so only the one under way and the newest reach the disk.
TEST_F(BackgroundSaverTest, NewestQueuedContentReplacesOlderOnes) {
  WriteText(target_, "old");
  plat::BackgroundSaver saver(hooks_);
  saver.Save(target_, Bytes("first"));
  WaitUntilWriting(1);
  EXPECT_TRUE(saver.Busy());
  EXPECT_EQ(saver.LastStatus().finished, 0u);
  saver.Save(target_, Bytes("second"));
  saver.Save(target_, Bytes("third"));
  EXPECT_EQ(ReadText(target_), "old");  // nothing renamed while the write waits
  OpenGate();
  saver.Wait();
  EXPECT_FALSE(saver.Busy());
  EXPECT_EQ(Written(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(ReadText(target_), "third");
  const plat::BackgroundSaver::Status status = saver.LastStatus();
  EXPECT_EQ(status.finished, 2u);
  EXPECT_TRUE(status.result.Ok());
  EXPECT_TRUE(Others().empty());
}

// A failed save is told to the callback and to LastStatus, the old file stays;
// the next good save clears the failure.
TEST_F(BackgroundSaverTest, FailureIsReportedAndKeepsTheOldFile) {
  OpenGate();
  WriteText(target_, "old");
  bool failRename = true;
  hooks_.rename = [&](const char* from, const char* to) {
    if (!failRename) return ::rename(from, to);
    errno = EXDEV;
    return -1;
  };
  plat::BackgroundSaver saver(hooks_);
  std::vector<plat::SaveStep> told;
  saver.SetOnDone([&](const std::string& path, const plat::SafeSaveResult& r) {
    EXPECT_EQ(path, target_);
    told.push_back(r.failed);
  });
  saver.Save(target_, Bytes("new"));
  saver.Wait();
  EXPECT_EQ(saver.LastStatus().result.failed, plat::SaveStep::kRename);
  EXPECT_EQ(saver.LastStatus().result.error, EXDEV);
  EXPECT_EQ(ReadText(target_), "old");
  EXPECT_TRUE(Others().empty());

  failRename = false;
  saver.Save(target_, Bytes("new"));
  saver.Wait();
  EXPECT_TRUE(saver.LastStatus().result.Ok());
  EXPECT_EQ(saver.LastStatus().finished, 2u);
  EXPECT_EQ(told, (std::vector<plat::SaveStep>{plat::SaveStep::kRename, plat::SaveStep::kNone}));
  EXPECT_EQ(ReadText(target_), "new");
}

// Cancel (before the file is deleted) drops the queued content and waits for
// the one under way; SaveNow (the exit save) comes after the one under way
// and replaces a queued one; the saver's end finishes a queued save.
TEST_F(BackgroundSaverTest, CancelSaveNowAndTheEndKeepTheOrderOfSaves) {
  WriteText(target_, "old");
  {
    plat::BackgroundSaver saver(hooks_);
    saver.Save(target_, Bytes("running"));
    WaitUntilWriting(1);
    saver.Save(target_, Bytes("queued"));
    std::thread opener([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      OpenGate();
    });
    saver.Cancel();  // returns only once "running" is on the disk
    EXPECT_EQ(ReadText(target_), "running");
    opener.join();
    saver.Wait();
    EXPECT_EQ(Written(), std::vector<std::string>{"running"});

    const std::string now = "exit";
    saver.Save(target_, Bytes("autosave"));
    EXPECT_TRUE(saver.SaveNow(target_, now.data(), now.size()).Ok());
    saver.Wait();
    EXPECT_EQ(ReadText(target_), "exit");
    EXPECT_EQ(saver.LastStatus().finished, Written().size());

    saver.Save(target_, Bytes("last"));
  }
  EXPECT_EQ(ReadText(target_), "last");
  EXPECT_TRUE(Others().empty());
}

// Killed at any moment, a process saving in the background leaves the old or
// the new content, never a mix; the next save removes what it left behind.
// The child tells the parent over a pipe each time a save is on the disk;
// each round's kill comes a drawn number of finished saves and microseconds
// after that, so it lands anywhere in a save (writing, syncing, renaming)
// however fast the machine is, and never before the first save finished.
TEST_F(SafeSaveTest, BackgroundSaveKilledAtAnyMomentLeavesAWholeFile) {
  const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
  WriteText(target_, a);
  uint32_t seed = 12345;
  auto draw = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 12; ++round) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      plat::BackgroundSaver saver;
      saver.SetOnDone([&](const std::string&, const plat::SafeSaveResult& r) {
        const char c = r.Ok() ? 'd' : 'f';
        (void)!::write(done[1], &c, 1);
      });
      for (int i = 0;; ++i) {
        const std::string& text = (i % 2) ? a : b;
        saver.Save(target_, std::vector<uint8_t>(text.begin(), text.end()));
        saver.Wait();
      }
    }
    ::close(done[1]);
    // Wait for 1 to 3 finished saves; the first one wrote the new content.
    const uint32_t saves = 1 + draw(3);
    for (uint32_t got = 0; got < saves; ++got) {
      pollfd p{done[0], POLLIN, 0};
      char c = 0;
      const bool told = ::poll(&p, 1, 60000) == 1 && ::read(done[0], &c, 1) == 1;
      if (!told || c != 'd') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(done[0]);
        FAIL() << "round " << round << ": " << (told ? "a save failed" : "no save finished within 60 s");
      }
    }
    ::usleep(draw(4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(done[0]);
    const std::string now = ReadText(target_);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  WriteText(target_, "after");
  EXPECT_TRUE(Others().empty());
}

}  // namespace
