// Finding a program's settings file without ever losing it: through the
// registry's value or at its fixed place, never another home's file while
// the home has its own, damaged files kept aside and told.
#include "framework/core/settings_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/home_places.h"
#include "platform/system/fifo.h"
#include "platform/system/files.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/notices.h"
#include "platform/system/safe_save.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "platform/system/unreadable.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CWideString Wide(const std::string& path) { return CWideString(plat::Utf8ToUtf16(path).c_str()); }

// A settings file of ours with the given sections, each holding "owner".
void WriteSettings(const std::string& path, std::initializer_list<const char*> sections, const char* owner) {
  CInoFile f;
  const int doc = f.NewDocument(1);
  for (const char* name : sections) f.GetSection(f.AddSection(doc, name, 64))->SetValue("owner", owner);
  ASSERT_EQ(f.SaveDocument(doc, Wide(path).c_str()), 1);
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { plat::TakeNotices(); }
  void TearDown() override { plat::TakeNotices(); }
  std::string Path(const char* name) const { return home_.path() + "/" + name; }
  CSettingsFileLoad Load(const std::string& registered) {
    store_.RemoveAll();
    return LoadSettingsFile(registered.empty() ? CWideString() : Wide(registered), Wide(Path("Settings.ino")), true,
                            {"main", "world_save"}, store_, "test");
  }
  std::string Owner() const {
    const CInoSection* main = store_.FindSection("main");
    return main && main->FindValue("owner") ? main->FindValue("owner") : "";
  }
  testutil::TempHome home_;  // the files lie in the suite home
  CInoFile store_;
};

TEST_F(SettingsFile, TheRegistrysFileElseTheOneAtItsPlace) {
  WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "fixed");
  WriteSettings(Path("other.ino"), {"main", "world_save"}, "named");
  const struct {
    const char* what;
    std::string registered;
    const char* owner;
  } cases[] = {
      {"named", Path("other.ino"), "named"},
      {"no value", "", "fixed"},
      {"a stale value", Path("gone.ino"), "fixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CSettingsFileLoad found = Load(c.registered);
    EXPECT_TRUE(found.loaded);
    EXPECT_EQ(Owner(), c.owner);
    EXPECT_TRUE(found.keptAside.empty());
  }
  EXPECT_TRUE(plat::TakeNotices().empty());
}

// Every file of a folder and its bytes, to show that nothing there changed.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& name : testutil::FolderEntries(folder))
    out[name] = fs::is_regular_file(folder + "/" + name) ? ReadText(folder + "/" + name) : "(folder)";
  return out;
}

// A home copied with its registry (a backup restored beside the original)
// names the original's files. Nothing there is written, renamed or removed:
// this home's own file is the save, else a sound one from there is copied
// in (and said), else a new game starts (and that is said).
TEST_F(SettingsFile, AFileOutsideTheHomeIsOnlyReadAndCopiedInWhenTheHomeHasNone) {
  testutil::TempHome other;  // the home the registry was made in
  std::ofstream(other.path() + "/" + HomePlaces::kRegistryFileName) << "SQLite format 3";
  const std::string theirs = other.path() + "/Settings.ino";
  // Back to this test's home (the second TempHome took the variable).
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  fs::create_directory_symlink(other.path(), Path("link-out"));

  enum class Own { kNone, kSound, kDamaged };
  enum class Result { kOwn, kCopied, kNamedHere, kNewGame };
  const struct {
    const char* what;
    std::string registered;
    bool theirsSound;
    Own own;
    Result result;
  } cases[] = {
      {"no own file: the other home's copied in", theirs, true, Own::kNone, Result::kCopied},
      {"no own file, the other's damaged: left, a new game", theirs, false, Own::kNone, Result::kNewGame},
      {"an own file", theirs, true, Own::kSound, Result::kOwn},
      {"a damaged own file: kept aside, a new game", theirs, true, Own::kDamaged, Result::kNewGame},
      {"through a link in the home that leads out", Path("link-out/Settings.ino"), true, Own::kNone,
       Result::kCopied},
      {"through '..'", home_.path() + "/../" + fs::path(other.path()).filename().string() + "/Settings.ino", true,
       Own::kNone, Result::kCopied},
      {"one of this home's", Path("named.ino"), true, Own::kSound, Result::kNamedHere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : testutil::FolderEntries(home_.path()))
      if (name.rfind("Settings.ino", 0) == 0) fs::remove(Path(name.c_str()));
    if (c.theirsSound)
      WriteSettings(theirs, {"main", "world_save"}, "other home");
    else
      std::ofstream(theirs, std::ios::trunc) << "scribbled";
    if (c.own == Own::kSound) WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "own");
    if (c.own == Own::kDamaged) std::ofstream(Path("Settings.ino"), std::ios::trunc) << "damaged own";
    WriteSettings(Path("named.ino"), {"main", "world_save"}, "named here");
    const std::map<std::string, std::string> before = FolderBytes(other.path());
    plat::TakeNotices();

    const CSettingsFileLoad found = Load(c.registered);
    EXPECT_TRUE(found.error.empty()) << found.error;
    EXPECT_EQ(FolderBytes(other.path()), before) << "the other home's folder changed";
    const auto notices = plat::TakeNotices();
    switch (c.result) {
      case Result::kOwn:
        EXPECT_TRUE(found.loaded);
        EXPECT_EQ(Owner(), "own");
        EXPECT_TRUE(notices.empty());
        break;
      case Result::kNamedHere:
        EXPECT_TRUE(found.loaded);
        EXPECT_EQ(Owner(), "named here");
        EXPECT_TRUE(notices.empty());
        break;
      case Result::kCopied: {
        EXPECT_TRUE(found.loaded);
        EXPECT_EQ(Owner(), "other home");
        EXPECT_TRUE(found.path == Wide(Path("Settings.ino")));
        EXPECT_EQ(found.copiedFrom, c.registered);
        // The copy is whole and this home's own: it loads by itself.
        CInoFile copy;
        copy.SetScramble(1);
        EXPECT_GE(copy.LoadFile(Wide(Path("Settings.ino")).c_str()), 0);
        ASSERT_EQ(notices.size(), 1u);
        // Says where it came from: the path, broken over lines.
        std::string said = notices[0];
        said.erase(std::remove(said.begin(), said.end(), '\n'), said.end());
        EXPECT_NE(said.find("copied"), std::string::npos) << notices[0];
        EXPECT_NE(said.find(c.registered), std::string::npos) << notices[0];
        break;
      }
      case Result::kNewGame:
        EXPECT_FALSE(found.loaded);
        EXPECT_TRUE(found.path == Wide(Path("Settings.ino")));
        EXPECT_FALSE(fs::exists(Path("Settings.ino")));
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("a new game starts"), std::string::npos) << notices[0];
        EXPECT_EQ(fs::exists(Path("Settings.ino.broken")), c.own == Own::kDamaged);
        break;
    }
  }
}

// In a copied home, whatever is at the own place and is no file (a folder,
// a FIFO, a link that leads nowhere) is kept aside and said, as the home's
// own copy keeps it, and the other home's save is copied in and played.
TEST_F(SettingsFile, SomethingNotAFileAtTheOwnPlaceIsKeptAsideBeforeTheCopyIn) {
  testutil::TempHome other;
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  std::ofstream(other.path() + "/" + HomePlaces::kRegistryFileName) << "SQLite format 3";
  const std::string theirs = other.path() + "/Settings.ino", own = Path("Settings.ino");
  WriteSettings(theirs, {"main", "world_save"}, "other home");
  const std::map<std::string, std::string> before = FolderBytes(other.path());
  const struct {
    const char* what;
    std::function<void()> make;
  } kinds[] = {
      {"a folder",
       [&] {
         fs::create_directory(own);
         std::ofstream(own + "/inside") << "kept";
       }},
      {"a FIFO", [&] { testutil::MakeFifo(own); }},
      {"a link that leads nowhere", [&] { fs::create_symlink(Path("nowhere"), own); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    for (const std::string& name : testutil::FolderEntries(home_.path()))
      if (name.rfind("Settings.ino", 0) == 0) fs::remove_all(Path(name.c_str()));
    k.make();
    struct stat odd, kept;
    ASSERT_EQ(::lstat(own.c_str(), &odd), 0);
    plat::TakeNotices();

    const CSettingsFileLoad found = Load(theirs);
    EXPECT_TRUE(found.error.empty()) << found.error;
    EXPECT_TRUE(found.loaded);
    EXPECT_EQ(Owner(), "other home");
    EXPECT_EQ(found.copiedFrom, theirs);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own)));
    ASSERT_EQ(::lstat((own + ".broken").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, odd.st_ino);
    const auto notices = plat::TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "The saved game\nSettings.ino was damaged.\nIt is kept as\nSettings.ino.broken.");
    EXPECT_NE(notices[1].find("copied"), std::string::npos) << notices[1];
    EXPECT_EQ(FolderBytes(other.path()), before) << "the other home's folder changed";
  }
}

// A copy (`cp -a`) of a home whose tessel folder had been moved to another
// disk with a link: the copy's folder is the same link, and its registry
// names the original home's path to it. The copy's folder becomes its own
// (the files copied in) before anything is written; the other disk's
// files stay as they were.
TEST_F(SettingsFile, AFolderLeadingWhereTheOriginalHomesFolderLeadsBecomesThisHomesOwn) {
  testutil::TempHome original, disk;
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  std::ofstream(original.path() + "/" + HomePlaces::kRegistryFileName) << "SQLite format 3";
  fs::create_directories(disk.path() + "/tessel");
  WriteSettings(disk.path() + "/tessel/Settings.ino", {"main", "world_save"}, "original");
  fs::create_directory_symlink(disk.path() + "/tessel", original.path() + "/tessel");
  fs::create_directory_symlink(disk.path() + "/tessel", Path("tessel"));
  const std::map<std::string, std::string> before = FolderBytes(disk.path() + "/tessel");
  plat::TakeNotices();

  const CSettingsFileLoad found =
      LoadSettingsFile(Wide(original.path() + "/tessel/Settings.ino"), Wide(Path("tessel/Settings.ino")), true,
                       {"main", "world_save"}, store_, "test");
  EXPECT_TRUE(found.error.empty()) << found.error;
  EXPECT_TRUE(found.loaded);
  EXPECT_EQ(Owner(), "original");
  EXPECT_FALSE(fs::is_symlink(Path("tessel")));
  EXPECT_EQ(FolderBytes(Path("tessel")), before);
  EXPECT_EQ(FolderBytes(disk.path() + "/tessel"), before);
  const auto notices = plat::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("another home's folder"), std::string::npos) << notices[0];

  // Saved again, the copy's file changes and the other disk's does not.
  WriteSettings(Path("tessel/Settings.ino"), {"main", "world_save"}, "the copy's");
  EXPECT_EQ(FolderBytes(disk.path() + "/tessel"), before);
}

// Something that is not a file in a file's place (a FIFO) is refused at once
// and taken as a damaged file is: kept aside and said, never written over;
// another home's is left as it is.
TEST_F(SettingsFile, AFifoInAFilesPlaceIsTakenAsADamagedFile) {
  testutil::TempHome other;
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  std::ofstream(other.path() + "/" + HomePlaces::kRegistryFileName) << "SQLite format 3";
  enum class Kept { kAside, kLeft };
  const struct {
    const char* what;
    std::string fifo;
    std::function<bool()> load;  // whether a file loaded
    bool loads;
    Kept kept;
    const char* said;
  } cases[] = {
      {"the settings file at its place", Path("Settings.ino"), [&] { return Load("").loaded; }, false, Kept::kAside,
       "a new game starts"},
      {"the file the registry names", Path("named.ino"),
       [&] {
         WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "fixed");
         return Load(Path("named.ino")).loaded;
       },
       true, Kept::kAside, "was damaged"},
      {"a score list", Path("scores.ino"),
       [&] {
         CInoFile store;
         return LoadOwnFile(store, Wide(Path("scores.ino")), "score list", kMaxScoreListBytes) >= 0;
       },
       false, Kept::kAside, "The score list"},
      {"another home's file the registry names", other.path() + "/Settings.ino",
       [&] { return Load(other.path() + "/Settings.ino").loaded; }, false, Kept::kLeft, "left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : testutil::FolderEntries(home_.path()))
      if (name.find(".ino") != std::string::npos) fs::remove(Path(name.c_str()));
    testutil::MakeFifo(c.fifo);
    plat::TakeNotices();
    bool loaded = false;
    ASSERT_TRUE(testutil::ReturnsWithoutAWriter(c.fifo, [&] { loaded = c.load(); })) << "waited on the FIFO";
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(fs::is_fifo(c.fifo), c.kept == Kept::kLeft);
    if (c.kept == Kept::kAside) {
      EXPECT_TRUE(fs::is_fifo(c.fifo + ".broken"));
    }
    fs::remove(c.fifo);
    const auto notices = plat::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.said), std::string::npos) << notices[0];
  }
}

TEST_F(SettingsFile, ADamagedFileIsKeptAsideNeverReplacedAndTold) {
  // The registry's file damaged, the one at the place sound: that one loads.
  WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "fixed");
  std::ofstream(Path("other.ino")) << "scribbled";
  CSettingsFileLoad found = Load(Path("other.ino"));
  EXPECT_TRUE(found.loaded);
  EXPECT_EQ(Owner(), "fixed");
  EXPECT_EQ(ReadText(Path("other.ino.broken")), "scribbled");
  ASSERT_EQ(plat::TakeNotices().size(), 1u);

  // The file at its place without a section it needs: kept aside (a second
  // time under a numbered name), and the place is free for a new one.
  WriteSettings(Path("Settings.ino"), {"main"}, "half");
  std::ofstream(Path("Settings.ino.broken")) << "older";
  const std::string half = ReadText(Path("Settings.ino"));
  found = Load("");
  EXPECT_FALSE(found.loaded);
  EXPECT_TRUE(found.error.empty());
  EXPECT_TRUE(found.path == Wide(Path("Settings.ino")));
  EXPECT_FALSE(fs::exists(Path("Settings.ino")));
  EXPECT_EQ(ReadText(Path("Settings.ino.broken.1")), half);
  EXPECT_EQ(ReadText(Path("Settings.ino.broken")), "older");
  const auto notices = plat::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Settings.ino.broken.1"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("a new game starts"), std::string::npos) << notices[0];
}

TEST_F(SettingsFile, AnOwnFileThatIsDamagedIsKeptAsideAMissingOneIsNot) {
  CInoFile store;
  store.SetScramble(1);
  EXPECT_EQ(LoadOwnFile(store, Wide(Path("scores.ino")), "score list", kMaxScoreListBytes), -3);
  EXPECT_TRUE(plat::TakeNotices().empty());
  std::ofstream(Path("scores.ino")) << "scribbled";
  EXPECT_EQ(LoadOwnFile(store, Wide(Path("scores.ino")), "score list", kMaxScoreListBytes), -10);
  EXPECT_EQ(ReadText(Path("scores.ino.broken")), "scribbled");
  EXPECT_FALSE(fs::exists(Path("scores.ino")));
  const auto notices = plat::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("score list"), std::string::npos);
}

// A file of the program's own that is there but larger than its kind may
// be, or no file, is taken as a damaged one is: kept aside (never read
// whole) and said, so that the next save does not replace it as if nothing
// had been there. One that cannot be moved is left as it is and said.
TEST_F(SettingsFile, AnOwnFileThatIsTooLargeOrNoFileIsKeptAsideAndSaid) {
  enum class Make { kTooLarge, kFolder };
  const struct {
    const char* what;
    Make make;
    bool folderLocked;  // the folder is not this program's to write
    int result;
    const char* said;
  } cases[] = {
      {"a score list too large", Make::kTooLarge, false, -13,
       "The score list\nscores.ino is too large.\nIt is kept as\nscores.ino.broken."},
      {"a folder in its place", Make::kFolder, false, -11,
       "The score list\nscores.ino was damaged.\nIt is kept as\nscores.ino.broken."},
      {"in a folder not the program's to write", Make::kTooLarge, true, -13,
       "The score list\nscores.ino is too large.\nIt cannot be moved aside;\nit is left as it is."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Path("lists"), file = folder + "/scores.ino";
    fs::create_directories(folder);
    if (c.make == Make::kFolder) {
      fs::create_directories(file + "/inside");
    } else {
      CInoFile list;
      const int doc = list.NewDocument(1);
      list.GetSection(list.AddSection(doc, "highscores", 64))->SetInt("total_scores", 0);
      ASSERT_EQ(list.SaveDocument(doc, Wide(file).c_str()), 1);
      // A sparse file: its size costs no disk.
      if (c.make == Make::kTooLarge) fs::resize_file(file, kMaxScoreListBytes + 1);
    }
    if (c.folderLocked) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    {
      testutil::CannotReadEverything asAUser;
      CInoFile store;
      store.SetScramble(1);
      EXPECT_EQ(LoadOwnFile(store, Wide(file), "score list", kMaxScoreListBytes), c.result);
      EXPECT_EQ(store.GetDocumentCount(), 0);
    }
    const auto notices = plat::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], c.said);
    EXPECT_EQ(fs::exists(fs::symlink_status(file)), c.folderLocked);
    EXPECT_EQ(fs::exists(fs::symlink_status(file + ".broken")), !c.folderLocked);
    if (c.make == Make::kTooLarge) {
      EXPECT_EQ(fs::file_size(c.folderLocked ? file : file + ".broken"), kMaxScoreListBytes + 1);
    }
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove_all(folder);
  }
}

// The saved game likewise: one that is too large is kept aside, said in
// words that tell why, and a new game starts.
TEST_F(SettingsFile, ASavedGameThatIsTooLargeIsKeptAsideAndSaid) {
  WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "fixed");
  fs::resize_file(Path("Settings.ino"), kMaxSavedGameBytes + 1);
  const CSettingsFileLoad found = Load("");
  EXPECT_FALSE(found.loaded);
  EXPECT_TRUE(found.error.empty()) << found.error;
  EXPECT_FALSE(fs::exists(Path("Settings.ino")));
  EXPECT_TRUE(fs::exists(Path("Settings.ino.broken")));
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"The saved game\nSettings.ino is too large.\nIt is kept "
                                                          "as\nSettings.ino.broken;\na new game starts."});
}

// Every name in the folder that marks a file kept aside.
std::vector<std::string> KeptAsideIn(const std::string& folder) {
  std::vector<std::string> kept;
  for (const std::string& name : testutil::FolderEntries(folder))
    if (name.find(".broken") != std::string::npos) kept.push_back(name);
  return kept;
}

// How a test keeps a program from reading a file: another program keeps it
// from being opened (a lease, as a file server takes one), or the file's
// mode or its folder's shuts the user out (000; the test's thread reads
// only what its user may).
enum class Shut { kLeased, kFileMode000, kFolderMode000 };

// Keeps the program from reading `file` while it lives, as `how` says.
class Unreadable {
 public:
  Unreadable(const std::string& file, Shut how) : how_(how) {
    if (how == Shut::kLeased) {
      lease_ = std::make_unique<testutil::KeptFromOpening>(file);
      EXPECT_TRUE(lease_->Held());
      return;
    }
    shut_ = how == Shut::kFileMode000 ? file : fs::path(file).parent_path().string();
    struct stat st;
    EXPECT_EQ(::stat(shut_.c_str(), &st), 0) << shut_;
    mode_ = st.st_mode & 07777;
    EXPECT_EQ(::chmod(shut_.c_str(), 0), 0) << shut_;
    asAUser_ = std::make_unique<testutil::CannotReadEverything>();
  }
  ~Unreadable() {
    asAUser_.reset();
    if (!shut_.empty()) ::chmod(shut_.c_str(), mode_);
  }
  // Why the program cannot read it and what the player does, as the start
  // says it after the file's path.
  std::string Said() const {
    switch (how_) {
      case Shut::kLeased: return "\ncannot be read now";
      case Shut::kFileMode000:
        return "\n" + testutil::MayNotReadMode000() + "It is left as it is.\n" + testutil::kGiveItBack +
               ",\nthen start the game again.";
      case Shut::kFolderMode000:
        return "\nmay not be read:\nthe folder " + shut_ + " may not be opened (its owner is " +
               testutil::OwnUserName() +
               ", its mode 000).\nIt is left as it is.\nGive the folder back read, write and search permission for "
               "you (chmod u+rwx),\nthen start the game again.";
    }
    return "";
  }

 private:
  Shut how_;
  std::unique_ptr<testutil::KeptFromOpening> lease_;
  std::string shut_;
  mode_t mode_ = 0;
  std::unique_ptr<testutil::CannotReadEverything> asAUser_;
};

// A saved game that does not load now but may later is no damaged one:
// another program keeps it from being opened (a lease, as a file server
// takes one), or the program may not read it (its mode, or its folder's,
// shuts the user out). It is left as it is, byte for byte, nothing is kept
// aside, and no other file is loaded in its stead (a sound one at the
// fixed place, another home's copied in) nor a new game started: the
// start cannot go on, and the error says what and where, why and (when
// the program may not read it) what to do. Once it can be read, it loads.
TEST_F(SettingsFile, ASavedGameThatCannotBeReadNowOrMayNotBeReadIsLeftAsItIsAndNothingStartsInItsStead) {
  testutil::TempHome other;
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  std::ofstream(other.path() + "/" + HomePlaces::kRegistryFileName) << "SQLite format 3";
  const std::string theirs = other.path() + "/Settings.ino";
  fs::create_directories(Path("saves"));
  const struct {
    const char* what;
    std::string registered;
    std::string unread;
    bool soundAtItsPlace;  // a sound file at the fixed place too
  } cases[] = {
      {"the file at its place", "", Path("Settings.ino"), false},
      {"the file the registry names, a sound one at its place", Path("saves/named.ino"), Path("saves/named.ino"),
       true},
      {"another home's file, this home without one", theirs, theirs, false},
  };
  for (const Shut how : {Shut::kLeased, Shut::kFileMode000, Shut::kFolderMode000}) {
    for (const auto& c : cases) {
      // A folder of this home's own shuts the user out (the home itself,
      // and another home's folder, which a copy of a home has no need of,
      // stay open).
      if (how == Shut::kFolderMode000 && fs::path(c.unread).parent_path() != Path("saves")) continue;
      SCOPED_TRACE(std::string(c.what) + (how == Shut::kLeased        ? ", leased"
                                          : how == Shut::kFileMode000 ? ", mode 000"
                                                                      : ", its folder's mode 000"));
      for (const std::string& folder : {home_.path(), Path("saves")})
        for (const std::string& name : testutil::FolderEntries(folder))
          if (name.find(".ino") != std::string::npos) fs::remove(folder + "/" + name);
      WriteSettings(c.unread, {"main", "world_save"}, "the player's");
      if (c.soundAtItsPlace) WriteSettings(Path("Settings.ino"), {"main", "world_save"}, "older");
      const std::string bytes = ReadText(c.unread);
      const std::map<std::string, std::string> before = FolderBytes(home_.path());
      plat::TakeNotices();

      CSettingsFileLoad found;
      std::string said;
      {
        const Unreadable unreadable(c.unread, how);
        found = Load(c.registered);
        said = unreadable.Said();
      }
      EXPECT_FALSE(found.loaded);
      EXPECT_NE(found.error.find(c.unread + said), std::string::npos) << found.error;
      EXPECT_TRUE(found.keptAside.empty());
      EXPECT_EQ(ReadText(c.unread), bytes);
      EXPECT_EQ(FolderBytes(home_.path()), before) << "this home's folder changed";
      EXPECT_EQ(KeptAsideIn(fs::path(c.unread).parent_path().string()), std::vector<std::string>{});
      EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{});

      found = Load(c.registered);
      EXPECT_TRUE(found.loaded) << found.error;
      EXPECT_EQ(Owner(), "the player's");
      plat::TakeNotices();
    }
  }
}

// An open the system cannot serve now is no damage either: a disk's read
// error (EIO), no memory (ENOMEM), no descriptor left to the process
// (EMFILE) or to the system (ENFILE). The saved game stays byte for byte,
// nothing is kept aside and no new game starts: the start says it cannot be
// read now; a score list is left alone for the run and said. Both load once
// the open works again. (A file another program keeps from being opened,
// EWOULDBLOCK, is the lease above.)
TEST_F(SettingsFile, AFileTheSystemCannotOpenNowIsLeftAsItIs) {
  const struct {
    const char* name;
    int error;
  } errors[] = {{"EIO", EIO}, {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}};
  const std::string saved = Path("Settings.ino");
  for (const auto& e : errors) {
    SCOPED_TRACE(e.name);
    // A score list in a folder of the row's own: one left alone stays so for
    // the run.
    const std::string folder = Path(e.name), scores = folder + "/scores.ino";
    fs::create_directories(folder);
    for (const std::string& name : testutil::FolderEntries(home_.path()))
      if (name.rfind("Settings.ino", 0) == 0) fs::remove(Path(name.c_str()));
    WriteSettings(saved, {"main", "world_save"}, "the player's");
    WriteSettings(scores, {"highscores"}, "the player's");
    const std::map<std::string, std::string> before = FolderBytes(home_.path()), listBefore = FolderBytes(folder);
    plat::TakeNotices();

    CSettingsFileLoad found;
    int own = 0;
    {
      testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", "open");
      testutil::EnvVar error("ZEPH_REFUSE_OPEN_ERRNO", std::to_string(e.error).c_str());
      {
        testutil::EnvVar path("ZEPH_REFUSE_OPEN", saved.c_str());
        ASSERT_EQ(plat::ReadOnlyFile(saved).error(), e.error) << "opens are not refused in this test program";
        found = Load("");
      }
      testutil::EnvVar path("ZEPH_REFUSE_OPEN", scores.c_str());
      CInoFile store;
      store.SetScramble(1);
      own = LoadOwnFile(store, Wide(scores), "score list", kMaxScoreListBytes);
    }
    EXPECT_FALSE(found.loaded);
    EXPECT_NE(found.error.find(saved + "\ncannot be read now"), std::string::npos) << found.error;
    EXPECT_TRUE(found.keptAside.empty());
    EXPECT_EQ(own, kCannotReadNow);
    EXPECT_EQ(FolderBytes(home_.path()), before) << "the home's folder changed";
    EXPECT_EQ(FolderBytes(folder), listBefore) << "the score list's folder changed";
    EXPECT_EQ(KeptAsideIn(home_.path()), std::vector<std::string>{});
    EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"The score list\nscores.ino cannot be read now.\nIt is "
                                                            "left as it is; nothing\nis written over it until\nthe "
                                                            "game starts again."});

    found = Load("");
    EXPECT_TRUE(found.loaded) << found.error;
    EXPECT_EQ(Owner(), "the player's");
  }
}

// One of the program's own files (a score list, a saved game, a menu's
// state, the high-score table, a picture) that cannot be read now or may
// not be read (its mode shuts the user out) is no damaged one: it is left
// as it is, byte for byte, nothing is kept aside, and the player is told
// once, why and (when it may not be read) what to do. For the rest of the
// run it stays so: a later read of it answers at once without it (also
// once it could be read: the program already goes on without it), and
// what the program saves there or deletes, by whatever path leads to it,
// leaves it as it is.
TEST_F(SettingsFile, AnOwnFileThatCannotBeReadNowOrMayNotBeReadIsLeftAsItIsForTheRun) {
  const struct {
    const char* what;
    const char* name;
    std::function<int(const std::string& file)> read;
  } readers[] = {
      {"score list", "scores.ino",
       [](const std::string& file) {
         CInoFile store;
         store.SetScramble(1);
         const int read = LoadOwnFile(store, Wide(file), "score list", kMaxScoreListBytes);
         EXPECT_EQ(store.GetDocumentCount(), read >= 0 ? 1 : 0);
         return read;
       }},
      {"picture", "LastSnapshot.bmp",
       [](const std::string& file) {
         std::vector<uint8_t> bytes;
         const int read = ReadOwnFile(file, bytes, kMaxScoreListBytes, "picture");
         EXPECT_EQ(bytes.empty(), read != 0);
         return read;
       }},
  };
  for (const Shut how : {Shut::kLeased, Shut::kFileMode000}) {
    for (const auto& r : readers) {
      const bool leased = how == Shut::kLeased;
      SCOPED_TRACE(std::string(r.what) + (leased ? ", leased" : ", mode 000"));
      const std::string folder = Path(r.what) + (leased ? " leased" : " shut"), file = folder + "/" + r.name;
      fs::create_directories(folder);
      WriteSettings(file, {"highscores"}, "the player's");
      const std::string bytes = ReadText(file);
      plat::TakeNotices();
      {
        const Unreadable unreadable(file, how);
        EXPECT_EQ(r.read(file), kCannotReadNow);
        // What the program would write there later was made without it.
        CInoFile later;
        const int doc = later.NewDocument(1);
        later.GetSection(later.AddSection(doc, "highscores", 64))->SetValue("owner", "a new game");
        EXPECT_NE(later.SaveDocument(doc, Wide(file).c_str()), 1);
        EXPECT_NE(later.SaveDocument(doc, Wide(folder + "/./" + r.name).c_str()), 1);
        EXPECT_FALSE(plat::DeleteFile(folder + "//" + r.name));
      }
      EXPECT_EQ(r.read(file), kCannotReadNow);
      EXPECT_FALSE(plat::DeleteFile(file));
      EXPECT_EQ(ReadText(file), bytes);
      EXPECT_EQ(KeptAsideIn(folder), std::vector<std::string>{});
      const std::string why = leased ? " cannot be read now.\nIt is left as it is; nothing\nis written over it "
                                       "until\nthe game starts again."
                                     : " " + testutil::MayNotReadMode000() +
                                           "It is left as it is; nothing is written over it.\n" +
                                           testutil::kGiveItBack + ".";
      EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{std::string("The ") + r.what + "\n" + r.name + why});
      // Another file of the same folder is the program's to write.
      EXPECT_TRUE(plat::SafeSaveFile(folder + "/other.ino", "x", 1).Ok());
    }
  }
}

// What stands at a file's place is never moved over what already has a
// kept name: a file, an empty folder (which a plain rename of a folder
// replaces) or a link that leads nowhere. So also where the file system
// refuses rename flags (NFS, CIFS and many FUSE file systems answer
// EINVAL) and hard links too: each kind is moved itself (the same inode)
// to the first free name, and nothing else is left behind.
TEST_F(SettingsFile, WhatIsKeptAsideTakesTheFirstFreeNameOnEveryFileSystem) {
  const struct {
    const char* what;
    const char* refused;  // as support/refuse_calls takes it
  } fileSystems[] = {
      {"rename flags taken", nullptr},
      {"rename flags refused", "rename-flags"},
      {"rename flags and hard links refused", "rename-flags,link"},
  };
  const std::string file = Path("scores.ino"), nowhere = Path("nowhere");
  const struct {
    const char* what;
    std::function<void()> make;
  } kinds[] = {
      {"a file", [&] { std::ofstream(file) << "scribbled"; }},
      {"a FIFO", [&] { testutil::MakeFifo(file); }},
      {"a link that leads nowhere", [&] { fs::create_symlink(nowhere, file); }},
      {"a folder", [&] {
         fs::create_directory(file);
         std::ofstream(file + "/inside") << "kept";
       }},
  };
  for (const auto& f : fileSystems) {
    testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", f.refused);
    if (f.refused) {
      ASSERT_EQ(::renameat2(AT_FDCWD, Path("a").c_str(), AT_FDCWD, Path("b").c_str(), RENAME_NOREPLACE), -1);
      ASSERT_EQ(errno, EINVAL) << "rename flags are not refused in this test program";
    }
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(f.what) + ", " + k.what);
      for (const std::string& name : testutil::FolderEntries(home_.path()))
        if (name.rfind("scores.ino", 0) == 0) fs::remove_all(Path(name.c_str()));
      k.make();
      std::ofstream(file + ".broken") << "older";
      fs::create_directory(file + ".broken.1");
      fs::create_symlink(nowhere, file + ".broken.2");
      struct stat before, after;
      ASSERT_EQ(::lstat(file.c_str(), &before), 0);

      std::string error;
      EXPECT_EQ(KeepFileAside(file, error), file + ".broken.3");
      EXPECT_EQ(error, "");
      ASSERT_EQ(::lstat((file + ".broken.3").c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(ReadText(file + ".broken"), "older");
      EXPECT_TRUE(fs::is_directory(file + ".broken.1") && fs::is_empty(file + ".broken.1"));
      EXPECT_EQ(fs::read_symlink(file + ".broken.2"), nowhere);
      std::vector<std::string> left;
      for (const std::string& name : testutil::FolderEntries(home_.path()))
        if (name.rfind("scores.ino", 0) == 0) left.push_back(name);
      EXPECT_EQ(left, (std::vector<std::string>{"scores.ino.broken", "scores.ino.broken.1", "scores.ino.broken.2",
                                                "scores.ino.broken.3"}));
    }
  }
}

}  // namespace
