// Files that are there but cannot be used, as the shipped programs meet
// them: a file of a program's own that is larger than its kind may be is
// kept aside, never read whole and never replaced as if nothing had been
// there, and said in the window; the program plays on (one it may not read
// is no damaged file: nothing_lost_test.cpp). A registry that cannot be used where the
// home keeps it (a link that leads nowhere, loops or to a device, a file
// that cannot be read, a log beside it that is no file it can read) is kept
// aside, a fresh one starts in the home and the program says so; nothing is
// written outside the home. A link to a registry the player put elsewhere
// stays in use.
//
// "Cannot be read" holds for the superuser too: the program runs without
// the two capabilities that let the superuser read every file
// (platform/system/unreadable.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/unreadable.h"
#include "support/unix_socket.h"
#include "run_program.h"
#include "support/proc.h"
#include "support/wait.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;

const char kIslandScript[] = SKIP_INTRO "at 350\ndump shown\nat 10000000\nquit\n";
const char kMiniGameScript[] = "at 10\ntap 240 320\nat 150\ndump shown\nat 10000000\nquit\n";

// What a program says in its window, as its output names it.
std::string BoxNotice(const std::string& program, const std::string& text) {
  return (program == "zephyrholms" ? std::string("island") : program) + ": box notice: " + text;
}

// Every entry below a folder: a file's size, a link's target, the kind of
// anything else ("" for a folder that is not there).
std::map<std::string, std::string> Listing(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().string().substr(root.size());
    if (it->is_symlink())
      out[name] = "-> " + fs::read_symlink(it->path(), ec).string();
    else if (it->is_regular_file())
      out[name] = std::to_string(it->file_size(ec)) + " bytes";
    else
      out[name] = it->is_directory() ? "(folder)" : "(special)";
  }
  return out;
}

// --- A file of the program's own that cannot be read or is too large ------------------

enum class Odd {
  kTooLarge,     // one byte past the most its kind may be
  kFarTooLarge,  // just under 2 GiB: as large as a file that was read whole before may be
};

// The most a file of each kind may be, as README.md's "Where your data
// lives" says: a saved game 32 MB, a score list or a menu's state 1 MB, a
// picture 4 MB.
uint64_t MostBytes(const std::string& what) {
  constexpr uint64_t kMB = uint64_t(1) << 20;
  if (what == "saved game") return 32 * kMB;
  if (what == "score list" || what == "menu state") return 1 * kMB;
  if (what == "picture") return 4 * kMB;
  ADD_FAILURE() << "no bound known for a " << what;
  return 0;
}

struct OwnFileCase {
  const char* name;
  const char* program;
  const char* file;  // below the home
  const char* what;  // as the notice names the file's kind
  Odd odd;
};

void PrintTo(const OwnFileCase& c, std::ostream* os) { *os << c.name; }

class OddOwnFile : public ::testing::TestWithParam<OwnFileCase> {};

TEST_P(OddOwnFile, IsKeptAsideAndSaidAndTheProgramPlays) {
  const OwnFileCase& c = GetParam();
  zeph_test::ProgramRunner runner;
  const std::string file = runner.Home() + "/" + c.file;
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << "a file of another run";
  // Just past its own kind's bound, so that a bound swapped between kinds
  // lets one through; or far past it. Sparse files: they cost no disk.
  if (c.odd == Odd::kTooLarge) fs::resize_file(file, MostBytes(c.what) + 1);
  if (c.odd == Odd::kFarTooLarge) fs::resize_file(file, (uint64_t(1) << 31) - 1);
  const uint64_t size = fs::file_size(file);

  const bool island = c.program == std::string("zephyrholms");
  const auto started = runner.Start(zeph_test::BuiltProgram(c.program), island ? kIslandScript : kMiniGameScript,
                                    "", "", testutil::OnlyItsUsersFileRights());
  zeph_test::StartedProgram& program = *started;
  ASSERT_GT(program.pid(), 0);
  ASSERT_TRUE(program.Shows("shown", 60000)) << "never showed its window\n" << program.Output();
  // The file was never read whole: a program under the sanitizers holds a
  // few hundred megabytes; the file alone would be two gigabytes.
  if (c.odd == Odd::kFarTooLarge) {
    const std::optional<uint64_t> peakKb = testutil::PeakResidentKb(program.pid());
    ASSERT_TRUE(peakKb.has_value());
    EXPECT_LT(*peakKb, 1024u * 1024u) << "kB at the peak";
  }
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.EndsWithin(30000), std::optional<uint32_t>(0)) << program.Output();

  const std::string name = fs::path(file).filename().string();
  const std::string how = " is too large.";
  const std::string out = program.Output();
  EXPECT_NE(out.find(BoxNotice(c.program, std::string("The ") + c.what + " " + name + how + " It is kept as " +
                                               name + ".broken")),
            std::string::npos)
      << out;
  // Kept as it was found; what stands at its place now is the program's new
  // file, if it wrote one.
  ASSERT_TRUE(fs::is_regular_file(file + ".broken"));
  EXPECT_EQ(fs::file_size(file + ".broken"), size);
  if (fs::exists(file)) {
    EXPECT_NE(fs::file_size(file), size);
  }
}

const OwnFileCase kOwnFileCases[] = {
    {"ScoreListTooLarge", "caromix", "caromix/hscores_classic.ino", "score list", Odd::kTooLarge},
    {"ScoreListFarTooLarge", "caromix", "caromix/hscores_classic.ino", "score list", Odd::kFarTooLarge},
    {"MenuStateTooLarge", "orbello", "orbello/main_menu.ino", "menu state", Odd::kTooLarge},
    {"SavedGameTooLarge", "caromix", "caromix/savedstate.ino", "saved game", Odd::kTooLarge},
    {"SavedIslandTooLarge", "zephyrholms", "zephyrholms/Settings.ino", "saved game", Odd::kTooLarge},
    {"SavedIslandFarTooLarge", "zephyrholms", "zephyrholms/Settings.ino", "saved game", Odd::kFarTooLarge},
    {"SnapshotTooLarge", "tessel", "tessel/LastSnapshot.bmp", "picture", Odd::kTooLarge},
    {"SnapshotFarTooLarge", "tessel", "tessel/LastSnapshot.bmp", "picture", Odd::kFarTooLarge},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, OddOwnFile, ::testing::ValuesIn(kOwnFileCases),
                         [](const ::testing::TestParamInfo<OwnFileCase>& info) { return std::string(info.param.name); });

// --- A registry that cannot be used where the home keeps it -----------------------------

enum class Place {
  kDanglingLink,  // registry.db leads to a place outside the home where nothing is
  kLinkLoop,
  kLinkToDevice,
  kLogSocket,
  kLogFolder,
  kLogDanglingLink,
  kLogDevice,
  kLinkToARegistryElsewhere,  // the player's own: used
};

struct RegistryCase {
  const char* name;
  const char* program;
  Place place;
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

// A sound registry with a value at `db`, closed again.
void MakeRegistry(const std::string& db) {
  auto reg = plat::Registry::OpenFile(db);
  ASSERT_NE(reg, nullptr);
  auto key = reg->CreateKey(u"Test");
  ASSERT_TRUE(key && key->SetDword(u"Before", 1));
}

class OddRegistry : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(OddRegistry, TheProgramStartsSaysSoAndWritesNothingOutsideTheHome) {
  const RegistryCase& c = GetParam();
  zeph_test::ProgramRunner runner;
  const std::string db = runner.Home() + "/" + plat::kRegistryFileName;
  const std::string outside = runner.Root() + "/outside";  // beside the home
  fs::create_directories(outside);
  const std::string wal = db + "-wal";
  switch (c.place) {
    case Place::kDanglingLink: fs::create_symlink(outside + "/registry.db", db); break;
    case Place::kLinkLoop: fs::create_symlink(db, db); break;
    case Place::kLinkToDevice: fs::create_symlink("/dev/null", db); break;
    case Place::kLogSocket: MakeRegistry(db); ASSERT_TRUE(testutil::MakeSocketFile(wal)); break;
    case Place::kLogFolder: MakeRegistry(db); fs::create_directories(wal + "/inside"); break;
    case Place::kLogDanglingLink: MakeRegistry(db); fs::create_symlink(outside + "/registry.db-wal", wal); break;
    case Place::kLogDevice: MakeRegistry(db); fs::create_symlink("/dev/null", wal); break;
    case Place::kLinkToARegistryElsewhere:
      MakeRegistry(outside + "/mine.db");
      fs::create_symlink(outside + "/mine.db", db);
      break;
  }
  const bool used = c.place == Place::kLinkToARegistryElsewhere;
  const auto outsideBefore = Listing(outside);
  const std::string program = c.program;
  const std::string said = "The settings database was damaged; it is kept as registry.db.corrupt-";
  auto kept = [&] {
    for (const auto& e : fs::directory_iterator(runner.Home()))
      if (e.path().filename().string().rfind("registry.db.corrupt-", 0) == 0) return true;
    return false;
  };

  std::string out;
  if (program == "VrnZephyrholmsConfig") {
    // The options program says it in a box over its sheet.
    testutil::XSession x;
    ASSERT_TRUE(x.ok()) << x.why();
    const zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram(program), used ? "ok\n" : "dismiss\nok\n",
                                                 "", x.Env());
    EXPECT_EQ(run.status, 0) << run.output;
    out = run.output;
    if (!used) {
      EXPECT_NE(out.find("message: The settings database was damaged"), std::string::npos) << out;
    }
  } else if (program == "VrnServices") {
    // The services host has no window: it says it on its output, starts a
    // fresh registry and goes on serving until it is told to end.
    const auto started = runner.Start(zeph_test::BuiltProgram(program), "", "", "",
                                      "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS " +
                                          testutil::OnlyItsUsersFileRights());
    zeph_test::StartedProgram& host = *started;
    ASSERT_GT(host.pid(), 0);
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] {
      return used || (kept() && fs::is_regular_file(fs::symlink_status(db))) || host.EndsWithin(0).has_value();
    })) << host.Output();
    ASSERT_FALSE(host.EndsWithin(0).has_value()) << "the host ended\n" << host.Output();
    ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
    EXPECT_EQ(host.EndsWithin(30000), std::optional<uint32_t>(0)) << host.Output();
    out = host.Output();
    if (!used) {
      EXPECT_NE(out.find("registry: " + db + " is damaged ("), std::string::npos) << out;
      // The next game the player starts says it in its window.
      const auto next = runner.Start(zeph_test::BuiltProgram("tessel"), kMiniGameScript);
      zeph_test::StartedProgram& game = *next;
      ASSERT_TRUE(game.Shows("shown", 60000)) << "never showed its window\n" << game.Output();
      ASSERT_EQ(::kill(game.pid(), SIGTERM), 0);
      EXPECT_EQ(game.EndsWithin(30000), std::optional<uint32_t>(0)) << game.Output();
      EXPECT_NE(game.Output().find(BoxNotice("tessel", said)), std::string::npos) << game.Output();
    }
  } else {
    const bool island = program == "zephyrholms";
    const auto started = runner.Start(zeph_test::BuiltProgram(program), island ? kIslandScript : kMiniGameScript,
                                      "", "", testutil::OnlyItsUsersFileRights());
    zeph_test::StartedProgram& game = *started;
    ASSERT_GT(game.pid(), 0);
    ASSERT_TRUE(game.Shows("shown", 60000)) << "never showed its window\n" << game.Output();
    ASSERT_EQ(::kill(game.pid(), SIGTERM), 0);
    EXPECT_EQ(game.EndsWithin(30000), std::optional<uint32_t>(0)) << game.Output();
    out = game.Output();
    if (!used) {
      EXPECT_NE(out.find(BoxNotice(program, said)), std::string::npos) << out;
    }
  }

  if (used) {
    // The player's registry is the one in use: nothing kept aside, no
    // registry made in the home, the link as it was.
    EXPECT_FALSE(kept()) << out;
    EXPECT_TRUE(fs::is_symlink(db));
    EXPECT_EQ(out.find("settings database"), std::string::npos) << out;
    return;
  }
  EXPECT_TRUE(kept()) << out;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(db))) << "no fresh registry in the home";
  EXPECT_EQ(Listing(outside), outsideBefore) << "something was written outside the home";
}

// Each program meets the link that leads outside the home; the other kinds
// go round the programs (the decision is one for them all: the platform
// tests take every kind in turn).
const RegistryCase kRegistryCases[] = {
    {"DanglingLinkIsland", "zephyrholms", Place::kDanglingLink},
    {"DanglingLinkTessel", "tessel", Place::kDanglingLink},
    {"DanglingLinkCaromix", "caromix", Place::kDanglingLink},
    {"DanglingLinkOrbello", "orbello", Place::kDanglingLink},
    {"DanglingLinkOptions", "VrnZephyrholmsConfig", Place::kDanglingLink},
    {"DanglingLinkServicesHost", "VrnServices", Place::kDanglingLink},
    {"LinkLoopTessel", "tessel", Place::kLinkLoop},
    {"LinkToADeviceCaromix", "caromix", Place::kLinkToDevice},
    {"LogSocketServicesHost", "VrnServices", Place::kLogSocket},
    {"LogFolderOptions", "VrnZephyrholmsConfig", Place::kLogFolder},
    {"LogDanglingLinkIsland", "zephyrholms", Place::kLogDanglingLink},
    {"LogDeviceOrbello", "orbello", Place::kLogDevice},
    {"LinkToARegistryElsewhereTessel", "tessel", Place::kLinkToARegistryElsewhere},
};

INSTANTIATE_TEST_SUITE_P(Places, OddRegistry, ::testing::ValuesIn(kRegistryCases),
                         [](const ::testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.name); });

// A registry, or a journal beside it, that the player may not read (a home
// restored or copied with another owner or mode) is no damaged one: the
// program stops at its start, status 1, with a box that names the file and
// says what to do, and leaves it exactly as it is; once its mode is put
// right, the program plays with the registry as it was.
TEST(OddRegistryShutOut, IsLeftAsItIsAndSaid) {
  struct Case {
    const char* program;
    const char* part;
  };
  for (const Case& c : {Case{"orbello", ""}, Case{"zephyrholms", ""}, Case{"caromix", "-journal"}}) {
    SCOPED_TRACE(std::string(c.program) + " with registry.db" + c.part);
    zeph_test::ProgramRunner runner;
    const std::string db = runner.Home() + "/" + plat::kRegistryFileName;
    const std::string shut = db + c.part;
    MakeRegistry(db);
    if (*c.part) std::ofstream(shut) << "a journal of another run";
    const auto before = Listing(runner.Home());
    testutil::MakeUnreadable(shut);
    const bool island = std::string(c.program) == "zephyrholms";

    const zeph_test::ProgramRun refused = runner.Run(zeph_test::BuiltProgram(c.program),
                                                     island ? kIslandScript : kMiniGameScript, "", "",
                                                     testutil::OnlyItsUsersFileRights());
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find(shut), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("may not be read: its owner is"), std::string::npos) << refused.output;
    struct stat st;
    ASSERT_EQ(::stat(shut.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u) << "its mode was changed";
    ASSERT_EQ(::chmod(shut.c_str(), 0644), 0);
    EXPECT_EQ(Listing(runner.Home()), before) << "the home was changed";

    if (*c.part) fs::remove(shut);  // the player's own clean-up of another run's journal
    const auto started = runner.Start(zeph_test::BuiltProgram(c.program), island ? kIslandScript : kMiniGameScript,
                                      "", "", testutil::OnlyItsUsersFileRights());
    zeph_test::StartedProgram& game = *started;
    ASSERT_TRUE(game.Shows("shown", 60000)) << "never showed its window\n" << game.Output();
    ASSERT_EQ(::kill(game.pid(), SIGTERM), 0);
    EXPECT_EQ(game.EndsWithin(30000), std::optional<uint32_t>(0)) << game.Output();
    auto reg = plat::Registry::OpenFile(db);
    ASSERT_NE(reg, nullptr);
    auto key = reg->OpenKey(u"Test");
    uint32_t n = 0;
    EXPECT_TRUE(key && key->ReadDword(u"Before", n)) << "the registry as it was is not the one in use";
  }
}

}  // namespace
