// What stands at the places of a home's files, as the shipped programs meet
// it: a FIFO where a file is read never holds a program up (it starts, says
// what it found as it says a damaged file, and ends on SIGTERM), and a
// program folder that is a link into another home's folder is made the
// home's own before anything is written, while a folder the player linked
// to a place of their own stays in use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "program_home.h"
#include "run_program.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

const WCHAR kIslandKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

// A script that goes past the intro, shows a frame ("shown") and then keeps
// the program running until it is told to end.
const char kIslandScript[] = SKIP_INTRO "at 350\ndump shown\nat 10000000\nquit\n";
const char kMiniGameScript[] = "at 10\ntap 240 320\nat 150\ndump shown\nat 10000000\nquit\n";

// --- A FIFO where a file is read ---------------------------------------------------------

struct Fifo {
  const char* path;  // below the home
  const char* said;  // the notice in the window; "": left where it is, as a damaged file there is
};

struct FifoCase {
  const char* program;
  std::vector<Fifo> fifos;
  bool reportNamed;  // the island's earnings report value names the first FIFO of tessel's folder
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.program; }

class FifoInAFilesPlace : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoInAFilesPlace, TheProgramStartsSaysSoAndEndsOnSigterm) {
  const FifoCase& c = GetParam();
  zeph_test::ProgramRunner runner;
  for (const Fifo& f : c.fifos) {
    const std::string fifo = runner.Home() + "/" + f.path;
    fs::create_directories(fs::path(fifo).parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (c.reportNamed && std::string(f.path).rfind("tessel/", 0) == 0) {
      zeph_test::ProgramHome home(runner, "zephyrholms");
      home.SetString(kIslandKey, u"PlugInData", fifo);
    }
  }

  const bool island = c.program == std::string("zephyrholms");
  const auto program = runner.Start(zeph_test::BuiltProgram(c.program), island ? kIslandScript : kMiniGameScript);
  ASSERT_TRUE(program->Started());
  ASSERT_TRUE(program->Shows("shown", 60000)) << "never showed its window\n" << program->Output();
  ASSERT_TRUE(program->Signal(SIGTERM));
  EXPECT_EQ(program->EndsWithin(30000), std::optional<uint32_t>(0)) << program->Output();

  const std::string out = program->Output();
  for (const Fifo& f : c.fifos) {
    SCOPED_TRACE(f.path);
    const std::string fifo = runner.Home() + "/" + f.path;
    if (*f.said) {
      EXPECT_NE(out.find(std::string(island ? "island" : c.program) + ": box notice: " + f.said), std::string::npos)
          << out;
      // Kept aside, as a damaged file is: nothing is written over it.
      EXPECT_NE(fs::status(fifo).type(), fs::file_type::fifo);
    } else {
      EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    }
  }
}

const FifoCase kFifoCases[] = {
    // The island takes an earnings report it cannot read as it takes a
    // damaged one: it leaves it for the mini-game that writes there next.
    {"zephyrholms",
     {{"zephyrholms/Settings.ino",
       "The saved game Settings.ino was damaged. It is kept as Settings.ino.broken; a new game starts."},
      {"tessel/PlugInData.ino", ""}},
     true},
    // The loading window's picture: without it the window shows its own.
    // The high-score table, which the game writes at its end without
    // reading it, is looked at when it starts.
    {"tessel",
     {{"registry.db", "The settings database was damaged; it is kept as registry.db.corrupt-"},
      {"tessel/Settings.ino",
       "The saved game Settings.ino was damaged. It is kept as Settings.ino.broken; a new game starts."},
      {"tessel/LastSnapshot.bmp",
       "The picture LastSnapshot.bmp was damaged. It is kept as LastSnapshot.bmp.broken."},
      {"tessel/HighScores.sco",
       "The high-score table HighScores.sco was damaged. It is kept as HighScores.sco.broken."}},
     false},
    {"caromix",
     {{"caromix/hscores_classic.ino",
       "The score list hscores_classic.ino was damaged. It is kept as hscores_classic.ino.broken."},
      {"caromix/savedstate.ino", "The saved game savedstate.ino was damaged. It is kept as savedstate.ino.broken."}},
     false},
    {"orbello",
     {{"orbello/main_menu.ino", "The menu state main_menu.ino was damaged. It is kept as main_menu.ino.broken."}},
     false},
};

INSTANTIATE_TEST_SUITE_P(EveryKindOfFile, FifoInAFilesPlace, ::testing::ValuesIn(kFifoCases),
                         [](const ::testing::TestParamInfo<FifoCase>& info) { return std::string(info.param.program); });

// A mini-game appending its earnings where a FIFO stands: kept aside as a
// damaged report is, and the earnings go into a new one.
TEST(FifoInTheEarningsReport, AMiniGameAppendingToItKeepsItAside) {
  zeph_test::ProgramRunner runner;
  const std::string report = runner.Home() + "/zeph_stub_minigame/PlugInData.ino";
  fs::create_directories(fs::path(report).parent_path());
  ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
  const auto stub = runner.Start(zeph_test::TestProgram("zeph_stub_minigame"), "", "", "ZEPH_STUB_EARN=5");
  ASSERT_TRUE(stub->Started());
  EXPECT_EQ(stub->EndsWithin(60000), std::optional<uint32_t>(0)) << stub->Output();
  EXPECT_EQ(fs::status(report + ".broken").type(), fs::file_type::fifo);
  ASSERT_TRUE(fs::is_regular_file(report));  // read below: a FIFO would hold the test up
  EXPECT_EQ(zeph_test::PlugInReports(report), "Tessel:wood:5;");
}

// --- A program folder that is a link ------------------------------------------------------

using zeph_test::Changes;
using zeph_test::FilesUnder;

enum class Target {
  kOriginals,      // the original home's folder
  kOwnPlace,       // an empty folder of the player's own
  kOriginalsDisk,  // where the original's folder was moved with a link (the copy's link leads there too)
};

class LinkedProgramFolder : public ::testing::TestWithParam<const char*> {};

// A home, and copies of it as `cp -a` makes them (their registry names the
// original's files) whose program folder is a link.
TEST_P(LinkedProgramFolder, TheOriginalsFilesStayAsTheyWereAndAnOwnPlaceIsUsed) {
  const std::string program = GetParam();
  const bool island = program == "zephyrholms";
  zeph_test::ProgramRunner original;
  ASSERT_EQ(original.Run(zeph_test::BuiltProgram(program), island ? SKIP_INTRO "at 300\nquit\n" : "at 5\nquit\n").status,
            0);
  const std::string theirs = original.Home() + "/" + program;
  const struct {
    const char* what;
    Target target;
  } cases[] = {
      {"linked to the original's folder", Target::kOriginals},
      {"linked to a place of the player's own", Target::kOwnPlace},
      {"the original's link copied", Target::kOriginalsDisk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.target == Target::kOriginalsDisk) {
      const std::string disk = original.Root() + "/disk";
      fs::create_directories(disk);
      fs::rename(theirs, disk + "/" + program);
      fs::create_directory_symlink(disk + "/" + program, theirs);
    }
    zeph_test::ProgramRunner copy;
    fs::remove_all(copy.Home());
    fs::copy(original.Home(), copy.Home(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string ours = copy.Home() + "/" + program;
    const std::string own = copy.Root() + "/elsewhere";
    if (c.target != Target::kOriginalsDisk) {
      fs::remove_all(ours);
      if (c.target == Target::kOwnPlace) fs::create_directories(own);
      fs::create_directory_symlink(c.target == Target::kOwnPlace ? own : theirs, ours);
    }
    const std::map<std::string, std::string> before = FilesUnder(original.Root());
    ASSERT_FALSE(before.empty());

    // The original's island is found (in the copied folder, or copied into
    // the player's own): it shows at once.
    zeph_test::ProgramRun r = copy.Run(zeph_test::BuiltProgram(program), "at 150\nquit\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Changes(before, FilesUnder(original.Root())), "") << "the original's files changed";
    const std::string said = std::string(island ? "island" : program) + ": box notice: The folder " + program +
                             " led to another home's folder";
    if (c.target == Target::kOwnPlace) {
      EXPECT_TRUE(fs::is_symlink(ours));
      EXPECT_TRUE(fs::is_regular_file(own + "/Settings.ino"));
      EXPECT_EQ(r.output.find(said), std::string::npos) << r.output;
      continue;
    }
    // The copy plays its own copy of the original's files, and says so.
    EXPECT_FALSE(fs::is_symlink(ours));
    EXPECT_TRUE(fs::is_symlink(ours + ".other-home"));
    EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
    if (island) {
      EXPECT_NE(r.output.find("island: settings loaded"), std::string::npos) << r.output;
    }
    CInoFile settings;
    settings.SetScramble(1);
    EXPECT_GE(settings.LoadFile(plat::Utf8ToUtf16(ours + "/Settings.ino").c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(IslandAndMiniGame, LinkedProgramFolder, ::testing::Values("zephyrholms", "tessel"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
