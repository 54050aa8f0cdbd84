// The advanced options, the exceptions list and the file picker through a
// fake view.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "options_fixture.h"
#include "options/dialogs.h"
#include "support/values_refused.h"

using namespace options;
using optest::FakeView;
namespace keys = suite;

namespace {

class AdvancedTest : public optest::OptionsTest {
 public:
  // The saved island of the main program, as its registry value names it.
  std::string MakeSavedIsland(const std::string& bytes) {
    const std::string path = home.path() + "/zephyrholms/Settings.ino";
    WriteFile(path, bytes);
    SetText(keys::kIslandKey, keys::kUserSettingsValue, path);
    return path;
  }
};

TEST_F(AdvancedTest, VolumesFallBackToTheGamesAndThenFiftyWithoutWriting) {
  struct Case {
    int saver, game;  // -1: absent
    int shown;
  };
  for (const Case& c : {Case{-1, 30, 30}, Case{-1, -1, 50}, Case{7, 30, 7}, Case{0, -1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.saver << "/" << c.game);
    plat::DeleteRegistryKey(keys::kIslandKey);
    if (c.saver >= 0) SetDword(keys::kIslandKey, keys::kSaverSoundVolumeValue, static_cast<uint32_t>(c.saver));
    if (c.game >= 0) SetDword(keys::kIslandKey, keys::kSoundVolumeValue, static_cast<uint32_t>(c.game));
    const size_t before = ValueCount(keys::kIslandKey);
    uint32_t mode = 6;
    AdvancedOptionsDlg dlg(env, &mode);
    FakeView view;
    dlg.Init(view);
    EXPECT_EQ(c.shown, view.GetPos(kIdSoundVolume));
    EXPECT_EQ(50, view.GetPos(kIdMusicVolume));
    EXPECT_EQ((std::pair<int, int>{0, 64}), view.ranges[kIdSoundVolume]);
    EXPECT_EQ(before, ValueCount(keys::kIslandKey));
    EXPECT_FALSE(view.IsVisible(kIdUnreadNote)) << "an absent volume is no volume that could not be read";
  }
  // Default Volume takes the game's values, still writing nothing.
  SetDword(keys::kIslandKey, keys::kMusicVolumeValue, 20);
  uint32_t mode = 6;
  AdvancedOptionsDlg dlg(env, &mode);
  FakeView view;
  dlg.Init(view);
  dlg.OnCommand(kIdDefaultVolume);
  EXPECT_EQ(50, view.GetPos(kIdSoundVolume));
  EXPECT_EQ(20, view.GetPos(kIdMusicVolume));
  EXPECT_FALSE(HasValue(keys::kIslandKey, keys::kSaverMusicVolumeValue));
}

TEST_F(AdvancedTest, AVolumeOutOfRangeIsRefusedAndNothingIsWritten) {
  uint32_t mode = 6;
  AdvancedOptionsDlg dlg(env, &mode);
  FakeView view;
  dlg.Init(view);
  view.SetCheck(kIdLivingIsland, true);
  for (int bad : {65, -1}) {
    view.SetPos(kIdMusicVolume, bad);
    EXPECT_FALSE(dlg.OnOk());
  }
  ASSERT_EQ(2u, view.messages.size());
  EXPECT_EQ(MessageKind::kError, view.messages[0].first);
  EXPECT_EQ(6u, mode);
  EXPECT_FALSE(HasValue(keys::kIslandKey, keys::kSaverSoundVolumeValue));
  view.SetPos(kIdMusicVolume, 64);
  EXPECT_TRUE(dlg.OnOk());
  EXPECT_EQ(0x106u, mode);
  EXPECT_EQ(64u, Dword(keys::kIslandKey, keys::kSaverMusicVolumeValue));
}

TEST_F(AdvancedTest, LivingIslandHidesTheIslandButton) {
  uint32_t mode = 0x106;
  AdvancedOptionsDlg dlg(env, &mode);
  FakeView view;
  dlg.Init(view);
  EXPECT_TRUE(view.GetCheck(kIdLivingIsland));
  EXPECT_FALSE(view.IsVisible(kIdIslandButton));
  EXPECT_FALSE(view.IsEnabled(kIdIslandButton));
  view.SetCheck(kIdLivingIsland, false);
  dlg.OnCommand(kIdLivingIsland);
  EXPECT_TRUE(view.IsVisible(kIdIslandButton));
  EXPECT_TRUE(view.IsEnabled(kIdIslandButton));
  // Without a mode word the box stays off and nothing changes.
  AdvancedOptionsDlg none(env, nullptr);
  FakeView v2;
  none.Init(v2);
  EXPECT_FALSE(v2.GetCheck(kIdLivingIsland));
  v2.SetCheck(kIdLivingIsland, true);
  EXPECT_TRUE(none.OnOk());
}

TEST_F(AdvancedTest, IslandButtonCopiesBesideTheSaveAndASecondClickDropsOnlyTheValue) {
  const std::string island = MakeSavedIsland("island bytes");
  const std::string copy = home.path() + "/zephyrholms/SS_Settings.ino";
  uint32_t mode = 6;
  AdvancedOptionsDlg dlg(env, &mode);
  FakeView view;
  dlg.Init(view);
  EXPECT_FALSE(dlg.island_copy_in_use());
  EXPECT_EQ("Save current island and use this copy in screen saver. ", view.texts[kIdIslandButton]);
  dlg.OnCommand(kIdIslandButton);
  EXPECT_EQ("island bytes", ReadFile(copy));
  EXPECT_EQ(copy, Text(keys::kIslandKey, keys::kSaverIslandValue));
  EXPECT_EQ("Use current island in screen saver. (Will show current game state)", view.texts[kIdIslandButton]);
  ASSERT_EQ(1u, view.messages.size());
  EXPECT_EQ(MessageKind::kInfo, view.messages[0].first);

  // A new dialog sees the copy in use; the click drops the value only.
  AdvancedOptionsDlg again(env, &mode);
  FakeView v2;
  again.Init(v2);
  EXPECT_TRUE(again.island_copy_in_use());
  again.OnCommand(kIdIslandButton);
  EXPECT_FALSE(HasValue(keys::kIslandKey, keys::kSaverIslandValue));
  EXPECT_EQ("island bytes", ReadFile(copy));
  EXPECT_EQ("Now in screen saver you can see your current island.", v2.messages.at(0).second);
  EXPECT_EQ(island, Text(keys::kIslandKey, keys::kUserSettingsValue));
}

// A home copied with its registry names the original home's island and
// screen-saver copy: the dialog keeps to this home's own files.
TEST_F(AdvancedTest, ACopiedHomesIslandButtonKeepsToItsOwnFiles) {
  const std::string original = home.path() + "-original";
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{original};
  WriteFile(original + "/zephyrholms/Settings.ino", "their island");
  WriteFile(home.path() + "/zephyrholms/Settings.ino", "own island");
  SetText(keys::kIslandKey, keys::kUserSettingsValue, original + "/zephyrholms/Settings.ino");
  uint32_t mode = 6;
  AdvancedOptionsDlg dlg(env, &mode);
  FakeView view;
  dlg.Init(view);
  dlg.OnCommand(kIdIslandButton);
  const std::string copy = home.path() + "/zephyrholms/SS_Settings.ino";
  EXPECT_EQ("own island", ReadFile(copy));
  EXPECT_EQ(copy, Text(keys::kIslandKey, keys::kSaverIslandValue));
  EXPECT_FALSE(std::filesystem::exists(original + "/zephyrholms/SS_Settings.ino"));

  // The copy's value names the original's screen-saver island, gone
  // meanwhile: this home's own is the one in use.
  SetText(keys::kIslandKey, keys::kSaverIslandValue, original + "/zephyrholms/SS_Settings.ino");
  AdvancedOptionsDlg again(env, &mode);
  FakeView v2;
  again.Init(v2);
  EXPECT_TRUE(again.island_copy_in_use());
}

TEST_F(AdvancedTest, IslandCopyFailsWithAnErrorAndWritesNothing) {
  const std::string original = home.path() + "-original";  // a home this one was copied from
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{original};
  struct Case {
    const char* what;
    std::function<void(AdvancedTest&)> setup;
  };
  const Case cases[] = {
      {"no saved island known", [](AdvancedTest&) {}},
      {"value names no file",
       [](AdvancedTest& t) { SetText(keys::kIslandKey, keys::kUserSettingsValue, t.home.path() + "/gone.ino"); }},
      {"value names a folder",
       [](AdvancedTest& t) { SetText(keys::kIslandKey, keys::kUserSettingsValue, t.home.path()); }},
      {"unreadable island",
       [](AdvancedTest& t) { ::chmod(t.MakeSavedIsland("secret").c_str(), 0); }},
      // Not copied beside it nor here: the island game copies it in at its
      // next start.
      {"only another home's island",
       [&original](AdvancedTest&) {
         WriteFile(original + "/zephyrholms/Settings.ino", "their island");
         SetText(keys::kIslandKey, keys::kUserSettingsValue, original + "/zephyrholms/Settings.ino");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "unreadable island" && ::geteuid() == 0) continue;  // root reads anything
    plat::DeleteRegistryKey(keys::kIslandKey);
    c.setup(*this);
    uint32_t mode = 6;
    AdvancedOptionsDlg dlg(env, &mode);
    FakeView view;
    dlg.Init(view);
    dlg.OnCommand(kIdIslandButton);
    ASSERT_EQ(1u, view.messages.size());
    EXPECT_EQ(MessageKind::kError, view.messages[0].first);
    EXPECT_EQ(0u, view.messages[0].second.find("Error saving current island for screen saver."));
    EXPECT_FALSE(HasValue(keys::kIslandKey, keys::kSaverIslandValue));
    EXPECT_FALSE(dlg.island_copy_in_use());
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/zephyrholms/SS_Settings.ino"));
    EXPECT_FALSE(std::filesystem::exists(original + "/zephyrholms/SS_Settings.ino"));
  }
}

// The dialogs' own OK when the registry does not take what it writes (the
// suite home gone, or the database refusing either volume): a box names
// every setting the OK tried, once, and why; the dialog stays open (the
// living-island bit does not reach the page's mode word yet) and nothing of
// it is written, the volume the database would take neither; an OK once
// the registry serves again saves it all and closes.
TEST_F(AdvancedTest, AnOkTheRegistryRefusesIsSaidAndTheDialogStaysOpen) {
  const std::string kSound = "Screen Saver Options: sound volume", kMusic = "Screen Saver Options: music volume";
  const std::string db = home.path() + "/registry.db";
  struct Case {
    const char* what;
    const char* refused;  // the value the database refuses; null: the suite home is gone
    std::string why;
  };
  const Case cases[] = {
      {"the suite home gone", nullptr,
       "The suite home " + home.path() + "/not-a-folder cannot be written: it is not a folder."},
      {"the sound volume refused", keys::kSaverSoundVolumeValue,
       "The settings database " + db + ": refused by the test."},
      {"the music volume refused", keys::kSaverMusicVolumeValue,
       "The settings database " + db + ": refused by the test."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDword(keys::kIslandKey, keys::kSaverSoundVolumeValue, 7);
    SetDword(keys::kIslandKey, keys::kSaverMusicVolumeValue, 9);
    plat::DeleteRegistryKey(keys::kServiceExceptionsKey);
    uint32_t mode = 6;
    AdvancedOptionsDlg advanced(env, &mode);
    FakeView advancedView;
    advanced.Init(advancedView);
    advancedView.SetCheck(kIdLivingIsland, true);
    advancedView.SetPos(kIdSoundVolume, 12);
    advancedView.SetPos(kIdMusicVolume, 34);
    ExceptionsDlg exceptions(env);
    FakeView exceptionsView;
    exceptions.Init(exceptionsView);
    exceptions.AddName("tessel");
    {
      std::optional<testutil::HomeGone> gone;
      std::optional<testutil::ValuesRefused> refusing;
      if (c.refused)
        refusing.emplace(db, std::vector<std::string>{c.refused});
      else
        gone.emplace(home);
      EXPECT_FALSE(advanced.OnOk());
      // The exceptions list is refused with the suite home only.
      EXPECT_EQ(c.refused != nullptr, exceptions.OnOk());
    }
    ASSERT_EQ(1u, advancedView.messages.size());
    EXPECT_EQ(MessageKind::kError, advancedView.messages[0].first);
    const std::string& box = advancedView.messages[0].second;
    for (const std::string& setting : {kSound, kMusic}) {
      const size_t at = box.find(setting);
      EXPECT_NE(std::string::npos, at) << setting << "\n" << box;
      EXPECT_EQ(std::string::npos, box.find(setting, at + 1)) << setting << " named twice\n" << box;
    }
    EXPECT_NE(std::string::npos, box.find(c.why)) << box;
    EXPECT_EQ(6u, mode);
    EXPECT_EQ(7u, Dword(keys::kIslandKey, keys::kSaverSoundVolumeValue));
    EXPECT_EQ(9u, Dword(keys::kIslandKey, keys::kSaverMusicVolumeValue));
    if (!c.refused) {
      ASSERT_EQ(1u, exceptionsView.messages.size());
      EXPECT_EQ(MessageKind::kError, exceptionsView.messages[0].first);
      for (const std::string& said : {std::string("Screen Saver Exceptions: the list of programs"), c.why})
        EXPECT_NE(std::string::npos, exceptionsView.messages[0].second.find(said)) << exceptionsView.messages[0].second;
      EXPECT_EQ(0u, ValueCount(keys::kServiceExceptionsKey));
    }

    EXPECT_TRUE(advanced.OnOk());
    EXPECT_TRUE(exceptions.OnOk());
    EXPECT_EQ(1u, advancedView.messages.size());
    EXPECT_EQ(c.refused ? 0u : 1u, exceptionsView.messages.size());
    EXPECT_EQ(0x106u, mode);
    EXPECT_EQ(12u, Dword(keys::kIslandKey, keys::kSaverSoundVolumeValue));
    EXPECT_EQ(34u, Dword(keys::kIslandKey, keys::kSaverMusicVolumeValue));
    EXPECT_EQ("tessel", Text(keys::kServiceExceptionsKey, "  0"));
  }
}

// The dialogs opened while the registry could not be read (the suite home
// gone meanwhile): each names on itself what it could not read and shows
// defaults, and its OK with nothing changed leaves the stored volumes and
// list as they were; what the user changes there is saved. Opened with the
// registry readable, they name nothing.
TEST_F(AdvancedTest, WhatTheDialogsCouldNotReadIsNamedAndKeptAtOk) {
  struct Case {
    const char* what;
    bool unreadable, change;
  };
  for (const Case& c : {Case{"read", false, false}, Case{"unreadable", true, false},
                        Case{"unreadable, changed", true, true}}) {
    SCOPED_TRACE(c.what);
    SetDword(keys::kIslandKey, keys::kSaverSoundVolumeValue, 7);
    SetDword(keys::kIslandKey, keys::kSaverMusicVolumeValue, 9);
    const std::string copy = home.path() + "/zephyrholms/SS_Settings.ino";
    WriteFile(copy, "the copy");
    SetText(keys::kIslandKey, keys::kSaverIslandValue, copy);
    plat::DeleteRegistryKey(keys::kServiceExceptionsKey);
    SetText(keys::kServiceExceptionsKey, "  0", "a.exe");
    SetText(keys::kServiceExceptionsKey, "  1", "b.exe");

    uint32_t mode = 6;
    AdvancedOptionsDlg advanced(env, &mode);
    ExceptionsDlg exceptions(env);
    FakeView advancedView, exceptionsView;
    {
      std::optional<testutil::HomeGone> gone;
      if (c.unreadable) gone.emplace(home);
      advanced.Init(advancedView);
      exceptions.Init(exceptionsView);
    }
    const std::string& advancedNote = advancedView.texts[kIdUnreadNote];
    const std::string& exceptionsNote = exceptionsView.texts[kIdUnreadNote];
    EXPECT_EQ(c.unreadable, advancedView.IsVisible(kIdUnreadNote)) << advancedNote;
    EXPECT_EQ(c.unreadable, exceptionsView.IsVisible(kIdUnreadNote)) << exceptionsNote;
    for (const char* setting : {"Screen Saver Options: sound volume", "Screen Saver Options: music volume",
                                "Screen Saver Options: the screen saver's island copy"})
      EXPECT_EQ(c.unreadable, advancedNote.find(setting) != std::string::npos) << setting << " in " << advancedNote;
    EXPECT_EQ(c.unreadable, exceptionsNote.find("Screen Saver Exceptions: the list of programs") != std::string::npos)
        << exceptionsNote;
    EXPECT_EQ(c.unreadable ? 50 : 7, advancedView.GetPos(kIdSoundVolume));
    EXPECT_EQ(c.unreadable ? 0u : 2u, exceptionsView.items[kIdList].size());
    if (c.change) {
      advancedView.SetPos(kIdSoundVolume, 20);
      exceptions.AddName("c.exe");
    }
    EXPECT_TRUE(advanced.OnOk());
    EXPECT_TRUE(exceptions.OnOk());
    EXPECT_TRUE(advancedView.messages.empty() && exceptionsView.messages.empty());
    EXPECT_EQ(c.change ? 20u : 7u, Dword(keys::kIslandKey, keys::kSaverSoundVolumeValue));
    EXPECT_EQ(9u, Dword(keys::kIslandKey, keys::kSaverMusicVolumeValue));
    EXPECT_EQ(copy, Text(keys::kIslandKey, keys::kSaverIslandValue));
    EXPECT_EQ(c.change ? 1u : 2u, ValueCount(keys::kServiceExceptionsKey));
    EXPECT_EQ(c.change ? "c.exe" : "a.exe", Text(keys::kServiceExceptionsKey, "  0"));
  }
}

// Default Volume while the game's volumes cannot be read (the suite home
// gone meanwhile) says so and leaves the sliders where they were: its OK
// keeps the stored volumes, not the built-in ones taken for the game's.
TEST_F(AdvancedTest, DefaultVolumeThatCannotReadTheGamesLeavesTheSliders) {
  SetDword(keys::kIslandKey, keys::kSaverSoundVolumeValue, 7);
  SetDword(keys::kIslandKey, keys::kSaverMusicVolumeValue, 9);
  SetDword(keys::kIslandKey, keys::kSoundVolumeValue, 30);
  SetDword(keys::kIslandKey, keys::kMusicVolumeValue, 20);
  uint32_t mode = 6;
  AdvancedOptionsDlg dlg(env, &mode);
  FakeView view;
  dlg.Init(view);
  {
    testutil::HomeGone gone(home);
    dlg.OnCommand(kIdDefaultVolume);
  }
  EXPECT_EQ(7, view.GetPos(kIdSoundVolume));
  EXPECT_EQ(9, view.GetPos(kIdMusicVolume));
  ASSERT_EQ(1u, view.messages.size());
  EXPECT_EQ(MessageKind::kError, view.messages[0].first);
  EXPECT_TRUE(dlg.OnOk());
  EXPECT_EQ(7u, Dword(keys::kIslandKey, keys::kSaverSoundVolumeValue));
  EXPECT_EQ(9u, Dword(keys::kIslandKey, keys::kSaverMusicVolumeValue));
}

class ExceptionsTest : public optest::OptionsTest {};

TEST_F(ExceptionsTest, LoadsSortedWithoutCaseDropsEmptiesAndSavesNumbered) {
  SetText(keys::kServiceExceptionsKey, "first", "Mail.exe");
  SetText(keys::kServiceExceptionsKey, "x", "");
  SetText(keys::kServiceExceptionsKey, "other", "abc.exe");
  ExceptionsDlg dlg(env);
  FakeView view;
  dlg.Init(view);
  EXPECT_EQ((std::vector<std::string>{"abc.exe", "Mail.exe"}), view.items[kIdList]);
  EXPECT_FALSE(view.IsEnabled(kIdRemove));
  EXPECT_EQ(kIdList, view.focus);
  ASSERT_TRUE(dlg.OnOk());
  auto k = plat::OpenRegistryKey(keys::kServiceExceptionsKey);
  EXPECT_EQ((std::vector<std::u16string>{u"  0", u"  1"}), k->ValueNames());
  EXPECT_EQ("abc.exe", Text(keys::kServiceExceptionsKey, "  0"));
  EXPECT_EQ("Mail.exe", Text(keys::kServiceExceptionsKey, "  1"));

  // Eleven names: the eleventh is " 10".
  for (int i = 0; i < 9; ++i) dlg.AddName("p" + std::to_string(i));
  dlg.SaveList();
  EXPECT_EQ("p8", Text(keys::kServiceExceptionsKey, " 10"));
}

TEST_F(ExceptionsTest, RemoveSelectsTheNextItemOrTheNewLastOne) {
  struct Case {
    std::vector<std::string> start;
    int remove;
    std::vector<std::string> left;
    int selected;
  };
  for (const Case& c : {Case{{"a", "b", "c"}, 1, {"a", "c"}, 1}, Case{{"a", "b", "c"}, 2, {"a", "b"}, 1},
                        Case{{"a"}, 0, {}, -1}}) {
    plat::DeleteRegistryKey(keys::kServiceExceptionsKey);
    for (size_t i = 0; i < c.start.size(); ++i)
      SetText(keys::kServiceExceptionsKey, std::to_string(i).c_str(), c.start[i]);
    ExceptionsDlg dlg(env);
    FakeView view;
    dlg.Init(view);
    view.SetSelection(kIdList, c.remove);
    dlg.OnCommand(kIdList);
    EXPECT_TRUE(view.IsEnabled(kIdRemove));
    dlg.OnCommand(kIdRemove);
    EXPECT_EQ(c.left, view.items[kIdList]);
    EXPECT_EQ(c.selected, view.GetSelection(kIdList));
    EXPECT_EQ(c.selected >= 0, view.IsEnabled(kIdRemove));
  }
}

TEST_F(ExceptionsTest, AddPlacesThePickedNameAndCancelWritesNothing) {
  SetText(keys::kServiceExceptionsKey, "0", "mail.exe");
  ExceptionsDlg dlg(env);
  std::string next = "Browser";
  dlg.set_picker([&next] { return next; });
  FakeView view;
  dlg.Init(view);
  dlg.OnCommand(kIdAdd);
  EXPECT_EQ((std::vector<std::string>{"Browser", "mail.exe"}), view.items[kIdList]);
  EXPECT_EQ(0, view.GetSelection(kIdList));  // nothing was selected: the first item is
  EXPECT_TRUE(view.IsEnabled(kIdRemove));
  view.SetSelection(kIdList, 1);
  next = "aaa";
  dlg.OnCommand(kIdAdd);
  EXPECT_EQ("mail.exe", view.items[kIdList][static_cast<size_t>(view.GetSelection(kIdList))]);
  next = "";  // the picker was cancelled
  dlg.OnCommand(kIdAdd);
  EXPECT_EQ(3u, dlg.items().size());
  dlg.OnCancel();
  EXPECT_EQ(1u, ValueCount(keys::kServiceExceptionsKey));
  EXPECT_EQ("mail.exe", Text(keys::kServiceExceptionsKey, "0"));
}

// A folder tree the picker lists instead of the disk: each folder's entries
// in name order, as ListFolder gives them.
struct FakeTree {
  std::map<std::string, FolderListing> folders;
  bool List(const std::string& path, FolderListing& out) const {
    auto it = folders.find(path);
    if (it == folders.end()) return false;
    out = it->second;
    return true;
  }
  SelectFileDlg::Lister lister() const {
    return [this](const std::string& p, FolderListing& o) { return List(p, o); };
  }
};

FolderEntry Dir(const char* name) { return FolderEntry{name, true, false, false, 0, false}; }
FolderEntry File(const char* name, bool exec = false) { return FolderEntry{name, false, false, exec, 0, false}; }

std::vector<std::string> Names(const FileNode& n) {
  std::vector<std::string> out;
  for (const auto& c : n.children) out.push_back(c->name);
  return out;
}

TEST_F(ExceptionsTest, PickerListsFoldersThenFilesInNameOrderAndSaysWhenAFolderIsCut) {
  FakeTree tree;
  tree.folders["/"].entries = {File("a.exe"), Dir("B"), File("c.exe"), Dir("D"), File("e.exe"),
                               File("notes.txt"), File("README"), File("tool", true)};
  tree.folders["/"].left = 7;
  env.pickerRoot = "/";
  SelectFileDlg dlg(env, {"exe"}, "Select Program");
  dlg.set_lister(tree.lister());
  FakeView view;
  dlg.Init(view);
  // "tool" may be run; notes.txt and README may not. The last line says
  // how many entries of the folder were not listed.
  const std::vector<std::string> names = Names(dlg.root());
  ASSERT_EQ(7u, names.size());
  EXPECT_EQ((std::vector<std::string>{"B", "D", "a.exe", "c.exe", "e.exe", "tool"}),
            std::vector<std::string>(names.begin(), names.end() - 1));
  const FileNode& note = *dlg.root().children.back();
  EXPECT_TRUE(note.note);
  EXPECT_NE(std::string::npos, note.name.find(" 7 more entries")) << note.name;
  EXPECT_FALSE(view.IsEnabled(kIdOk));
  // The note names no file.
  view.SelectNode(kIdTree, &note);
  dlg.OnCommand(kIdTree);
  EXPECT_FALSE(view.IsEnabled(kIdOk));
  EXPECT_FALSE(dlg.OnOk());
}

TEST_F(ExceptionsTest, PickerWithoutFiltersPicksAFolder) {
  FakeTree tree;
  tree.folders["/data"].entries = {Dir("maps"), File("tool", true), File("x.exe")};
  tree.folders["/data/maps"].entries = {Dir("old")};
  env.pickerRoot = "/data";
  SelectFileDlg dlg(env, {}, "Select Folder");
  dlg.set_lister(tree.lister());
  FakeView view;
  dlg.Init(view);
  // No file shows; the root is selected and may be picked as it is.
  EXPECT_EQ((std::vector<std::string>{"maps"}), Names(dlg.root()));
  EXPECT_TRUE(view.IsEnabled(kIdOk));
  EXPECT_EQ("/data", dlg.GetSelectedPath());
  const FileNode& maps = *dlg.root().children[0];
  dlg.OnExpand(maps);
  view.SelectNode(kIdTree, maps.children[0].get());
  dlg.OnCommand(kIdTree);
  EXPECT_TRUE(view.IsEnabled(kIdOk));
  ASSERT_TRUE(dlg.OnOk());
  EXPECT_EQ("/data/maps/old", dlg.result());
  EXPECT_TRUE(view.messages.empty());
  // Nothing selected stands for the root.
  view.SelectNode(kIdTree, nullptr);
  ASSERT_TRUE(dlg.OnOk());
  EXPECT_EQ("/data", dlg.result());
}

TEST_F(ExceptionsTest, PickerGivesTheFileNameAndRefusesAFolder) {
  FakeTree tree;
  tree.folders["/"].entries = {Dir("linked"), Dir("proc"), Dir("Windows")};
  tree.folders["/"].entries[0].link = true;
  tree.folders["/"].entries[1].virtualFs = true;
  tree.folders["/Windows"].entries = {Dir("Sub"), File("tmail.exe")};
  env.pickerRoot = "/";
  SelectFileDlg dlg(env, {"exe"}, "Select Program");
  dlg.set_lister(tree.lister());
  FakeView view;
  dlg.Init(view);
  // A link to a folder and the kernel's file system are not entered (nor shown).
  ASSERT_EQ((std::vector<std::string>{"Windows"}), Names(dlg.root()));
  const FileNode& windows = *dlg.root().children[0];
  EXPECT_FALSE(windows.filled);
  dlg.OnExpand(windows);
  ASSERT_EQ(1u, view.refreshed.size());
  ASSERT_EQ((std::vector<std::string>{"Sub", "tmail.exe"}), Names(windows));
  // A folder: OK stays off, and OK anyway is refused with a message.
  view.SelectNode(kIdTree, windows.children[0].get());
  dlg.OnCommand(kIdTree);
  EXPECT_FALSE(view.IsEnabled(kIdOk));
  EXPECT_FALSE(dlg.OnOk());
  EXPECT_EQ(1u, view.messages.size());
  view.SelectNode(kIdTree, windows.children[1].get());
  dlg.OnCommand(kIdTree);
  EXPECT_TRUE(view.IsEnabled(kIdOk));
  ASSERT_TRUE(dlg.OnOk());
  EXPECT_EQ("/Windows/tmail.exe", dlg.result());

  // Through the host: the bare file name, or nothing on Cancel.
  host.plays.push_back([](Dialog& d, FakeView& v) {
    auto& picker = static_cast<SelectFileDlg&>(d);
    for (const auto& c : picker.root().children)
      if (c->name == "prog.exe") v.SelectNode(kIdTree, c.get());
    return true;
  });
  env.pickerRoot = home.path();
  WriteFile(home.path() + "/prog.exe", "x");
  EXPECT_EQ("prog.exe", PickProgramFile(env));
  host.plays.push_back([](Dialog&, FakeView&) { return false; });
  EXPECT_EQ("", PickProgramFile(env));
}

TEST_F(ExceptionsTest, PickerOnDiskKeepsToTheRootAndSkipsLinks) {
  const std::string root = home.path() + "/root";
  WriteFile(root + "/bin/run", "#!/bin/sh\n");
  ::chmod((root + "/bin/run").c_str(), 0755);
  WriteFile(root + "/bin/data", "x");
  std::filesystem::create_directory_symlink(root, root + "/loop");
  std::filesystem::create_symlink(root + "/bin/run", root + "/bin/run-link");
  env.pickerRoot = root;
  SelectFileDlg dlg(env, {"exe"}, "");
  FakeView view;
  dlg.Init(view);
  EXPECT_EQ((std::vector<std::string>{"bin"}), Names(dlg.root()));
  dlg.OnExpand(*dlg.root().children[0]);
  EXPECT_EQ((std::vector<std::string>{"run", "run-link"}), Names(*dlg.root().children[0]));
  view.SelectNode(kIdTree, dlg.root().children[0]->children[0].get());
  EXPECT_EQ(root + "/bin/run", dlg.GetSelectedPath());
  // The kernel's process tree is no place for programs.
  EXPECT_TRUE(IsVirtualFileSystem("/proc"));
  EXPECT_FALSE(IsVirtualFileSystem(root));
}

TEST_F(ExceptionsTest, FolderListingIsInNameOrderWithoutDotEntriesAndCountsWhatItLeavesOut) {
  const std::string dir = home.path() + "/list";
  for (const char* f : {"b.exe", "a", "C", ".hidden", "B"}) WriteFile(dir + "/" + f, "x");
  std::filesystem::create_directory(dir + "/sub");
  FolderListing listing;
  auto names = [&listing] {
    std::vector<std::string> out;
    for (const FolderEntry& e : listing.entries) out.push_back(e.name);
    return out;
  };
  ASSERT_TRUE(ListFolder(dir, listing));
  EXPECT_EQ((std::vector<std::string>{".hidden", "a", "B", "b.exe", "C", "sub"}), names());
  EXPECT_EQ(0u, listing.left);
  EXPECT_TRUE(listing.entries.back().folder);
  // Past the limit: the first entries in name order, whatever order the
  // folder gives them in, and a count of the others.
  ASSERT_TRUE(ListFolder(dir, listing, 3));
  EXPECT_EQ((std::vector<std::string>{".hidden", "a", "B"}), names());
  EXPECT_EQ(3u, listing.left);
  EXPECT_FALSE(ListFolder(dir + "/missing", listing));
  EXPECT_TRUE(listing.entries.empty());
}

}  // namespace
