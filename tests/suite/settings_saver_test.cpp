// The settings file's writer: the autosave's bytes written off the caller's
// thread, the exit save after it, and a failing save told once, then its
// recovery once.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/temp_home.h"
#include "suite/settings_saver.h"

namespace {

// A store of one document holding section "main" with `value`.
struct OneDocument {
  explicit OneDocument(const char* value) {
    doc = store.NewDocument(1);
    store.AddSection(doc, "main", CInoFile::kSectionRoom);
    store.FindSection("main")->SetValue("v", value);
  }
  CInoFile store;
  int doc = -1;
};

std::string ValueIn(const std::string& path) {
  CInoFile file;
  file.SetScramble(1);
  if (file.LoadFile(CWideString::FromUtf8(path).c_str()) < 0 || !file.FindSection("main")) return "(none)";
  const char* v = file.FindSection("main")->FindValue("v");
  return v ? v : "(none)";
}

TEST(SettingsSaver, QueuedAndImmediateSavesLandInOrder) {
  testutil::TempHome home;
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
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot be saved"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("Settings.ino"), std::string::npos) << told[0];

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

TEST(SettingsSaver, ADocumentThatCannotBeSerialisedIsAFailedSave) {
  plat::TakeNotices();
  CSettingsSaver saver("test");
  CInoFile empty;
  EXPECT_FALSE(saver.Queue(empty, 3, "/nowhere/Settings.ino"));
  EXPECT_FALSE(saver.Queue(empty, 0, ""));
  EXPECT_EQ(plat::TakeNotices().size(), 1u);
}

}  // namespace
