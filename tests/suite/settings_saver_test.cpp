// The settings file's writer: the autosave's bytes written off the caller's
// thread, the exit save after it, a failing save told once, then its
// recovery once, and the exit save that fails told with why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/temp_home.h"
#include "suite/settings_saver.h"

namespace {

// A store of one document holding section "main" with `value`.
struct OneDocument {
  // Builds document 1 in its own store with one section "main" whose "v" is `value`; the section
  // is added before FindSection, so the lookup finds it.
  explicit OneDocument(const char* value) {
    doc = store.NewDocument(1);
    store.AddSection(doc, "main", CInoFile::kSectionRoom);
    store.FindSection("main")->SetValue("v", value);
  }
  CInoFile store;
  int doc = -1;
};

// Reads `path` back through a fresh CInoFile with scramble 1 and gives the "v" of section "main".
// A file that will not load, has no section or has no value gives "(none)", so a missing file is
// told apart from any saved value.
std::string ValueIn(const std::string& path) {
  CInoFile file;
  file.SetScramble(1);
  if (file.LoadFile(CWideString::FromUtf8(path).c_str()) < 0 || !file.FindSection("main")) return "(none)";
  const char* v = file.FindSection("main")->FindValue("v");
  return v ? v : "(none)";
}

TEST(SettingsSaver, QueuedAndImmediateSavesLandInOrder) {
  testutil::TempHome home;
  // Drains notices left from before, so the final empty check sees only this test's.
  plat::TakeNotices();
  const std::string path = home.path() + "/Settings.ino";
  CSettingsSaver saver("test");
  OneDocument first("1"), second("2");
  ASSERT_TRUE(saver.Queue(first.store, first.doc, path));
  saver.Wait();
  EXPECT_EQ(ValueIn(path), "1");
  EXPECT_TRUE(saver.LastStatus().result.Ok());
  // The exit save comes after a queued one and is what stays.
  ASSERT_TRUE(saver.Queue(first.store, first.doc, path));
  // The queue holds "1" when "2" is saved at once; after Wait the file holds "2", so the queued
  // write must not land after SaveNow.
  EXPECT_TRUE(saver.SaveNow(second.store, second.doc, path));
  saver.Wait();
  EXPECT_EQ(ValueIn(path), "2");
  EXPECT_TRUE(plat::TakeNotices().empty());
}

TEST(SettingsSaver, AFailingSaveIsToldOnceAndItsRecoveryOnce) {
  testutil::TempHome home;
  plat::TakeNotices();
  const std::string folder = home.path() + "/gone";
  const std::string bad = folder + "/Settings.ino";
  CSettingsSaver saver("test");
  OneDocument doc("1");
  for (int i = 0; i < 3; ++i) {  // the folder is missing: every save fails
    ASSERT_TRUE(saver.Queue(doc.store, doc.doc, bad));
    saver.Wait();
    EXPECT_FALSE(saver.LastStatus().result.Ok());
  }
  EXPECT_FALSE(saver.SaveNow(doc.store, doc.doc, bad));
  std::vector<std::string> told = plat::TakeNotices();
  // Three failing autosaves and a failing SaveNow give one notice between them, and it names the
  // failure and the file.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot be saved"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("Settings.ino"), std::string::npos) << told[0];

  // Creating the missing folder lets the next saves succeed. The first success writes "1" and the
  // second is one more success, yet the notices taken after both hold only the recovery message.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_TRUE(saver.Queue(doc.store, doc.doc, bad));
  saver.Wait();
  EXPECT_EQ(ValueIn(bad), "1");
  ASSERT_TRUE(saver.Queue(doc.store, doc.doc, bad));
  saver.Wait();
  told = plat::TakeNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "The game is saved again.");
}

// The save at the end that fails is told then, with why, also after the
// saves before it failed and were told; the save before it stays.
TEST(SettingsSaver, TheSaveAtTheEndThatFailsIsToldWithWhyAndTheSaveBefore) {
  struct Case {
    int error;
    bool savedBefore;
    const char* why;
    const char* before;
  };
  // Each error is fed to the write hook. EACCES alone runs without an earlier SaveNow, so its
  // notice says nothing was saved and the file stays absent.
  const Case cases[] = {
      {ENOSPC, true, "\nthe disk is full.\n", "The save before is kept as it was;"},
      {EROFS, true, "\nthe disk is read-only.\n", "The save before is kept as it was;"},
      {EACCES, false, "\nits folder game\nmay not be written.\n", "Nothing was saved before;"},
      {EIO, true, "\ninput/output error.\n", "The save before is kept as it was;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testutil::TempHome home;
    plat::TakeNotices();
    const std::string folder = home.path() + "/game";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/Settings.ino";
    bool fail = false;
    // The no-op sleep keeps retries from waiting; the write hook passes writes through until
    // `fail` is set, then returns -1 with the case's errno.
    plat::SafeSaveHooks hooks;
    hooks.sleep = [](uint32_t) {};
    hooks.write = [&](int fd, const void* data, size_t size) -> long {
      if (!fail) return ::write(fd, data, size);
      errno = c.error;
      return -1;
    };
    CSettingsSaver saver("test", hooks);
    OneDocument first("1"), second("2");
    if (c.savedBefore) {
      ASSERT_TRUE(saver.SaveNow(first.store, first.doc, path));
    }
    // Set only after the first SaveNow, so that save reaches the disk.
    fail = true;
    ASSERT_TRUE(saver.Queue(first.store, first.doc, path));
    saver.Wait();
    // The autosave's own notice is taken here, so the exit save's notice is counted alone.
    ASSERT_EQ(plat::TakeNotices().size(), 1u) << "the failing autosave";

    EXPECT_FALSE(saver.SaveAtExit(second.store, second.doc, path));
    const std::vector<std::string> told = plat::TakeNotices();
    ASSERT_EQ(told.size(), 1u);
    // rfind at position 0 matches only when the message begins with this heading.
    EXPECT_EQ(told[0].rfind("The game cannot be saved\nas it ends (Settings.ino):", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(c.why), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(c.before), std::string::npos) << told[0];
    // The failing saves leave the earlier file with "1" untouched, and leave no file where there
    // was none.
    EXPECT_EQ(ValueIn(path), c.savedBefore ? "1" : "(none)");
  }
}

TEST(SettingsSaver, ADocumentThatCannotBeSerialisedIsAFailedSave) {
  plat::TakeNotices();
  CSettingsSaver saver("test");
  CInoFile empty;
  // Neither an empty store's document 3 nor document 0 with an empty path can be queued; the two
  // failures give one notice.
  EXPECT_FALSE(saver.Queue(empty, 3, "/nowhere/Settings.ino"));
  EXPECT_FALSE(saver.Queue(empty, 0, ""));
  EXPECT_EQ(plat::TakeNotices().size(), 1u);
}

}  // namespace
