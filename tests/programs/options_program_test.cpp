// The options program on a display of its own (a private Xvfb): each page and
// dialog is shown and kept as a picture for a person to look at, fits a
// laptop's screen, changes are applied, and the registry holds them
// afterwards; a bad idle time is refused with a message first. On two
// monitors its boxes open over the sheet.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/system/registry.h"
#include "platform/system/text.h"
#include "platform/system/unreadable.h"
#include "support/registry_held.h"
#include "support/values_refused.h"
#include "support/wait.h"
#include "support/x_monitors.h"
#include "support/x_session.h"
#include "support/x_window.h"
#include "run_program.h"
#include "options/view.h"
#include "suite/service_keys.h"

namespace {

// A laptop's screen, the smallest the windows must fit.
const testutil::XSession::Options kLaptop{1366, 768};

// The tallest stretch of rows all of one colour in a picture of a window:
// space that shows nothing.
int TallestEmptyStretch(const plat::Surface& s) {
  int tallest = 0, run = 0;
  for (int y = 0; y < s.Height(); ++y) {
    const uint16_t* row = s.Row(y);
    bool plain = true;
    for (int x = 1; x < s.Width() && plain; ++x) plain = row[x] == row[0];
    run = plain ? run + 1 : 0;
    tallest = std::max(tallest, run);
  }
  return tallest;
}

// A value of the screen-saver service's settings as a run left it; -1 when
// it is not there.
int64_t ServiceSetting(const zeph_test::ProgramRunner& runner, const char* name) {
  auto reg = plat::Registry::OpenFile(runner.Home() + "/registry.db");
  auto settings = reg ? reg->OpenKey(suite::kServiceSettingsKey) : nullptr;
  uint32_t v = 0;
  return settings && settings->ReadDword(name, v) ? static_cast<int64_t>(v) : -1;
}

// What a run's "text ID" lines (or the lines that begin with `what`, as
// "arrows 1058") printed for the control, in order.
std::vector<std::string> ShownTexts(const std::string& output, const std::string& what) {
  const std::string mark = what + ": ";
  std::vector<std::string> texts;
  for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    texts.push_back(output.substr(from, output.find('\n', from) - from));
  }
  return texts;
}
std::vector<std::string> ShownTexts(const std::string& output, int id) {
  return ShownTexts(output, "text " + std::to_string(id));
}

TEST(OptionsProgram, ShowsEveryPageAndKeepsWhatOkApplies) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  // A saved island for the screen-saver copy.
  const std::string island = runner.Home() + "/zephyrholms/Settings.ino";
  std::filesystem::create_directories(runner.Home() + "/zephyrholms");
  std::ofstream(island) << "island";
  {
    auto reg = plat::Registry::OpenFile(runner.Home() + "/registry.db");
    ASSERT_TRUE(reg);
    reg->CreateKey(suite::kIslandKey)->SetString(suite::kUserSettingsValue, plat::Utf8ToUtf16(island));
  }
  // The desktop's opener, as F1 starts it: it notes what it was asked.
  const std::string bin = runner.Root() + "/bin", opened = runner.Root() + "/opened.txt";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << opened << "'\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string script =
      "shot options_game\n"
      "check 1010 0\n"
      "page 1\n"
      "shot options_screensaver\n"
      "time 0 5 30\n"
      "click 1014\n"
      "shot options_advanced\n"
      "slider 1013 20\n"
      "click 1012\n"
      "shot options_island_copied\n"
      "dismiss\n"
      "ok\n"
      "click 1009\n"
      "click 1055\n"
      "tree bin/xdg-open\n"
      "shot options_picker\n"
      "ok\n"
      "shot options_exceptions\n"
      "key F1\n"
      "ok\n"
      "click 1009\n"
      "select 1053 0\n"
      "click 1054\n"
      "key Escape\n"
      "page 2\n"
      "shot options_skins\n"
      "key F1\n"
      "select 1053 1\n"
      "page 1\n"
      "time 0 99 0\n"
      "ok\n"
      "shot options_bad_time\n"
      "dismiss\n"
      "time 0 5 30\n"
      "ok\n";
  // The program picker starts in the test's folder, which holds bin/xdg-open.
  const zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), script,
                                               "--picker-root='" + runner.Root() + "'",
                                               x.Env() + " PATH='" + bin + ":" +
                                                   std::getenv("PATH") + "'");
  ASSERT_EQ(0, run.status) << run.output;
  // F1 opened the help of the dialog, then of the page, shown; Escape closed
  // the exceptions dialog without keeping the removal (below).
  std::ifstream openedIn(opened);
  const std::string help(std::istreambuf_iterator<char>(openedIn), {});
  const std::string page = "file://" + zeph_test::DataDir() + "/VrnZephyrholms.htm#";
  EXPECT_EQ(page + "options_exceptions\n" + page + "options_skins\n", help);
  EXPECT_NE(std::string::npos, run.output.find("message: The timeout must be a time from 00:00:10"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("message: Your current island is now saved")) << run.output;
  for (const char* shot : {"options_game", "options_screensaver", "options_advanced", "options_island_copied",
                           "options_picker", "options_exceptions", "options_skins", "options_bad_time"}) {
    SCOPED_TRACE(shot);
    plat::Surface picture;
    if (!zeph_test::LoadDump(run, shot, picture)) continue;
    zeph_test::KeepFrame(run, shot, shot);
    // The window as it was laid out fits the screen.
    EXPECT_LE(picture.Width(), kLaptop.width);
    EXPECT_LE(picture.Height(), kLaptop.height);
  }
  // The advanced options are as tall as what they show: no empty stretch
  // below the last control (the rows between controls are a few pixels).
  plat::Surface advanced;
  ASSERT_TRUE(zeph_test::LoadDump(run, "options_advanced", advanced));
  EXPECT_LT(TallestEmptyStretch(advanced), advanced.Height() / 6) << "height " << advanced.Height();

  EXPECT_EQ(0, ServiceSetting(runner, suite::kGameModeValue));
  EXPECT_EQ(330, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  EXPECT_EQ(6, ServiceSetting(runner, suite::kScreenSaverModeValue));
  auto reg = plat::Registry::OpenFile(runner.Home() + "/registry.db");
  ASSERT_TRUE(reg);
  uint32_t v = 0;
  auto islandKey = reg->OpenKey(suite::kIslandKey);
  ASSERT_TRUE(islandKey);
  EXPECT_TRUE(islandKey->ReadDword(suite::kSaverSoundVolumeValue, v));
  EXPECT_EQ(20u, v);
  std::u16string text;
  EXPECT_TRUE(islandKey->ReadString(suite::kSaverIslandValue, text));
  EXPECT_EQ(runner.Home() + "/zephyrholms/SS_Settings.ino", plat::Utf16ToUtf8(text));
  EXPECT_TRUE(islandKey->ReadString(suite::kClockSkinValue, text));
  EXPECT_EQ(zeph_test::DataDir() + "/TimeSkins/Harbour/", plat::Utf16ToUtf8(text));
  // The program picked in the tree, by its file name.
  auto exceptions = reg->OpenKey(suite::kServiceExceptionsKey);
  ASSERT_TRUE(exceptions);
  EXPECT_EQ(std::vector<std::u16string>{u"  0"}, exceptions->ValueNames());
  EXPECT_TRUE(exceptions->ReadString(u"  0", text));
  EXPECT_EQ("xdg-open", plat::Utf16ToUtf8(text));
}

// The idle time shows as hours, minutes and seconds of two digits each; a
// field left with a number it cannot hold is refused with a word and keeps
// what it had, and a number it can hold is taken.
TEST(OptionsProgram, TheTimePickerShowsTwoDigitsAndRefusesAFieldOutOfRange) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  const std::string script =
      "page 1\n"
      "text 1058\n"
      "field 1 75\n"
      "key Tab\n"
      "shot options_time_refused\n"
      "dismiss\n"
      "text 1058\n"
      "field 2 7\n"
      "key Tab\n"
      "text 1058\n"
      "ok\n";
  const zeph_test::ProgramRun run =
      runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), script, "", x.Env());
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("text 1058: 00:02:00\n"
                                               "message: The timeout must be a time from 00:00:10 to 23:59:59"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("The field keeps the value it had.\n"
                                               "text 1058: 00:02:00\n"
                                               "text 1058: 00:02:07\n"))
      << run.output;
  plat::Surface refused;
  if (zeph_test::LoadDump(run, "options_time_refused", refused))
    zeph_test::KeepFrame(run, "options_time_refused", "options_time_refused");
  EXPECT_EQ(127, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
}

// The time picker stops at the bounds that the refusal message states,
// 00:00:10 and 23:59:59, whether its arrows step it (here the keys Up and
// Down, which step a field as its arrows do) or a number is typed into a
// field; nothing wraps round. An arrow that cannot change the time there is
// greyed, as a field's arrow at the field's own end is.
TEST(OptionsProgram, TheTimePickerStopsAtTheBoundsTheMessageStates) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  const std::string script =
      "page 1\n"
      // 00:01:05 typed, then the minutes' arrow down: 00:00:05 is below.
      "field 1 1\n"
      "field 2 5\n"
      "field 1 1\n"
      "key Down\n"
      "text 1058\n"
      "arrows 1058\n"
      // The seconds' arrow down at 00:00:10.
      "field 2 10\n"
      "key Down\n"
      "text 1058\n"
      // 00:00:03 typed: the picker takes the bound.
      "field 2 3\n"
      "key Tab\n"
      "text 1058\n"
      "arrows 1058\n"
      // 00:01:05 typed, then 0 minutes: the time would be 00:00:05.
      "field 1 1\n"
      "field 2 5\n"
      "key Tab\n"
      "text 1058\n"
      "arrows 1058\n"
      "field 1 0\n"
      "key Tab\n"
      "text 1058\n"
      // The seconds' arrow up from the bound.
      "field 2 10\n"
      "key Up\n"
      "text 1058\n"
      "arrows 1058\n"
      // The arrows up at 23:59:59.
      "field 0 23\n"
      "field 1 59\n"
      "field 2 59\n"
      "key Up\n"
      "text 1058\n"
      "field 1 59\n"
      "key Up\n"
      "field 0 23\n"
      "key Up\n"
      "text 1058\n"
      "arrows 1058\n"
      "ok\n";
  const zeph_test::ProgramRun run =
      runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), script, "", x.Env());
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ((std::vector<std::string>{"00:00:10", "00:00:10", "00:00:10", "00:01:05", "00:00:10", "00:00:11",
                                      "23:59:59", "23:59:59"}),
            ShownTexts(run.output, options::kIdTimePicker))
      << run.output;
  // Hours, minutes, seconds: "-+", "." for an arrow greyed.
  const std::string mark = "arrows " + std::to_string(options::kIdTimePicker);
  EXPECT_EQ((std::vector<std::string>{".+ .+ .+", ".+ .+ .+", ".+ -+ -+", ".+ .+ -+", "-. -. -."}),
            ShownTexts(run.output, mark))
      << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("message:")) << run.output;
  EXPECT_EQ(86399, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
}

// Beside an option the page says what it does on this desktop: the phone
// edition minimises a game when another window takes the focus; on a
// Wayland session the screen saver sees only X programs in front.
TEST(OptionsProgram, ThePagesSayWhatTheirOptionsDoOnThisDesktop) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  const std::string script = "text 1011\npage 1\ntext 1021\nshot options_session_note\ncancel\n";
  for (const char* session : {"wayland", "x11"}) {
    SCOPED_TRACE(session);
    const zeph_test::ProgramRun run =
        runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), script, "",
                   x.Env() + " XDG_SESSION_TYPE=" + session + " WAYLAND_DISPLAY=");
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> phoneNote = ShownTexts(run.output, options::kIdPhoneEditionNote);
    ASSERT_EQ(1u, phoneNote.size()) << run.output;
    for (const char* word : {"minimises itself", "another window takes the focus", "ends"})
      EXPECT_NE(std::string::npos, phoneNote[0].find(word)) << word << " in " << phoneNote[0];
    const bool wayland = std::string(session) == "wayland";
    const std::vector<std::string> sessionNote = ShownTexts(run.output, options::kIdSessionNote);
    ASSERT_EQ(1u, sessionNote.size()) << run.output;
    EXPECT_EQ(wayland, sessionNote[0].find("see only X programs") != std::string::npos) << sessionNote[0];
    plat::Surface picture;
    if (wayland && zeph_test::LoadDump(run, "options_session_note", picture)) {
      zeph_test::KeepFrame(run, "options_session_note", "options_session_note");
      EXPECT_LE(picture.Height(), kLaptop.height);
    }
  }
}

// What the options program chose is what the island game shows: the clock
// skin picked on the Skins page plates the screen saver's clock.
TEST(OptionsProgram, TheScreenSaverClockWearsTheSkinChosen) {
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const zeph_test::ProgramRun options = runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"),
                                                   "page 2\nselect 1053 1\nok\n", "",
                                                   x.Env());
  ASSERT_EQ(0, options.status) << options.output;
  const zeph_test::ProgramRun saver =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 120\ndump saver\nkey a\n", "-ScreenSaver");
  ASSERT_EQ(0, saver.status) << saver.output;
  plat::Surface frame;
  ASSERT_EQ(0, plat::LoadImageFromFile(saver.dumpDir + "/saver.png", frame));
  zeph_test::KeepFrame(saver, "saver", "options_skin_in_saver");
  // The left end of the plate (bottom centre, 200 pixels wide), clear of the
  // digits: the Harbour plate is sea green where the built-in one is blue.
  const uint16_t p = frame.Row(600)[150];
  const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
  EXPECT_GT(g, b) << "rgb " << r << " " << g << " " << b;
  EXPECT_GT(g, r) << "rgb " << r << " " << g << " " << b;
}

// Damages the registry database of a home the options program ran in.
void DamageTheRegistry(const zeph_test::ProgramRunner& runner) {
  const std::string db = runner.Home() + "/registry.db";
  for (const char* companion : {"-wal", "-shm"}) std::filesystem::remove(db + companion);
  std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
}

// A damaged settings database found by the options program is kept aside
// and said in a box over the sheet, as the games say it.
TEST(OptionsProgram, ADamagedSettingsDatabaseIsSaidInABox) {
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), "ok\n", "", x.Env()).status, 0);
  DamageTheRegistry(runner);
  const zeph_test::ProgramRun run =
      runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), "dismiss\nok\n", "", x.Env());
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("message: The settings database")) << run.output;
  // Every option the database alone kept is named: the Screen Saver page's
  // and its dialogs', the Game page's, the Skins page's and the volumes.
  for (const char* option : {"screen saver time, mode", "exceptions", "island copy", "clock skin", "phone edition",
                             "volumes"})
    EXPECT_NE(std::string::npos, run.output.find(option)) << option << " in " << run.output;
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(runner.Home()))
    kept = kept || entry.path().filename().string().rfind("registry.db.corrupt-", 0) == 0;
  EXPECT_TRUE(kept) << "the damaged database was not kept aside";
}

// The settings database refuses the screen saver's two values: OK says in
// a box that the settings it tried were not saved, and the sheet stays open
// with what the user set (the time the picker shows after the box); none of
// them is kept, the phone edition set on the other page neither.
TEST(OptionsProgram, AnOkTheDatabaseRefusesIsSaidAndTheSheetStaysOpen) {
  testutil::XSession x;
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  // A first run stores the screen saver's settings: its defaults.
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), "page 1\nok\n", "", x.Env()).status, 0);
  ASSERT_EQ(6, ServiceSetting(runner, suite::kScreenSaverModeValue));
  ASSERT_EQ(120, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  zeph_test::ProgramRun run;
  {
    testutil::ValuesRefused refused(runner.Home() + "/registry.db",
                                    {suite::kScreenSaverModeValue, suite::kScreenSaverTimeoutValue});
    run = runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"),
                     "check 1010 0\npage 1\ncheck 1000 0\ntime 00 05 30\nok\nshot options_unsaved\ndismiss\n"
                     "text 1058\ncancel\n",
                     "", x.Env());
  }
  ASSERT_EQ(0, run.status) << run.output;
  const size_t box = run.output.find("message: These settings could not be saved:");
  ASSERT_NE(std::string::npos, box) << run.output;
  const std::string said = run.output.substr(box);
  for (const char* setting : {"Game: phone edition support", "Screen Saver: Enable", "Screen Saver: Timeout",
                              "registry.db: refused by the test"})
    EXPECT_NE(std::string::npos, said.find(setting)) << setting << " in " << run.output;
  EXPECT_EQ((std::vector<std::string>{"00:05:30"}), ShownTexts(run.output, options::kIdTimePicker)) << run.output;
  EXPECT_EQ(6, ServiceSetting(runner, suite::kScreenSaverModeValue));
  EXPECT_EQ(120, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  EXPECT_EQ(1, ServiceSetting(runner, suite::kGameModeValue));
  plat::Surface picture;
  if (zeph_test::LoadDump(run, "options_unsaved", picture))
    zeph_test::KeepFrame(run, "options_unsaved", "options_unsaved");
}

// How many times the output holds `text`.
size_t Count(const std::string& output, const std::string& text) {
  size_t n = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
  return n;
}

// Makes a file the script of a running program waits for ("wait FILE").
void Signal(const std::string& file) { std::ofstream(file) << "go"; }

// A run is a commit of the registry a user action at most (a commit is 5
// syncs of its files and folder): the start, with everything it writes (the
// suite's paths into a registry that holds none yet); a page first shown,
// with the defaults it writes back; the OK, with every setting of the
// sheet. One commit a value made a run that shows the first page and
// presses OK 20 syncs and more.
TEST(OptionsProgram, EachUserActionIsOneCommitAtMost) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  struct Case {
    const char* what;
    const char* script;
    size_t commits;
  };
  const Case cases[] = {
      {"the first page shown and OK", "ok\n", 2},
      {"the Screen Saver page shown too", "page 1\nok\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh home: the program makes the registry (its tables are written
    // with its first commit's syncs).
    zeph_test::ProgramRunner runner;
    const std::string log = runner.Root() + "/syncs.log";
    const zeph_test::ProgramRun run =
        runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), c.script, "", x.Env() + " " + zeph_test::NotingSyncs(log));
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, ServiceSetting(runner, suite::kGameModeValue)) << "the OK saved nothing";
    std::ifstream in(log);
    const std::string synced(std::istreambuf_iterator<char>(in), {});
    ASSERT_NE(std::string::npos, synced.find("/registry.db\n")) << "no sync of the registry noted:\n" << synced;
    EXPECT_LE(zeph_test::RegistrySyncs(log, runner.Home()), 5 * c.commits) << synced;
  }
}

// Another program holds the settings database (a write of its own under
// way) as the user presses OK after changing settings on two pages: one box
// comes within a few seconds (the program waits about 2 s, once, not 30 s
// a setting), names both, and the sheet stays open; nothing of the OK is
// in the file. Once the other program lets go, OK saves both in one
// commit and closes.
TEST(OptionsProgram, AnOkWhileAnotherProgramHoldsTheDatabaseIsOneBoxAndNothingKept) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  const std::string db = runner.Home() + "/registry.db", log = runner.Root() + "/syncs.log";
  const std::string held = runner.Root() + "/held", letGo = runner.Root() + "/let-go";
  auto program = runner.Start(zeph_test::BuiltProgram("VrnZephyrholmsConfig"),
                              "check 1010 0\npage 1\ntime 00 05 30\ntext 1058\nwait " + held +
                                  "\nok\nwait " + letGo + "\ndismiss\nok\n",
                              "", x.Env() + " " + zeph_test::NotingSyncs(log));
  ASSERT_TRUE(program->Started());
  const std::string shown = "text " + std::to_string(options::kIdTimePicker) + ": ";
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return Count(program->Output(), shown) == 1; }))
      << program->Output();
  // The Screen Saver page stored its defaults as it was first shown.
  ASSERT_EQ(120, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  ASSERT_EQ(-1, ServiceSetting(runner, suite::kGameModeValue));
  const std::string box = "message: These settings could not be saved:";
  std::optional<uint32_t> took;
  {
    testutil::RegistryHeld hold(db);
    ASSERT_TRUE(hold.held());
    Signal(held);
    took = testutil::TimeUntil(60000, [&] { return Count(program->Output(), box) == 1; });
  }
  ASSERT_TRUE(took) << "no box\n" << program->Output();
  EXPECT_LE(*took, 15000u) << "the box came " << *took << " ms after OK";
  const std::string output = program->Output();
  const std::string said = output.substr(output.find(box));
  for (const char* setting : {"Game: phone edition support", "Screen Saver: Timeout",
                              "another program kept the settings database busy for 2 s"})
    EXPECT_NE(std::string::npos, said.find(setting)) << setting << " in " << said;
  EXPECT_EQ(120, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  EXPECT_EQ(-1, ServiceSetting(runner, suite::kGameModeValue));
  const size_t before = zeph_test::RegistrySyncs(log, runner.Home());
  Signal(letGo);
  EXPECT_EQ(program->EndsWithin(60000), std::optional<uint32_t>(0)) << program->Output();
  EXPECT_EQ(1u, Count(program->Output(), box)) << program->Output();
  EXPECT_EQ(330, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  EXPECT_EQ(0, ServiceSetting(runner, suite::kGameModeValue));
  EXPECT_LE(zeph_test::RegistrySyncs(log, runner.Home()) - before, 5u) << "the second OK was more than one commit";
}

// The pages and dialogs first shown while the settings database could not
// be read (the suite home gone from its place, and back before OK) show
// defaults and name what they could not read; an OK that changes nothing
// leaves every stored setting as it was: the screen saver the player
// switched off stays off with its 300 s, the skin, the volumes and the
// exceptions stay, and the Game page, read at the start, saves its own.
TEST(OptionsProgram, SettingsAPageCouldNotReadStayAsStoredAtOk) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  const std::string skin = zeph_test::DataDir() + "/TimeSkins/Harbour/";
  {
    auto reg = plat::Registry::OpenFile(runner.Home() + "/registry.db");
    ASSERT_TRUE(reg);
    auto settings = reg->CreateKey(suite::kServiceSettingsKey);
    auto island = reg->CreateKey(suite::kIslandKey);
    auto exceptions = reg->CreateKey(suite::kServiceExceptionsKey);
    ASSERT_TRUE(settings && island && exceptions);
    ASSERT_TRUE(settings->SetDword(suite::kGameModeValue, 0) && settings->SetDword(suite::kScreenSaverModeValue, 22) &&
                settings->SetDword(suite::kScreenSaverTimeoutValue, 300));
    ASSERT_TRUE(island->SetString(suite::kClockSkinValue, plat::Utf8ToUtf16(skin)) &&
                island->SetDword(suite::kSaverSoundVolumeValue, 7) &&
                island->SetDword(suite::kSaverMusicVolumeValue, 9));
    ASSERT_TRUE(exceptions->SetString(u"  0", u"mail.exe"));
  }
  const std::string gone = runner.Root() + "/gone", back = runner.Root() + "/back";
  const std::string note = "text " + std::to_string(options::kIdUnreadNote) + ": ";
  // The Screen Saver page, its two dialogs and the Skins page, each first
  // shown while nothing can be read; OK once the home is back.
  auto program = runner.Start(zeph_test::BuiltProgram("VrnZephyrholmsConfig"),
                              "text 1022\nwait " + gone +
                                  "\npage 1\ntext 1022\nclick 1014\ntext 1022\nok\nclick 1009\ntext 1022\nok\n"
                                  "page 2\ntext 1022\nwait " + back + "\nok\n",
                              "", x.Env());
  ASSERT_TRUE(program->Started());
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return Count(program->Output(), note) == 1; })) << program->Output();
  EXPECT_EQ(std::vector<std::string>{""}, ShownTexts(program->Output(), options::kIdUnreadNote))
      << "the Game page read its setting at the start";
  const std::string away = runner.Home() + "-away";
  std::filesystem::rename(runner.Home(), away);
  std::ofstream(runner.Home()) << "a file where the suite home should be";
  Signal(gone);
  const bool shown = testutil::WaitUntil(60000, [&] { return Count(program->Output(), note) == 5; });
  std::filesystem::remove(runner.Home());
  std::filesystem::rename(away, runner.Home());
  ASSERT_TRUE(shown) << program->Output();
  Signal(back);
  EXPECT_EQ(program->EndsWithin(60000), std::optional<uint32_t>(0)) << program->Output();

  const std::string output = program->Output();
  EXPECT_EQ(std::string::npos, output.find("message:")) << output;
  const std::vector<std::vector<const char*>> named = {
      {"Screen Saver: Enable, AC power, full screen, living island", "Screen Saver: Timeout"},
      {"Screen Saver Options: sound volume", "Screen Saver Options: music volume"},
      {"Screen Saver Exceptions: the list of programs"},
      {"Skins: the screen saver clock's skin"},
  };
  size_t at = output.find(note);
  for (const auto& settings : named) {
    at = output.find(note, at + 1);
    ASSERT_NE(std::string::npos, at) << output;
    const std::string said = output.substr(at, output.find(note, at + 1) - at);
    for (const char* setting : settings) EXPECT_NE(std::string::npos, said.find(setting)) << setting << " in " << said;
    EXPECT_NE(std::string::npos, said.find("cannot be written: it is not a folder")) << said;
  }
  EXPECT_EQ(0, ServiceSetting(runner, suite::kGameModeValue));
  EXPECT_EQ(22, ServiceSetting(runner, suite::kScreenSaverModeValue));
  EXPECT_EQ(300, ServiceSetting(runner, suite::kScreenSaverTimeoutValue));
  auto reg = plat::Registry::OpenFile(runner.Home() + "/registry.db");
  ASSERT_TRUE(reg);
  auto island = reg->OpenKey(suite::kIslandKey);
  auto exceptions = reg->OpenKey(suite::kServiceExceptionsKey);
  ASSERT_TRUE(island && exceptions);
  std::u16string text;
  uint32_t v = 0;
  EXPECT_TRUE(island->ReadString(suite::kClockSkinValue, text) && plat::Utf16ToUtf8(text) == skin)
      << plat::Utf16ToUtf8(text);
  EXPECT_TRUE(island->ReadDword(suite::kSaverSoundVolumeValue, v) && v == 7) << v;
  EXPECT_TRUE(island->ReadDword(suite::kSaverMusicVolumeValue, v) && v == 9) << v;
  EXPECT_TRUE(exceptions->ReadString(u"  0", text) && text == u"mail.exe") << plat::Utf16ToUtf8(text);
  EXPECT_EQ(1u, exceptions->ValueNames().size());
}

// A settings database the program may not write (mode 444, the program
// without the superuser's power over files): OK says in a box what was not
// saved; once the file may be written again, the next OK of the same
// window saves and closes.
TEST(OptionsProgram, AnOkRefusedByAReadOnlyDatabaseSavesOnceItMayWrite) {
  testutil::XSession x(kLaptop);
  ASSERT_TRUE(x.ok()) << x.why();
  zeph_test::ProgramRunner runner;
  // A first run makes the database, with the phone edition on.
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), "ok\n", "", x.Env()).status, 0);
  ASSERT_EQ(1, ServiceSetting(runner, suite::kGameModeValue));
  const std::string db = runner.Home() + "/registry.db", writable = runner.Root() + "/writable";
  std::filesystem::permissions(db, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                       std::filesystem::perms::others_read);
  auto program = runner.Start(zeph_test::BuiltProgram("VrnZephyrholmsConfig"),
                              "check 1010 0\nok\nwait " + writable + "\ndismiss\nok\n", "", x.Env(),
                              testutil::OnlyItsUsersFileRights());
  ASSERT_TRUE(program->Started());
  const std::string refused = "message: These settings could not be saved:";
  const bool said = testutil::WaitUntil(60000, [&] { return program->Output().find(refused) != std::string::npos; });
  std::filesystem::permissions(db, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  ASSERT_TRUE(said) << program->Output();
  EXPECT_EQ(1, ServiceSetting(runner, suite::kGameModeValue));
  Signal(writable);
  EXPECT_EQ(program->EndsWithin(60000), std::optional<uint32_t>(0)) << program->Output();
  EXPECT_EQ(1u, Count(program->Output(), refused)) << program->Output();
  EXPECT_EQ(0, ServiceSetting(runner, suite::kGameModeValue));
}

// On a desktop of two monitors side by side, the sheet opens on the one
// that holds the pointer (the right one here, also the primary, where a
// window manager puts a new window), and every box it shows opens centred
// on the sheet, on the sheet's monitor: with a window manager and without
// one, which leaves the place to the program.
TEST(OptionsProgram, ItsBoxesOpenCentredOnTheSheetOnItsMonitor) {
  const int kMonitorWidth = kLaptop.width, kMonitorHeight = kLaptop.height;
  // How far a box's centre may lie from the sheet's: a few pixels of
  // rounding (and of a frame's border).
  const int kFew = 4;
  struct Row {
    const char* what;
    bool damagedRegistry;
    const char* script;
    const char* said;  // on the output, as the box's text
  };
  const Row rows[] = {
      {"the damaged settings database kept at the start", true, "", "message: The settings database"},
      {"an invalid time", false, "page 1\ntime 0 99 0\nok\n", "message: The timeout must be a time from"},
  };
  for (const bool manager : {false, true}) {
    testutil::XSession::Options desktop{2 * kMonitorWidth, kMonitorHeight};
    desktop.windowManager = manager;
    testutil::XSession x(desktop);
    ASSERT_TRUE(x.ok()) << x.why();
    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    // A window that goes while the test looks at it is no error of the test's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // GTK knows a monitor by its output, and Xvfb has one: the right
    // monitor holds it, where the sheet opens. The X server and the window
    // manager know both.
    ASSERT_TRUE(testutil::SetMonitors(d, {{"RIGHT", kMonitorWidth, kMonitorWidth, kMonitorHeight, true},
                                          {"LEFT", 0, kMonitorWidth, kMonitorHeight, false}}))
        << "the X server did not take the two monitors";
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, kMonitorWidth + kMonitorWidth / 2, kMonitorHeight / 2);
    XSync(d, False);
    auto onTheRight = [&](int x) { return x >= kMonitorWidth && x < 2 * kMonitorWidth; };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (manager ? ", with a window manager" : ", without a window manager"));
      zeph_test::ProgramRunner runner;
      if (row.damagedRegistry) {
        ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), "ok\n", "", x.Env()).status, 0);
        DamageTheRegistry(runner);
      }
      auto program = runner.Start(zeph_test::BuiltProgram("VrnZephyrholmsConfig"), row.script, "", x.Env());
      ASSERT_TRUE(program->Started());
      // The sheet, and the box over it once it lies where it stays.
      Window sheet = None, box = None;
      testutil::ScreenPlace sheetAt, boxAt;
      auto centred = [&] {
        return std::abs(boxAt.CentreX() - sheetAt.CentreX()) <= kFew &&
               std::abs(boxAt.CentreY() - sheetAt.CentreY()) <= kFew;
      };
      const bool settled = testutil::WaitUntil(60000, [&] {
        sheet = box = None;
        for (Window w : testutil::ShownClientWindows(d)) {
          if (testutil::WindowPid(d, w) != static_cast<unsigned long>(program->pid())) continue;
          const Window owner = testutil::TransientFor(d, w);
          if (owner == None) sheet = w;
          else box = w;
        }
        if (sheet == None || box == None || testutil::TransientFor(d, box) != sheet) return false;
        sheetAt = testutil::PlaceOf(d, sheet);
        boxAt = testutil::PlaceOf(d, box);
        return centred();
      });
      EXPECT_NE(sheet, None) << program->Output();
      ASSERT_NE(box, None) << "no box over the sheet\n" << program->Output();
      EXPECT_TRUE(settled) << "the box " << boxAt.Text() << " is not centred on the sheet " << sheetAt.Text();
      EXPECT_TRUE(onTheRight(sheetAt.CentreX())) << "the sheet " << sheetAt.Text() << " is not on the right monitor";
      EXPECT_TRUE(onTheRight(boxAt.x) && onTheRight(boxAt.x + boxAt.width - 1))
          << "the box " << boxAt.Text() << " is not on the sheet's monitor";
      // The user closes the box, then the sheet; the program ends as at a
      // Cancel. (A close asked while the box is up, or just as it goes, goes
      // to no dialog: it is asked again until the program ends.)
      testutil::AskToClose(d, box);
      EXPECT_TRUE(testutil::WaitUntil(30000, [&] {
        const std::vector<Window> shown = testutil::ShownClientWindows(d);
        return std::find(shown.begin(), shown.end(), box) == shown.end();
      })) << "the box stays after its close";
      std::optional<uint32_t> status;
      EXPECT_TRUE(testutil::WaitUntil(30000, [&] {
        testutil::AskToClose(d, sheet);
        status = program->EndsWithin(1000);
        return status.has_value();
      })) << "the sheet stays after its close\n" << program->Output();
      EXPECT_EQ(status.value_or(1), 0u) << program->Output();
      EXPECT_NE(program->Output().find(row.said), std::string::npos) << program->Output();
    }
    XCloseDisplay(d);
  }
}

}  // namespace
