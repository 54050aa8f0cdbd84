// The territory game's earnings report: wood under its own name, appended to
// the file the main program reads, and a fresh file when the named one
// cannot be loaded.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "suite/game_services.h"
#include "island/core/temp_home.h"
#include "minigames/shell/earnings.h"
#include "platform/system/files.h"

namespace {

// Reads the "PlugInData" value of the main key, the path the reports are written to; it stays
// empty while nothing has set it.
CWideString ReportPath() {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString path;
  key.GetString(path, u"PlugInData", nullptr);
  return path;
}

// "name:resource:amount;" for every report section, and the first section.
std::string Reports(const CWideString& path, std::string* first = nullptr) {
  CInoFile file;
  // A load below zero gives "unreadable" instead of an empty list, so a missing file is told apart
  // from one without reports.
  file.SetScramble(1);
  if (file.LoadFile(path.c_str()) < 0) return "unreadable";
  if (first && file.GetSectionCount() > 0) *first = file.GetSection(0)->GetName();
  std::string seen;
  for (int i = 0; i < file.GetSectionCount(); ++i) {
    CInoSection* s = file.GetSection(i);
    // Only the report sections are collected; other sections, such as the "main" one at the front,
    // are skipped.
    if (std::string(s->GetName()) != "ZephPlugInInfo") continue;
    seen += std::string(s->FindValue("plugin_name")) + ":" + s->FindValue("1_res_name") + ":" +
            s->FindValue("1_res_add") + ";";
  }
  return seen;
}

// Sets the program folder, with a trailing slash, for the scope and clears it on the way out, so
// later tests do not write into a removed home.
struct ProgramFolder {
  explicit ProgramFolder(const std::string& path) { SetProgramFolder(CWideString::FromUtf8(path + "/")); }
  ~ProgramFolder() { SetProgramFolder(CWideString()); }
};

TEST(Earnings, ReportsAccumulateInOneFile) {
  island_test::TempHome home;
  ProgramFolder folder(home.path());
  // An amount of 0 returns 0 but writes no file and sets no registry path.
  EXPECT_EQ(WriteGameReport(kTesselEarnings, 0), 0);
  EXPECT_TRUE(ReportPath().IsEmpty());
  EXPECT_FALSE(plat::FileExists(home.path() + "/PlugInData.ino"));

  // Both reports are appended to one file, and the registry now names PlugInData.ino in the
  // program folder.
  ASSERT_EQ(WriteGameReport(kTesselEarnings, 40), 0);
  ASSERT_EQ(WriteGameReport(kTesselEarnings, 2), 0);
  ASSERT_TRUE(ReportPath() == CWideString::FromUtf8(home.path() + "/PlugInData.ino"));
  std::string first;
  EXPECT_EQ(Reports(ReportPath(), &first), "Tessel II:wood:40;Tessel II:wood:2;");
  EXPECT_EQ(first, "main");
}

TEST(Earnings, AMissingReportFileIsReplacedByAFreshOne) {
  island_test::TempHome home;
  ProgramFolder folder(home.path());
  const std::string broken = home.path() + "/gone/PlugInData.ino";
  {
    // The registry names a file in a folder that does not exist; the key's scope ends before the
    // report is written.
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    key.SetString(u"PlugInData", CWideString::FromUtf8(broken).c_str());
  }
  // The named file cannot be loaded, so a fresh one is made in the program folder, the registry is
  // pointed at it, and it holds only this report.
  ASSERT_EQ(WriteGameReport(kTesselEarnings, 9), 0);
  EXPECT_TRUE(ReportPath() == CWideString::FromUtf8(home.path() + "/PlugInData.ino"));
  EXPECT_EQ(Reports(ReportPath()), "Tessel II:wood:9;");
}

}  // namespace
