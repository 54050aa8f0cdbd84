#include "platform/system/safe_save.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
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
  EXPECT_FALSE(plat::FileExists(target_ + ".tmp"));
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
  EXPECT_FALSE(plat::FileExists(target_ + ".tmp"));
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
  EXPECT_FALSE(plat::FileExists(target_ + ".tmp"));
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
  EXPECT_FALSE(plat::FileExists(target_ + ".tmp"));
}

}  // namespace
