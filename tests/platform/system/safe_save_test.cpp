#include "platform/system/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/temp_home.h"

namespace {

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes)) return "<missing>";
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

}  // namespace
