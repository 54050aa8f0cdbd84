// The high-score file: its exact bytes, the digest check on reading, the
// parser's refusals, the path limit, and MD5 itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "suite/game_services.h"
#include "minigames/shell/high_score_table.h"
#include "minigames/shell/md5.h"
#include "island/core/temp_home.h"
#include "platform/system/fifo.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/notices.h"
#include "platform/system/unreadable.h"

namespace {

CWideString Folder(const std::string& path) { return CWideString::FromUtf8(path + "/"); }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

CHighScoreTable TesselTable() {
  CHighScoreTable table(kTesselScoreCapacity, kTesselScoreSalt);
  table.SetHeader(kTesselScoreGameId, kTesselScoreVersion, kTesselScoreTitle);
  return table;
}

// "A" 500 and "B" 700 into <folder>/HighScores.sco: the result code.
int WriteTwoEntries(const std::string& folder) {
  CHighScoreTable table = TesselTable();
  table.AddRecord(u"A", 500);
  table.AddRecord(u"B", 700);
  table.SortAndTrim();
  return table.WriteFile(Folder(folder), false);
}

TEST(Md5, MatchesTheRfcVectors) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Md5Hex(c.text, std::string(c.text).size()), c.digest) << c.text;
    // Fed in pieces across block edges, the digest is the same.
    CMd5 md5;
    const std::string text = c.text;
    for (size_t i = 0; i < text.size(); i += 7) md5.Update(text.data() + i, std::min<size_t>(7, text.size() - i));
    uint8_t digest[16];
    md5.Final(digest);
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, c.digest) << c.text;
  }
}

TEST(HighScoreTable, TwoEntriesAreWrittenExactly) {
  island_test::TempHome home;
  ASSERT_EQ(WriteTwoEntries(home.path()), CHighScoreTable::kOk);

  const std::string body = "1004|10|Vrn Tessel II\nB|700|\nA|500|\n";
  const std::string salt = CWideString(kTesselScoreSalt).ToUtf8();
  ASSERT_EQ(salt.size(), 11u);
  const std::string expected = body + Md5Hex((body + salt).data(), body.size() + salt.size());
  EXPECT_EQ(ReadText(home.path() + "/HighScores.sco"), expected);

  CHighScoreTable back = TesselTable();
  ASSERT_EQ(back.ReadFile(Folder(home.path())), CHighScoreTable::kOk);
  EXPECT_TRUE(back.IsDigestValid());
  EXPECT_EQ(back.GetGameId(), 1004u);
  EXPECT_EQ(back.GetVersion(), 10u);
  EXPECT_TRUE(back.GetTitle() == u"Vrn Tessel II");
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_TRUE(back.GetRecord(0).name == u"B");
  EXPECT_EQ(back.GetRecord(1).score, 500);
}

// A file kept from an earlier build, its digest made by another MD5
// (md5sum over the text and the territory game's salt): the table reads it
// as valid and writes the same records to the same bytes.
TEST(HighScoreTable, AKeptFileReadsAndIsWrittenAgainByteForByte) {
  const std::string kept = ReadText(std::string(ZEPH_TEST_DIR) + "/fixtures/HighScores.sco");
  ASSERT_EQ(kept.substr(kept.size() - 32), "e9fa9847e4d84eb7ea05d60972d28577");
  CHighScoreTable back = TesselTable();
  ASSERT_TRUE(back.Parse(kept));
  EXPECT_TRUE(back.IsDigestValid());
  ASSERT_EQ(back.GetCount(), 2);

  island_test::TempHome home;
  ASSERT_EQ(WriteTwoEntries(home.path()), CHighScoreTable::kOk);
  EXPECT_EQ(ReadText(home.path() + "/HighScores.sco"), kept);
}

// Files as a reader meets them: the result, the digest flag and the records
// read.
TEST(HighScoreTable, ReadsWhatItIsGiven) {
  CHighScoreTable writer = TesselTable();
  writer.AddRecord(u"Ann", 900);
  writer.AddRecord(u"Bob", 300);
  const std::string good = writer.Format(false);
  std::string flipped = good;
  flipped[good.find("900")] = '8';
  const std::string body = good.substr(0, good.rfind('\n') + 1);

  const struct {
    const char* what;
    std::string text;
    int result;
    bool digestValid;
    int records;
  } cases[] = {
      {"as written", good, CHighScoreTable::kOk, true, 2},
      {"a changed record", flipped, CHighScoreTable::kOk, false, 2},
      // The digest then stands on a line of its own and fails as a record.
      {"a trailing line feed", good + "\n", CHighScoreTable::kBadText, false, 2},
      {"no digest", body, CHighScoreTable::kOk, false, 2},
      {"a digest line too long", body + std::string(56, 'a'), CHighScoreTable::kOk, false, 2},
      {"a negative score", "1004|10|Vrn Tessel II\nAnn|-5|\n", CHighScoreTable::kBadText, false, 0},
      {"an empty name", "1004|10|Vrn Tessel II\n|5|\n", CHighScoreTable::kBadText, false, 0},
      {"game id 0", "0|10|Vrn Tessel II\n", CHighScoreTable::kBadText, false, 0},
      {"an empty title", "1004|10|\n", CHighScoreTable::kBadText, false, 0},
      {"no line feed at all", "1004|10|Vrn Tessel II", CHighScoreTable::kBadText, false, 0},
      {"an empty file", "", CHighScoreTable::kOk, true, 0},
      {"digits then junk in a number", "1004x|10|T\nAnn|42points|\n", CHighScoreTable::kOk, false, 1},
  };
  for (const auto& c : cases) {
    island_test::TempHome home;
    WriteText(home.path() + "/HighScores.sco", c.text);
    CHighScoreTable table = TesselTable();
    EXPECT_EQ(table.ReadFile(Folder(home.path())), c.result) << c.what;
    EXPECT_EQ(table.IsDigestValid(), c.digestValid) << c.what;
    EXPECT_EQ(table.GetCount(), c.records) << c.what;
  }
}

TEST(HighScoreTable, RefusesBadRecordsAndLongPaths) {
  CHighScoreTable table(2, kTesselScoreSalt);
  EXPECT_FALSE(table.AddRecord(u"a|b", 10));
  EXPECT_FALSE(table.AddRecord(u"", 10));
  EXPECT_FALSE(table.AddRecord(u"neg", -1));
  EXPECT_TRUE(table.AddRecord(u"one", 10));
  EXPECT_TRUE(table.AddRecord(u"two", 20));
  table.SortAndTrim();
  EXPECT_FALSE(table.Qualifies(10));  // full: an equal score does not enter
  EXPECT_TRUE(table.Qualifies(11));
  EXPECT_FALSE(table.AddRecord(u"same", 10));

  CHighScoreTable reader = TesselTable();
  const CWideString longFolder = CWideString::FromUtf8(std::string(245, 'f'));
  EXPECT_EQ(reader.ReadFile(longFolder), CHighScoreTable::kPathTooLong);
  EXPECT_EQ(reader.WriteFile(longFolder, true), CHighScoreTable::kPathTooLong);
  CWideString path;
  EXPECT_TRUE(BuildHighScoresPath(u"dir\\", path));
  EXPECT_TRUE(path == u"dir\\HighScores.sco");
  EXPECT_TRUE(BuildHighScoresPath(u"", path));
  EXPECT_TRUE(path == u"HighScores.sco");

  island_test::TempHome home;
  EXPECT_EQ(reader.ReadFile(Folder(home.path())), CHighScoreTable::kCannotOpen);
}

TEST(HighScoreTable, TheGameExportsItsListToTheSettingsAndTheFile) {
  island_test::TempHome home;
  CInoFile store;
  store.NewDocument(1);
  CHighScoreList list;
  list.Insert(u"Zed", 120);
  list.Insert(u"Amy", 450);
  list.Insert(u"Tie", 120);
  SaveAndExportHighScores(list, store, Folder(home.path()));

  const CInoSection* section = store.FindSection("high_scores");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetInt("count", 0), 3);
  EXPECT_STREQ(section->FindValue("1_name"), "Amy");
  EXPECT_STREQ(section->FindValue("2_name"), "Tie");  // a new score goes before an equal one

  CHighScoreTable back = TesselTable();
  ASSERT_EQ(back.ReadFile(Folder(home.path())), CHighScoreTable::kOk);
  EXPECT_TRUE(back.IsDigestValid());
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_TRUE(back.GetRecord(0).name == u"Amy");
  EXPECT_EQ(back.GetRecord(2).score, 120);
}

// What stands at the table's place and is no table a game may write over
// is kept aside and said before the table is written (the territory game
// writes it without reading it first); a table whose digest is wrong, or
// an empty one, is a table and is written over.
TEST(HighScoreTable, WhatIsNoTableIsKeptAsideBeforeItIsWrittenOver) {
  namespace fs = std::filesystem;
  enum class Make { kFifo, kFolder, kTooLarge, kBadText, kWrongDigest, kEmpty };
  const struct {
    const char* what;
    Make make;
    const char* said;  // "": written over, nothing said
  } cases[] = {
      {"a FIFO", Make::kFifo, "HighScores.sco was damaged."},
      {"a folder", Make::kFolder, "HighScores.sco was damaged."},
      {"a file too large", Make::kTooLarge, "HighScores.sco is too large."},
      {"text that does not parse", Make::kBadText, "HighScores.sco was damaged."},
      {"a wrong digest", Make::kWrongDigest, ""},
      {"an empty file", Make::kEmpty, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    island_test::TempHome home;
    const std::string file = home.path() + "/HighScores.sco";
    switch (c.make) {
      case Make::kFifo: testutil::MakeFifo(file); break;
      case Make::kFolder: fs::create_directories(file + "/inside"); break;
      case Make::kTooLarge:
        WriteText(file, "1004|10|Vrn Tessel II\n");
        fs::resize_file(file, kMaxScoreListBytes + 1);  // sparse: no disk
        break;
      case Make::kBadText: WriteText(file, "no table"); break;
      case Make::kWrongDigest: WriteText(file, "1004|10|Vrn Tessel II\nAnn|5|\n0123"); break;
      case Make::kEmpty: WriteText(file, ""); break;
    }
    plat::TakeNotices();
    int written = -1;
    const auto write = [&] {
      testutil::CannotReadEverything asAUser;
      written = WriteTwoEntries(home.path());
    };
    ASSERT_TRUE(testutil::ReturnsWithoutAWriter(file, write)) << "waited on the FIFO";
    EXPECT_EQ(written, CHighScoreTable::kOk);
    CHighScoreTable back = TesselTable();
    EXPECT_EQ(back.ReadFile(Folder(home.path())), CHighScoreTable::kOk);
    EXPECT_EQ(back.GetCount(), 2);
    const std::vector<std::string> notices = plat::TakeNotices();
    if (*c.said) {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0], std::string("The high-score table\n") + c.said + "\nIt is kept as\nHighScores.sco.broken.");
      EXPECT_TRUE(fs::exists(fs::symlink_status(file + ".broken")));
    } else {
      EXPECT_TRUE(notices.empty());
      EXPECT_FALSE(fs::exists(file + ".broken"));
    }
  }
}

// A table that cannot be read now (another program keeps it from being
// opened, as a file server does) or may not be read (its mode shuts the
// user out) is no damaged one: a game's start leaves it as it is, and no
// record is written over it in the run, also once it can be read again
// (the table written then would lack the records it holds, which were
// never read). The player is told once, why and what to do.
TEST(HighScoreTable, OneThatCannotBeReadNowOrMayNotBeReadIsNeitherKeptAsideNorWrittenOver) {
  namespace fs = std::filesystem;
  // Both homes live to the end: the file a run leaves alone is known by its
  // inode too, which the second one's file must not take.
  island_test::TempHome homes[2];
  for (const bool leased : {true, false}) {
    SCOPED_TRACE(leased ? "leased" : "mode 000");
    const island_test::TempHome& home = homes[leased ? 0 : 1];
    const std::string file = home.path() + "/HighScores.sco";
    ASSERT_EQ(WriteTwoEntries(home.path()), CHighScoreTable::kOk);
    const std::string bytes = ReadText(file);
    plat::TakeNotices();
    const auto addARecord = [&] {
      CHighScoreTable table = TesselTable();
      EXPECT_EQ(table.ReadFile(Folder(home.path())), CHighScoreTable::kNotNow);
      EXPECT_EQ(table.GetCount(), 0);
      table.AddRecord(u"C", 900);
      EXPECT_EQ(table.WriteFile(Folder(home.path()), false), CHighScoreTable::kNotNow);
    };
    if (leased) {
      const testutil::KeptFromOpening lease(file);
      ASSERT_TRUE(lease.Held());
      EXPECT_FALSE(KeepUnusableHighScoresAside(Folder(home.path())));
      addARecord();
    } else {
      testutil::MakeUnreadable(file);
      {
        const testutil::CannotReadEverything asAUser;
        EXPECT_FALSE(KeepUnusableHighScoresAside(Folder(home.path())));
        addARecord();
      }
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    addARecord();
    EXPECT_EQ(ReadText(file), bytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".broken")));
    const std::string why = leased ? " cannot be read now.\nIt is left as it is; nothing\nis written over it until\n"
                                     "the game starts again."
                                   : " " + testutil::MayNotReadMode000() +
                                         "It is left as it is; nothing is written over it.\n" +
                                         testutil::kGiveItBack + ".";
    EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"The high-score table\nHighScores.sco" + why});
  }
}

}  // namespace
