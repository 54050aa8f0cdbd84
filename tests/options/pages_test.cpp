// The sheet and its pages through a fake view: what each page shows for the
// stored values and what OK and Cancel leave in the registry.
#include "options_fixture.h"
#include "options/dialogs.h"
#include "options/sheet.h"
#include "platform/system/idle.h"
#include "support/registry_held.h"
#include "support/values_refused.h"

#include <algorithm>
#include <chrono>
#include <optional>

using namespace options;
using optest::FakeView;
namespace keys = suite;

namespace {

class PagesTest : public optest::OptionsTest {};

// Writes what the page holds, as OK does.
void Save(Page& page) {
  SaveReport report;
  page.Save(report);
}

TEST_F(PagesTest, GamePageShowsBitZeroAndWritesExactlyZeroOrOne) {
  struct Case {
    bool stored;
    uint32_t value;
    bool shown;
    uint32_t saved;
  };
  for (const Case& c : {Case{false, 0, true, 1}, Case{true, 3, true, 1}, Case{true, 2, false, 0},
                        Case{true, 0xFFFFFFFE, false, 0}}) {
    SCOPED_TRACE(c.value);
    plat::DeleteRegistryKey(keys::kServiceSettingsKey);
    if (c.stored) SetDword(keys::kServiceSettingsKey, keys::kGameModeValue, c.value);
    GamePage page;
    FakeView view;
    page.Init(view);
    EXPECT_EQ(c.shown, view.GetCheck(kIdPhoneEdition));
    EXPECT_EQ(c.stored, HasValue(keys::kServiceSettingsKey, keys::kGameModeValue));  // reading wrote nothing
    Save(page);
    EXPECT_EQ(c.saved, Dword(keys::kServiceSettingsKey, keys::kGameModeValue));
  }
}

TEST_F(PagesTest, ScreenSaverSwitchesMapToModeBitsAndKeepTheRest) {
  struct Case {
    uint32_t mode;
    bool enable, ac, noFull;
  };
  for (const Case& c : {Case{6, true, true, true}, Case{0x10, false, false, false}, Case{0x116, false, true, true},
                        Case{0x80000001, true, false, false}}) {
    SCOPED_TRACE(c.mode);
    SetDword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue, c.mode);
    ScreenSaverPage page(env);
    FakeView view;
    page.Init(view);
    EXPECT_EQ(c.enable, view.GetCheck(kIdEnable));
    EXPECT_EQ(c.ac, view.GetCheck(kIdAcPowerOnly));
    EXPECT_EQ(c.noFull, view.GetCheck(kIdNoFullScreen));
    Save(page);  // unchanged switches give the stored word back
    EXPECT_EQ(c.mode, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
  }
  // Flipping every switch changes only its own bit.
  EXPECT_EQ(0x80000114u, ScreenSaverPage::ModeFromSwitches(0x80000102, false, false, true));
  EXPECT_EQ(0x106u, ScreenSaverPage::ModeFromSwitches(0x110, true, true, true));
}

TEST_F(PagesTest, ScreenSaverDefaultsAreWrittenAtStart) {
  ScreenSaverPage page(env);
  FakeView view;
  page.Init(view);
  // Missing mode: 6, which has the AC-only bit, so AC only shows on.
  EXPECT_TRUE(view.GetCheck(kIdEnable));
  EXPECT_TRUE(view.GetCheck(kIdAcPowerOnly));
  EXPECT_TRUE(view.GetCheck(kIdNoFullScreen));
  EXPECT_EQ((TimeOfDay{0, 2, 0}), view.GetTime(kIdTimePicker));
  EXPECT_EQ(6u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
  EXPECT_EQ(120u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
  EXPECT_FALSE(view.IsVisible(kIdUnreadNote)) << "absent values are no values that could not be read";
}

TEST_F(PagesTest, TimeoutIsAtLeastTenSecondsAndTheHourIsClampedAlone) {
  struct Case {
    uint32_t stored;
    TimeOfDay shown;
    uint32_t saved;
  };
  for (const Case& c : {Case{5, {0, 0, 5}, 10}, Case{11, {0, 0, 11}, 11}, Case{0, {0, 0, 0}, 10},
                        Case{100000, {23, 46, 40}, 85600}, Case{86399, {23, 59, 59}, 86399}}) {
    SCOPED_TRACE(c.stored);
    SetDword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue, c.stored);
    ScreenSaverPage page(env);
    FakeView view;
    page.Init(view);
    EXPECT_EQ(c.shown, view.GetTime(kIdTimePicker));
    ASSERT_TRUE(page.Validate());
    Save(page);
    EXPECT_EQ(c.saved, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
  }
}

TEST_F(PagesTest, EnableSwitchesTheOtherControls) {
  SetDword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue, 0x10);
  ScreenSaverPage page(env);
  FakeView view;
  page.Init(view);
  const int others[] = {kIdAcPowerOnly, kIdNoFullScreen, kIdTimePicker, kIdTimeoutLabel, kIdExceptionsButton,
                        kIdMoreOptionsButton};
  for (int id : others) EXPECT_FALSE(view.IsEnabled(id)) << id;
  view.SetCheck(kIdEnable, true);
  page.OnCommand(kIdEnable);
  for (int id : others) EXPECT_TRUE(view.IsEnabled(id)) << id;
}

// The services host notes what tells the user's idle time on its session;
// when nothing can, the page says why the screen saver does not start.
TEST_F(PagesTest, ScreenSaverPageSaysWhenNothingTellsTheIdleTime) {
  struct Case {
    const char* note;  // nullptr: no host has noted anything
    bool shown;
  };
  const Case cases[] = {{nullptr, false}, {"gnome", false}, {"wayland", false}, {plat::kNoIdleSource, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::NoteIdleSource(c.note ? c.note : ""));
    ScreenSaverPage page(env);
    FakeView view;
    page.Init(view);
    const std::string what = c.note ? c.note : "no note";
    EXPECT_EQ(view.IsVisible(kIdIdleNote), c.shown) << what;
    if (c.shown) {
      EXPECT_NE(view.texts[kIdIdleNote].find("cannot start"), std::string::npos) << view.texts[kIdIdleNote];
      EXPECT_NE(view.texts[kIdIdleNote].find("idle"), std::string::npos) << view.texts[kIdIdleNote];
    }
    // The line says why; the settings stay the user's to change.
    EXPECT_TRUE(view.IsEnabled(kIdEnable)) << what;
  }
}

// The window in front and its program come from the X server: on a Wayland
// session the page says that the exceptions and the full-screen rule see
// only the programs that run through XWayland.
TEST_F(PagesTest, OnAWaylandSessionThePageSaysTheScreenSaverSeesOnlyXPrograms) {
  struct Case {
    const char *type, *display;  // XDG_SESSION_TYPE, WAYLAND_DISPLAY (nullptr: unset)
    bool said;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},    {"x11", nullptr, false},       {"wayland", nullptr, true},
      {nullptr, "wayland-0", true}, {"tty", "wayland-0", true},    {nullptr, "", false},
      // A nested compositor inside an X11 session leaves it an X11 session.
      {"x11", "wayland-0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type ? c.type : "-") + " " + (c.display ? c.display : "-"));
    testutil::EnvVar type("XDG_SESSION_TYPE", c.type);
    testutil::EnvVar display("WAYLAND_DISPLAY", c.display);
    ScreenSaverPage page(env);
    FakeView view;
    page.Init(view);
    EXPECT_EQ(view.IsVisible(kIdSessionNote), c.said);
    const std::string& note = view.texts[kIdSessionNote];
    if (c.said) {
      for (const char* word : {"Wayland", "exceptions", "full-screen", "X programs", "XWayland"})
        EXPECT_NE(note.find(word), std::string::npos) << word << " in " << note;
    }
  }
}

TEST_F(PagesTest, SkinsListOnlyFoldersWithAFontAndMatchTheStoredOneInAnyCase) {
  const std::string root = env.programFolder + "/TimeSkins/";
  WriteFile(root + "A/Time_back.png", "x");
  WriteFile(root + "B/Time_font.bmp", "x");
  WriteFile(root + "C.txt", "not a folder");
  SetText(keys::kIslandKey, keys::kClockSkinValue, env.programFolder + "/timeskins/b/");
  SkinsPage page(env);
  FakeView view;
  page.Init(view);
  EXPECT_EQ((std::vector<std::string>{"Default skin", "B"}), view.items[kIdList]);
  EXPECT_EQ(1, view.GetSelection(kIdList));
  Save(page);
  EXPECT_EQ(root + "B/", Text(keys::kIslandKey, keys::kClockSkinValue));

  view.SetSelection(kIdList, 0);
  Save(page);
  EXPECT_EQ("", Text(keys::kIslandKey, keys::kClockSkinValue));
}

TEST_F(PagesTest, SkinsFallBackToTheDefault) {
  // No TimeSkins folder, and a stored skin that lost its font.
  SetText(keys::kIslandKey, keys::kClockSkinValue, env.programFolder + "/TimeSkins/Gone/");
  SkinsPage page(env);
  FakeView view;
  page.Init(view);
  EXPECT_EQ((std::vector<std::string>{"Default skin"}), view.items[kIdList]);
  EXPECT_EQ(0, view.GetSelection(kIdList));
  Save(page);
  EXPECT_EQ("", Text(keys::kIslandKey, keys::kClockSkinValue));
}

TEST_F(PagesTest, SheetOpensOnGameAndOkSavesOnlyTheShownPages) {
  OptionsSheet sheet(env);
  ASSERT_EQ(3, sheet.page_count());
  EXPECT_EQ("Game", sheet.page(0).caption());
  EXPECT_EQ("Screen Saver", sheet.page(1).caption());
  EXPECT_EQ("Skins", sheet.page(2).caption());
  EXPECT_EQ("Vrn Zephyrholms Options", sheet.title());
  FakeView game;
  sheet.Activate(0, game);
  game.SetCheck(kIdPhoneEdition, false);
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(0u, Dword(keys::kServiceSettingsKey, keys::kGameModeValue));
  EXPECT_EQ(1u, ValueCount(keys::kServiceSettingsKey));
  EXPECT_FALSE(HasValue(keys::kIslandKey, keys::kClockSkinValue));
}

TEST_F(PagesTest, CancelSavesNothingOfThePagesButTheDialogsKeepTheirWrites) {
  SetDword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue, 6);
  SetDword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue, 120);
  SetDword(keys::kServiceSettingsKey, keys::kGameModeValue, 1);
  OptionsSheet sheet(env);
  FakeView game, saver, skins;
  sheet.Activate(0, game);
  sheet.Activate(1, saver);
  sheet.Activate(2, skins);
  game.SetCheck(kIdPhoneEdition, false);
  saver.SetCheck(kIdEnable, false);
  saver.SetTime(kIdTimePicker, {1, 0, 0});
  // The advanced dialog: living island on, volumes moved, its own OK.
  host.plays.push_back([](Dialog&, FakeView& v) {
    v.SetCheck(kIdLivingIsland, true);
    v.SetPos(kIdSoundVolume, 12);
    v.SetPos(kIdMusicVolume, 34);
    return true;
  });
  sheet.page(1).OnCommand(kIdMoreOptionsButton);
  EXPECT_EQ(0x106u, static_cast<ScreenSaverPage&>(sheet.page(1)).mode());
  sheet.Cancel();
  EXPECT_EQ(6u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
  EXPECT_EQ(120u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
  EXPECT_EQ(1u, Dword(keys::kServiceSettingsKey, keys::kGameModeValue));
  EXPECT_FALSE(HasValue(keys::kIslandKey, keys::kClockSkinValue));
  EXPECT_EQ(12u, Dword(keys::kIslandKey, keys::kSaverSoundVolumeValue));
  EXPECT_EQ(34u, Dword(keys::kIslandKey, keys::kSaverMusicVolumeValue));
}

TEST_F(PagesTest, TheLivingIslandBitReachesTheRegistryWithThePagesOk) {
  OptionsSheet sheet(env);
  FakeView game, saver;
  sheet.Activate(0, game);
  sheet.Activate(1, saver);
  host.plays.push_back([](Dialog&, FakeView& v) {
    v.SetCheck(kIdLivingIsland, true);
    return true;
  });
  sheet.page(1).OnCommand(kIdMoreOptionsButton);
  ASSERT_TRUE(sheet.Ok());
  EXPECT_EQ(0x106u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
}

TEST_F(PagesTest, AnIdleTimeOutOfRangeIsRefusedAndNothingIsWritten) {
  OptionsSheet sheet(env);
  FakeView game, saver;
  sheet.Activate(0, game);
  sheet.Activate(1, saver);
  game.SetCheck(kIdPhoneEdition, false);
  for (const TimeOfDay& bad : {TimeOfDay{24, 0, 0}, TimeOfDay{0, 60, 0}, TimeOfDay{0, 0, -1}}) {
    saver.messages.clear();
    saver.SetTime(kIdTimePicker, bad);
    EXPECT_FALSE(sheet.Ok());
    ASSERT_EQ(1u, saver.messages.size());
    EXPECT_EQ(MessageKind::kError, saver.messages[0].first);
    EXPECT_NE(std::string::npos, saver.messages[0].second.find("00:00:10 to 23:59:59"));
  }
  // The picker's arrows stop at the same bounds.
  EXPECT_EQ(std::make_pair(TimeOfDay{0, 0, 10}, TimeOfDay{23, 59, 59}), saver.timeBounds[kIdTimePicker]);
  EXPECT_FALSE(HasValue(keys::kServiceSettingsKey, keys::kGameModeValue));
  EXPECT_EQ(120u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
}

// A time below the least, typed and OK pressed before the field was left:
// saved as the least, and said; the least itself passes without a word.
TEST_F(PagesTest, AnIdleTimeBelowTheLeastIsSavedAsTheLeastAndSaid) {
  struct Case {
    TimeOfDay typed;
    size_t messages;
  };
  for (const Case& c : {Case{{0, 0, 3}, 1}, Case{{0, 0, 0}, 1}, Case{{0, 0, 10}, 0}}) {
    SCOPED_TRACE(c.typed.second);
    OptionsSheet sheet(env);
    FakeView game, saver;
    sheet.Activate(0, game);
    sheet.Activate(1, saver);
    saver.SetTime(kIdTimePicker, c.typed);
    ASSERT_TRUE(sheet.Ok());
    ASSERT_EQ(c.messages, saver.messages.size());
    if (c.messages) {
      EXPECT_EQ(MessageKind::kInfo, saver.messages[0].first);
      EXPECT_NE(std::string::npos, saver.messages[0].second.find("saved as 00:00:10"));
    }
    EXPECT_EQ((TimeOfDay{0, 0, 10}), saver.GetTime(kIdTimePicker));
    EXPECT_EQ(10u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
  }
}

// An OK whose writes the registry does not take, whichever of them it is:
// none of the pages' settings is kept, one box over the visible page names
// every setting the OK tried, once, and says why, and the sheet stays open
// with what the user set; an OK once the registry takes them saves them
// all and closes.
TEST_F(PagesTest, AnOkKeepsEverySettingOfThePagesOrNone) {
  const std::string kGame = "Game: phone edition support";
  const std::string kSwitches = "Screen Saver: Enable, AC power, full screen, living island";
  const std::string kTimeout = "Screen Saver: Timeout";
  const std::string kSkin = "Skins: the screen saver clock's skin";
  const std::string db = home.path() + "/registry.db";
  enum class Fault { kHomeGone, kRefused, kHeld };
  struct Case {
    const char* what;
    Fault fault;
    std::vector<std::string> refused;  // the values the database refuses (kRefused)
    std::string why;
  };
  const Case kCases[] = {
      {"the registry cannot be opened", Fault::kHomeGone, {},
       "The suite home " + home.path() + "/not-a-folder cannot be written: it is not a folder."},
      {"the first page's value refused", Fault::kRefused, {keys::kGameModeValue},
       "The settings database " + db + ": refused by the test."},
      {"the second page's two values refused", Fault::kRefused,
       {keys::kScreenSaverModeValue, keys::kScreenSaverTimeoutValue},
       "The settings database " + db + ": refused by the test."},
      {"the last page's value refused", Fault::kRefused, {keys::kClockSkinValue},
       "The settings database " + db + ": refused by the test."},
      {"another program holds the registry", Fault::kHeld, {},
       "The settings database " + db + ": another program kept the settings database busy for 300 ms."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetDword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue, 6);
    SetDword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue, 120);
    SetDword(keys::kServiceSettingsKey, keys::kGameModeValue, 1);
    SetText(keys::kIslandKey, keys::kClockSkinValue, "/gone/TimeSkins/Old/");
    OptionsSheet sheet(env);
    FakeView game, skins, saver;
    sheet.Activate(0, game);
    sheet.Activate(2, skins);
    sheet.Activate(1, saver);  // the visible page
    game.SetCheck(kIdPhoneEdition, false);
    saver.SetCheck(kIdEnable, false);
    saver.SetTime(kIdTimePicker, {0, 5, 30});
    {
      std::optional<testutil::HomeGone> gone;
      std::optional<testutil::ValuesRefused> refused;
      std::optional<testutil::RegistryHeld> held;
      plat::RegistryWaitLimit shortWait(std::chrono::milliseconds(300));
      if (c.fault == Fault::kHomeGone) gone.emplace(home);
      if (c.fault == Fault::kRefused) refused.emplace(db, c.refused);
      if (c.fault == Fault::kHeld) held.emplace(db);
      EXPECT_FALSE(sheet.Ok());
    }
    ASSERT_EQ(1u, saver.messages.size());
    EXPECT_TRUE(game.messages.empty() && skins.messages.empty());
    EXPECT_EQ(MessageKind::kError, saver.messages[0].first);
    const std::string& box = saver.messages[0].second;
    EXPECT_EQ(0u, box.find("These settings could not be saved:")) << box;
    for (const std::string& setting : {kGame, kSwitches, kTimeout, kSkin}) {
      const size_t at = box.find(setting);
      EXPECT_NE(std::string::npos, at) << setting << "\n" << box;
      EXPECT_EQ(std::string::npos, box.find(setting, at + 1)) << setting << " named twice\n" << box;
    }
    EXPECT_NE(std::string::npos, box.find(c.why)) << box;
    // Nothing of the OK is kept.
    EXPECT_EQ(6u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
    EXPECT_EQ(120u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
    EXPECT_EQ(1u, Dword(keys::kServiceSettingsKey, keys::kGameModeValue));
    EXPECT_EQ("/gone/TimeSkins/Old/", Text(keys::kIslandKey, keys::kClockSkinValue));
    // The sheet still holds what the user set: OK again saves it and closes.
    EXPECT_FALSE(saver.GetCheck(kIdEnable));
    EXPECT_EQ((TimeOfDay{0, 5, 30}), saver.GetTime(kIdTimePicker));
    EXPECT_TRUE(sheet.Ok());
    EXPECT_EQ(1u, saver.messages.size());
    EXPECT_EQ(0x16u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
    EXPECT_EQ(330u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
    EXPECT_EQ(0u, Dword(keys::kServiceSettingsKey, keys::kGameModeValue));
    EXPECT_EQ("", Text(keys::kIslandKey, keys::kClockSkinValue));
  }
}

// Pages whose reads the registry refused when they were first shown (the
// suite home gone meanwhile): each shows its defaults and names on the page
// what it could not read, and an OK with nothing changed leaves every
// stored value as it was (the phone edition off, the screen saver off with
// its 300 s, the skin), while the pages that read theirs save them. What
// the user changes on such a page is saved.
TEST_F(PagesTest, SettingsAPageCouldNotReadAreNamedAndKeptAtOk) {
  const std::string kGame = "Game: phone edition support";
  const std::string kSwitches = "Screen Saver: Enable, AC power, full screen, living island";
  const std::string kTimeout = "Screen Saver: Timeout";
  const std::string kSkin = "Skins: the screen saver clock's skin";
  const std::string skin = env.programFolder + "/TimeSkins/B/", other = env.programFolder + "/TimeSkins/A/";
  WriteFile(skin + "Time_font.bmp", "x");
  WriteFile(other + "Time_font.bmp", "x");
  struct Case {
    const char* what;
    std::vector<int> unread;  // the pages first shown while the registry could not be read
    bool change;              // the user changes every setting of those pages
  };
  const Case kCases[] = {
      {"the Game page", {0}, false},
      {"the Screen Saver page", {1}, false},
      {"the Skins page", {2}, false},
      {"every page", {0, 1, 2}, false},
      {"every page, every setting changed", {0, 1, 2}, true},
  };
  const std::vector<std::string> named[] = {{kGame}, {kSwitches, kTimeout}, {kSkin}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetDword(keys::kServiceSettingsKey, keys::kGameModeValue, 2);  // bit 0 off
    SetDword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue, 0x16);
    SetDword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue, 300);
    SetText(keys::kIslandKey, keys::kClockSkinValue, skin);
    OptionsSheet sheet(env);
    FakeView views[3];
    for (int i = 0; i < 3; ++i) {
      const bool unread = std::count(c.unread.begin(), c.unread.end(), i) > 0;
      std::optional<testutil::HomeGone> gone;
      if (unread) gone.emplace(home);
      sheet.Activate(i, views[i]);
      const std::string& note = views[i].texts[kIdUnreadNote];
      EXPECT_EQ(unread, views[i].IsVisible(kIdUnreadNote)) << i << ": " << note;
      for (const std::string& setting : named[i])
        EXPECT_EQ(unread, note.find(setting) != std::string::npos) << setting << " in " << note;
      if (unread) {
        EXPECT_NE(std::string::npos, note.find("cannot be written: it is not a folder")) << note;
        EXPECT_NE(std::string::npos, note.find("OK leaves them as they are stored unless you change them")) << note;
      }
    }
    // The defaults shown: phone edition on, the screen saver on (mode 6),
    // 00:02:00, the default skin.
    if (c.change) {
      views[0].SetCheck(kIdPhoneEdition, false);
      views[1].SetCheck(kIdAcPowerOnly, false);
      views[1].SetTime(kIdTimePicker, {0, 3, 0});
      views[2].SetSelection(kIdList, 1);
    }
    ASSERT_TRUE(sheet.Ok());
    for (const FakeView& v : views) EXPECT_TRUE(v.messages.empty());
    const bool game = std::count(c.unread.begin(), c.unread.end(), 0) == 0;  // read: the page saves bit 0
    EXPECT_EQ(c.change ? 0u : game ? 0u : 2u, Dword(keys::kServiceSettingsKey, keys::kGameModeValue));
    EXPECT_EQ(c.change ? 4u : 0x16u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverModeValue));
    EXPECT_EQ(c.change ? 180u : 300u, Dword(keys::kServiceSettingsKey, keys::kScreenSaverTimeoutValue));
    EXPECT_EQ(c.change ? other : skin, Text(keys::kIslandKey, keys::kClockSkinValue));
  }
}

TEST_F(PagesTest, HelpOpensThePageOfTheVisibleTab) {
  OptionsSheet sheet(env);
  FakeView views[3];
  const char* anchors[] = {"options_game", "options_screensaver", "options_skins"};
  for (int i = 0; i < 3; ++i) {
    sheet.Activate(i, views[i]);
    sheet.Help();
    ASSERT_EQ(static_cast<size_t>(i + 1), launched.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", "file://" + env.programFolder + "/VrnZephyrholms.htm#" +
                                                        anchors[i]}),
              launched.back());
  }
  // The dialogs name their own pages.
  uint32_t mode = 0;
  EXPECT_STREQ("options_screensaver_ext", AdvancedOptionsDlg(env, &mode).help_anchor());
  EXPECT_STREQ("options_exceptions", ExceptionsDlg(env).help_anchor());
  EXPECT_STREQ("options_add_exception", SelectFileDlg(env, {"exe"}, "").help_anchor());
}

}  // namespace
