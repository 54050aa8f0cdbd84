// Whose a path is, as a suite home answers it: what lies in the home (and
// through a link in it), what is another home's, what is the suite's work
// in progress and never read; and the program folders it hands out, made
// the home's own when they lead into another home.
#include "framework/core/home_places.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/fifo.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"

// A failure names the answer.
static void PrintTo(HomePlaces::Whose whose, std::ostream* out) {
  switch (whose) {
    case HomePlaces::Whose::kThisHome: *out << "kThisHome"; return;
    case HomePlaces::Whose::kOtherHome: *out << "kOtherHome"; return;
    case HomePlaces::Whose::kOutside: *out << "kOutside"; return;
    case HomePlaces::Whose::kSuitesWork: *out << "kSuitesWork"; return;
  }
  *out << static_cast<int>(whose);
}

namespace {

namespace fs = std::filesystem;
using Whose = HomePlaces::Whose;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Makes `folder` a suite home: it holds a registry database.
void MakeHome(const std::string& folder) { WriteText(folder + "/" + HomePlaces::kRegistryFileName, "SQLite format 3"); }

// Every file below a folder and its bytes (a folder: "(folder)"; a link:
// where it leads; anything else: "(special)").
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().string().substr(root.size());
    if (e.is_symlink())
      out[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = "(folder)";
    else
      out[name] = e.is_regular_file() ? ReadText(e.path().string()) : "(special)";
  }
  return out;
}

// The names in the home that begin with `prefix`.
std::vector<std::string> EntriesBeginning(const std::string& home, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& name : testutil::FolderEntries(home))
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  return out;
}

// The ways of writing one home: as it is, with a trailing '/' (as a
// shell's completion gives it), a doubled '/', and a "." part.
const std::string kWritings[] = {"", "/", "//", "/./"};

// A path written plainly, to compare paths written in different ways.
std::string Plainly(const std::string& path) {
  if (path.empty()) return path;
  const fs::path normal = fs::path(path).lexically_normal();
  return normal.has_filename() || normal == normal.root_path() ? normal.string() : normal.parent_path().string();
}

std::string OneLine(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// The test's home, another suite home beside it whose tessel folder holds
// a game's files and its unpaid earnings, and a place of the player's own.
class HomePlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TakeNotices();
    MakeHome(other_.path());
    fs::create_directories(Theirs() + "/Data");
    WriteText(Theirs() + "/Settings.ino", "their settings");
    WriteText(Theirs() + "/Data/picture", "their picture");
    WriteText(Theirs() + "/PlugInData.ino", "their earnings");
    WriteText(Theirs() + "/PlugInData.a1-2.ino", "their earnings kept apart");
    WriteText(Theirs() + "/PlugInData.ino.broken", "their damaged earnings");
    testutil::MakeFifo(Theirs() + "/fifo");
  }
  void TearDown() override { plat::TakeNotices(); }
  std::string Home() const { return home_.path(); }
  std::string Theirs() const { return other_.path() + "/tessel"; }
  std::string Ours() const { return home_.path() + "/tessel"; }

  testutil::TempHome home_;
  testutil::TempHome other_;
  testutil::TempHome own_;  // no home: a place of the player's own
  testutil::EnvVar back_{"ZEPHYRHOLMS_HOME", home_.path().c_str()};
};

// Which paths are this home's, and where the home keeps a file that another
// home's registry names.
TEST_F(HomePlacesTest, WhoseAPathIsAndTheHomesPlaceForAFile) {
  const std::string home = Home(), other = other_.path(), own = own_.path();
  fs::create_directories(home + "/zephyrholms");
  fs::create_symlink(home + "/zephyrholms", home + "-link");
  fs::create_directory_symlink(other, home + "/folder-out");
  fs::create_directory_symlink(own, home + "/caromix");
  WriteText(own + "/PlugInData.ino", "mine");
  fs::create_symlink(Theirs() + "/PlugInData.ino", home + "/zephyrholms/file-out.ino");
  fs::create_symlink(own + "/PlugInData.ino", home + "/zephyrholms/file-own.ino");
  // The suite's work: a copy left part way, and a link kept from a copy-in
  // into a home that has lost its registry (a place like any other now).
  std::string error;
  const std::string left = plat::MakeMarkedFolder(home + "/tessel.copy-", error);
  ASSERT_FALSE(left.empty()) << error;
  const std::string leftName = fs::path(left).filename().string();
  fs::create_directories(own + "/lost-home/tessel");
  fs::create_directory_symlink(own + "/lost-home/tessel", home + "/tessel.other-home");
  fs::create_directory_symlink(left, home + "/orbello");
  struct Case {
    std::string path;
    Whose whose;
  };
  const std::vector<Case> cases = {
      {home + "/zephyrholms/PlugInData.ino", Whose::kThisHome},
      {home + "/not/made/yet.ino", Whose::kThisHome},
      {home + "-link/PlugInData.ino", Whose::kThisHome},    // a link into the home
      {home + "2/tessel/PlugInData.ino", Whose::kOutside},  // a name that only begins alike
      {home + "/zephyrholms/../../elsewhere/Settings.ino", Whose::kOutside},
      // Links inside the home that lead into another home.
      {home + "/folder-out/PlugInData.ino", Whose::kOtherHome},
      {home + "/folder-out/not/made/yet.ino", Whose::kOtherHome},
      {home + "/zephyrholms/file-out.ino", Whose::kOtherHome},
      {Theirs() + "/Settings.ino", Whose::kOtherHome},
      // Links the player made to a place of their own.
      {home + "/caromix/PlugInData.ino", Whose::kThisHome},
      {home + "/caromix/not/made/yet.ino", Whose::kThisHome},
      {home + "/zephyrholms/file-own.ino", Whose::kThisHome},
      {own + "/PlugInData.ino", Whose::kOutside},  // that place, not reached through the home
      // The suite's work, by its name or through a link into it.
      {left + "/PlugInData.ino", Whose::kSuitesWork},
      {home + "/tessel.other-home/PlugInData.ino", Whose::kSuitesWork},
      {home + "/tessel.other-home.3/PlugInData.ino", Whose::kSuitesWork},
      {home + "/orbello/PlugInData.ino", Whose::kSuitesWork},
      {home + "/tessel.other-homely/PlugInData.ino", Whose::kThisHome},
      // The paths themselves written in other ways.
      {home + "//folder-out/./PlugInData.ino", Whose::kOtherHome},
      {home + "/./tessel.other-home//", Whose::kSuitesWork},
      {home + "//caromix/", Whose::kThisHome},
      {"/", Whose::kOutside},
      {"", Whose::kOutside},
  };
  // A value from another home never leads out of this one.
  const struct {
    std::string registered;
    std::string place;
  } same[] = {
      {"/elsewhere/zephyrholms/zephyrholms/PlugInData.ino", home + "/zephyrholms/PlugInData.ino"},
      {home + "/caromix/PlugInData.ino", home + "/caromix/PlugInData.ino"},
      {"/elsewhere/caromix/PlugInData.ino", home + "/caromix/PlugInData.ino"},  // the player's link
      {"/x/y/../PlugInData.ino", home + "/x/PlugInData.ino"},
      {"/elsewhere/zephyrholms/./PlugInData.ino", home + "/zephyrholms/PlugInData.ino"},
      {"/PlugInData.ino", home + "/PlugInData.ino"},
      {"PlugInData.ino", home + "/PlugInData.ino"},
      {"/elsewhere/..", ""},
      {home + "/folder-out/PlugInData.ino", ""},  // its place here is that link
      {"/elsewhere/zephyrholms/file-out.ino", ""},
      {"/elsewhere/" + leftName + "/PlugInData.ino", ""},
      {"/elsewhere/tessel/", ""},
      {"", ""},
  };
  // The same answers however the home is written.
  for (const std::string& writing : kWritings) {
    SCOPED_TRACE("the home written " + home + writing);
    const testutil::EnvVar written("ZEPHYRHOLMS_HOME", (home + writing).c_str());
    const HomePlaces places;
    for (const Case& c : cases) EXPECT_EQ(places.WhoseIs(c.path), c.whose) << c.path;
    for (const std::string& itself : kWritings) EXPECT_EQ(places.WhoseIs(home + itself), Whose::kThisHome) << itself;
    for (const auto& c : same) EXPECT_EQ(Plainly(places.SamePlace(c.registered)), c.place) << c.registered;
    EXPECT_EQ(Plainly(places.RegistryFile()), home + "/registry.db");
    EXPECT_EQ(Plainly(places.LockFile("PlugInData")), home + "/PlugInData.lock");
  }
  fs::remove(home + "-link");

  const HomePlaces places;
  EXPECT_EQ(places.FileFor(Theirs() + "/Settings.ino", home + "/own.ino"), home + "/own.ino");
  EXPECT_EQ(places.FileFor(home + "/caromix/x.ino", home + "/own.ino"), home + "/caromix/x.ino");
}

// A copy of a home whose tessel folder had been moved to another disk with
// a link: the copy's tessel is the same link, and its registry names the
// original's path to it. That folder is the original's: a value naming the
// original's file finds no place in the copy, and what is known of the
// original makes every path through the folder the original's, however
// the copy's home is written.
TEST_F(HomePlacesTest, AFolderBothHomesLinkToIsTheOriginals) {
  for (const std::string& writing : kWritings) {
    SCOPED_TRACE("the copy written <copy>" + writing);
    testutil::TempHome copy, original, disk;
    const std::string home = copy.path(), ours = home + "/tessel";
    const testutil::EnvVar here("ZEPHYRHOLMS_HOME", (home + writing).c_str());
    MakeHome(original.path());
    fs::create_directories(disk.path() + "/tessel");
    fs::create_directory_symlink(disk.path() + "/tessel", original.path() + "/tessel");
    fs::create_directory_symlink(disk.path() + "/tessel", ours);
    const std::string named = original.path() + "/tessel/PlugInData.ino";

    EXPECT_EQ(HomePlaces().SamePlace(named), "");
    EXPECT_EQ(Plainly(HomePlaces().SamePlace(original.path() + "/caromix/PlugInData.ino")),
              home + "/caromix/PlugInData.ino");
    // Without knowing the original, the disk is a place of the player's own.
    EXPECT_TRUE(HomePlaces().IsOwn(ours + "/PlugInData.ino"));
    const HomePlaces knowing({named});
    EXPECT_EQ(knowing.WhoseIs(ours + "/PlugInData.ino"), Whose::kOtherHome);
    EXPECT_TRUE(knowing.SharesAFolderWithAnotherHome(ours + "/Settings.ino"));
    EXPECT_FALSE(knowing.SharesAFolderWithAnotherHome(home + "/caromix/Settings.ino"));

    // The copy's registry names the home it was made in (whatever its other
    // values name now): the copy's tessel is made its own before it is
    // used, without the original's earnings, which stay on the disk.
    WriteText(disk.path() + "/tessel/Settings.ino", "the original's settings");
    WriteText(disk.path() + "/tessel/PlugInData.ino", "the original's earnings");
    const std::map<std::string, std::string> before = Tree(disk.path() + "/tessel");
    // Names this home when none is named.
    EXPECT_EQ(Plainly(HomePlaces().ProgramFolder("caromix")), home + "/caromix");
    EXPECT_TRUE(fs::is_symlink(ours));
    plat::CreateRegistryKey(HomePlaces::kMadeInKey)
        ->SetString(HomePlaces::kMadeInValue, plat::Utf8ToUtf16(original.path()));
    EXPECT_EQ(HomePlaces::KnowingItsRegistry().WhoseIs(ours + "/PlugInData.ino"), Whose::kOtherHome);
    EXPECT_TRUE(HomePlaces::KnowingItsRegistry().WaitingReports("", {"tessel"}).empty());
    EXPECT_EQ(Plainly(HomePlaces().ProgramFolder("tessel")), ours);
    EXPECT_FALSE(fs::is_symlink(ours));
    EXPECT_EQ(Tree(ours), (std::map<std::string, std::string>{{"/Settings.ino", "the original's settings"}}));
    EXPECT_EQ(Tree(disk.path() + "/tessel"), before);
  }
}

// The first program folder handed out names the home in its registry,
// written plainly however the home is written, and nothing changes that
// name later.
TEST_F(HomePlacesTest, TheRegistryNamesTheHomeItWasMadeIn) {
  auto madeIn = [] {
    std::u16string text;
    const std::unique_ptr<plat::RegistryKey> key = plat::OpenRegistryKey(HomePlaces::kMadeInKey);
    return key && key->ReadString(HomePlaces::kMadeInValue, text) ? plat::Utf16ToUtf8(text) : std::string();
  };
  for (const std::string& writing : kWritings) {
    SCOPED_TRACE("the home written <home>" + writing);
    testutil::TempHome home;
    const testutil::EnvVar written("ZEPHYRHOLMS_HOME", (home.path() + writing).c_str());
    EXPECT_EQ(madeIn(), "");
    HomePlaces().ProgramFolder("tessel");
    EXPECT_EQ(madeIn(), home.path());
    plat::CreateRegistryKey(HomePlaces::kMadeInKey)->SetString(HomePlaces::kMadeInValue, u"/where/it/was/made");
    HomePlaces().ProgramFolder("caromix");
    EXPECT_EQ(madeIn(), "/where/it/was/made");
  }
}

// A copied home whose tessel folder is a link to another home's: the copy
// gets a folder of its own, made as every program folder is, with copies of
// the files (a FIFO there is not waited on) but not the other home's
// earnings; a copy an earlier program left part way goes first; the other
// home's files stay as they were, and the window says so. A link to a
// place of the player's own stays.
TEST_F(HomePlacesTest, AProgramFolderLinkedIntoAnotherHomeBecomesThisHomesOwn) {
  const std::map<std::string, std::string> theirs = Tree(Theirs());
  const std::string plain = HomePlaces().ProgramFolder("caromix");
  EXPECT_EQ(plain, Home() + "/caromix");
  ASSERT_TRUE(plat::IsDirectory(plain));
  const struct {
    const char* what;
    std::string target;
    bool madeOwn;
  } cases[] = {
      {"linked to another home's folder", Theirs(), true},
      {"linked to a place of the player's own", own_.path(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Ours());
    for (const std::string& name : EntriesBeginning(Home(), "tessel.")) fs::remove_all(Home() + "/" + name);
    fs::create_directory_symlink(c.target, Ours());
    // Left by a program killed while it copied: the other home's report in it.
    std::string error;
    const std::string left = plat::MakeMarkedFolder(Home() + "/tessel.copy-", error);
    ASSERT_FALSE(left.empty()) << error;
    WriteText(left + "/PlugInData.ino", "their earnings");

    std::string folder;
    const auto look = [&] { folder = HomePlaces().ProgramFolder("tessel"); };
    ASSERT_TRUE(testutil::ReturnsWithoutAWriter(Theirs() + "/fifo", look)) << "the copy waited on a FIFO";
    EXPECT_EQ(folder, Ours());
    EXPECT_EQ(Tree(Theirs()), theirs) << "the other home's folder changed";
    const std::vector<std::string> notices = plat::TakeNotices();
    if (!c.madeOwn) {
      EXPECT_TRUE(fs::is_symlink(Ours()));
      EXPECT_TRUE(notices.empty());
      continue;
    }
    ASSERT_FALSE(fs::is_symlink(Ours()));
    EXPECT_EQ(Tree(Ours()),
              (std::map<std::string, std::string>{{"/Data", "(folder)"},
                                                  {"/Data/picture", "their picture"},
                                                  {"/Settings.ino", "their settings"}}));
    EXPECT_EQ(fs::status(Ours()).permissions(), fs::status(plain).permissions());
    EXPECT_EQ(EntriesBeginning(Home(), "tessel."), std::vector<std::string>{"tessel.other-home"});
    EXPECT_EQ(fs::read_symlink(Ours() + ".other-home"), Theirs());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(OneLine(notices[0]).find(Theirs()), std::string::npos) << notices[0];
    EXPECT_NE(OneLine(notices[0]).find("copied into this home"), std::string::npos) << notices[0];
    // Done once: the next look finds the folder its own.
    EXPECT_EQ(HomePlaces().ProgramFolder("tessel"), Ours());
    EXPECT_TRUE(plat::TakeNotices().empty());
  }
}

// A copy-in removes only what a copy-in left part way: a folder
// "<folder>.copy-" and six letters and digits that holds the mark it gets
// before it has that name (here one of a program killed after some
// files). What the player keeps under a name like it, without that mark (a
// folder "tessel.copy-backup" or "tessel.copy-2024ab" with a file in it, a
// file, a link even to a marked folder; another user's folder, even with
// that user's mark in it), is the home's own: read as such before and
// after the copy-in, and still there with its files. The folder copied in
// holds no mark.
TEST_F(HomePlacesTest, ACopyInRemovesOnlyWhatACopyInLeft) {
  fs::create_directory_symlink(Theirs(), Ours());
  std::string error;
  const std::string left = plat::MakeMarkedFolder(Home() + "/tessel.copy-", error);
  ASSERT_FALSE(left.empty()) << error;
  fs::create_directories(left + "/Data");
  WriteText(left + "/Data/picture", "their picture");
  WriteText(left + "/PlugInData.ino", "their earnings");
  const std::string marked = plat::MakeMarkedFolder(own_.path() + "/tessel.copy-", error);
  ASSERT_FALSE(marked.empty()) << error;
  WriteText(marked + "/Settings.ino", "mine");
  // Each makes an entry of the player's and answers a file read through it.
  std::vector<std::string> entries{"tessel.other-home"};  // what the home holds after the copy-in
  auto folder = [&](const std::string& name) {
    entries.push_back(name);
    fs::create_directories(Home() + "/" + name);
    WriteText(Home() + "/" + name + "/Settings.ino", "mine");
    return Home() + "/" + name + "/Settings.ino";
  };
  auto file = [&](const std::string& name) {
    entries.push_back(name);
    WriteText(Home() + "/" + name, "mine");
    return Home() + "/" + name;
  };
  auto link = [&](const std::string& name) {
    entries.push_back(name);
    fs::create_directory_symlink(marked, Home() + "/" + name);
    return Home() + "/" + name + "/Settings.ino";
  };
  std::vector<std::string> players = {
      folder("tessel.copy-backup"),
      folder("tessel.copy-2024ab"),
      folder("tessel.copy-before-update"),
      folder("tessel.copy-Ab12cDe"),  // seven
      folder("tessel.copy-Ab-2cD"),   // not only letters and digits
      file("tessel.copy-Fi1eAb"),
      link("tessel.copy-Lnk9Ab"),
  };
  if (::geteuid() == 0) {  // only root can give a folder to another user
    // The mark is that user's too: only the folder's owner is wrong.
    const std::string path = folder("tessel.copy-Ot4erU");
    const std::string mark = Home() + "/tessel.copy-Ot4erU/" + plat::kFolderMarkName;
    WriteText(mark, ReadText(left + "/" + plat::kFolderMarkName));
    players.push_back(path);
    ASSERT_EQ(::chown(mark.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((Home() + "/tessel.copy-Ot4erU").c_str(), 65534, 65534), 0);
  }
  std::sort(entries.begin(), entries.end());

  const HomePlaces places;
  EXPECT_EQ(places.WhoseIs(left + "/PlugInData.ino"), Whose::kSuitesWork);
  for (const std::string& path : players) EXPECT_EQ(places.WhoseIs(path), Whose::kThisHome) << path;
  EXPECT_EQ(places.ProgramFolder("tessel"), Ours());
  EXPECT_FALSE(fs::is_symlink(Ours()));
  EXPECT_FALSE(fs::exists(left)) << "the copy left part way is still there";
  EXPECT_EQ(EntriesBeginning(Home(), "tessel."), entries);
  for (const std::string& path : players) {
    EXPECT_EQ(ReadText(path), "mine") << path;
    EXPECT_EQ(places.WhoseIs(path), Whose::kThisHome) << path;
  }
  EXPECT_EQ(Tree(Ours()),
            (std::map<std::string, std::string>{
                {"/Data", "(folder)"}, {"/Data/picture", "their picture"}, {"/Settings.ino", "their settings"}}));
}

// Programs that find the link at the same moment make the folder once.
TEST_F(HomePlacesTest, ProgramsFindingTheLinkAtOnceMakeTheFolderOnce) {
  fs::create_directory_symlink(Theirs(), Ours());
  std::vector<std::thread> programs;
  for (int i = 0; i < 4; ++i) programs.emplace_back([] { HomePlaces().ProgramFolder("tessel"); });
  for (std::thread& t : programs) t.join();
  EXPECT_FALSE(fs::is_symlink(Ours()));
  EXPECT_EQ(ReadText(Ours() + "/Settings.ino"), "their settings");
  EXPECT_EQ(EntriesBeginning(Home(), "tessel."), std::vector<std::string>{"tessel.other-home"});
  EXPECT_EQ(plat::TakeNotices().size(), 1u);
}

// A copy-in that cannot be done (a file it cannot write), or is stopped by
// a quit (SIGTERM), leaves the link as it was and no copy behind, and
// answers a folder that is not made; a failure is tried and told once in a
// program's run, not at every look.
TEST_F(HomePlacesTest, ACopyInThatFailsOrIsStoppedLeavesTheLinkAndIsTriedOnce) {
  const struct {
    const char* what;
    bool quit;
  } cases[] = {
      {"a file it cannot write", false},
      {"a quit noted", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A home of its own for each: a failure is remembered by the folder.
    testutil::TempHome home;
    const std::string ours = home.path() + "/tessel";
    fs::create_directory_symlink(Theirs(), ours);
    const std::string tooLong = Theirs() + "/" + std::string(250, 'x');
    if (!c.quit) WriteText(tooLong, "a name too long for the copy's temporary file");
    if (c.quit) plat::NoteQuit(SIGTERM);
    const std::map<std::string, std::string> theirs = Tree(Theirs());

    for (int look = 0; look < 3; ++look) {
      SCOPED_TRACE(look);
      EXPECT_EQ(HomePlaces().ProgramFolder("tessel"), ours + ".unusable");
      EXPECT_EQ(fs::read_symlink(ours), Theirs());
      EXPECT_EQ(EntriesBeginning(home.path(), "tessel."), std::vector<std::string>{});
      const std::vector<std::string> notices = plat::TakeNotices();
      if (look == 0 && !c.quit) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(OneLine(notices[0]).find("cannot be made this home's own"), std::string::npos) << notices[0];
      } else {
        EXPECT_EQ(notices, std::vector<std::string>{});
      }
      plat::TakeQuitSignal();
    }
    EXPECT_EQ(Tree(Theirs()), theirs);
    fs::remove(tooLong);
  }
}

}  // namespace
