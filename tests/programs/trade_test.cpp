// The island game's trade windows, run headless: the boss's due jobs open the
// exchange and then the shop; the player trades through the exchange's keypad
// and buys an artefact in the shop, which the main menu's building window
// then places; the games page opens the exchange too. The frames of the run are kept in
// tests/programs/frames/ for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "framework/core/ino_file.h"
#include "platform/system/text.h"
#include "run_program.h"
#include "saved_island.h"

namespace {

std::string SettingsPath(const std::string& home) { return home + "/zephyrholms/Settings.ino"; }

// The goods' "%d_res" lines of a settings file: name -> count.
std::map<std::string, long> Counts(const std::string& home) {
  std::map<std::string, long> out;
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(SettingsPath(home)).c_str()) < 0) return out;
  const CInoSection* res = f.FindSection("resources");
  if (res == nullptr) return out;
  uint32_t offset = 0;
  const char* key;
  const char* value;
  // "ID count exchange_stock ...": keyed by the good's ID.
  while (res->NextRecord(&offset, &key, &value)) {
    long id = 0, count = 0;
    if (std::sscanf(value, "%ld %ld", &id, &count) == 2) out[std::to_string(id)] = count;
  }
  return out;
}

// Screen points of the shipped layout (gui/trade.ini, the exchange at 10, 52;
// the question box's OK button; the shop at 30, 62).
constexpr const char* kTapFive = "tap 52 427\n";       // keypad "5"
constexpr const char* kTapExchange = "tap 358 450\n";  // "Exchange"
constexpr const char* kTapYes = "tap 140 371\n";       // the question's OK
constexpr const char* kTapExit = "tap 444 74\n";       // the exchange's exit
constexpr const char* kTapBuy = "tap 94 262\n";        // the first artefact's buy button
// The building window the main menu opens for it (at 10, 52): Build, then OK
// places it where the preview starts, the middle of the grid.
constexpr const char* kTapBuild = "tap 410 144\n";
constexpr const char* kTapPlace = "tap 410 120\n";
// The main menu's games tab and the first button of its strip, the exchange.
constexpr const char* kTapGames = "tap 184 530\n";
constexpr const char* kTapStripExchange = "tap 80 590\n";

TEST(TradeProgram, AKeypadTradeIsSavedAndTheShopAndTheGamesPageOpenTheirWindows) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun first = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const std::map<std::string, long> before = Counts(runner.Home());
  ASSERT_EQ(before.size(), 4u) << first.output;
  {
    // Two jobs fall due at once: the last listed (the exchange) runs first,
    // the shop waits for it to close.
    CInoFile loaded, f;
    loaded.SetScramble(1);
    const std::u16string path = plat::Utf8ToUtf16(SettingsPath(runner.Home()));
    ASSERT_GE(loaded.LoadFile(path.c_str()), 0);
    const int doc = f.CopyFrom(loaded);
    ASSERT_GE(doc, 0);
    CInoSection* boss = f.FindSection("boss_ai");
    if (boss == nullptr) boss = f.GetSection(f.AddSection(doc, "boss_ai", CInoFile::kSectionRoom));
    ASSERT_NE(boss, nullptr);
    boss->DeleteKey("job_count");
    ASSERT_EQ(boss->SetInt("job_count", 2), 1);
    ASSERT_EQ(boss->SetUInt("1_job_id", 2), 1);
    ASSERT_EQ(boss->SetUInt("1_job_time", 0), 1);
    ASSERT_EQ(boss->SetUInt("2_job_id", 1), 1);
    ASSERT_EQ(boss->SetUInt("2_job_time", 0), 1);
    ASSERT_EQ(f.SaveDocument(doc, path.c_str()), 1);
  }
  // Gold (the boss's first good, at least 5 in stock after the income) paid
  // with water: 5 gold cost ceil(5 x 1.2 / 1.0 x 1.5) = 9 water.
  // The shop closes and asks the main menu for the statue's building
  // window; then the games page opens the exchange, as its owner.
  const std::string script = std::string("at 200\ndump exchange_open\n") + kTapFive + "wait 5\n" + kTapExchange +
                             "wait 10\ndump exchange_question\n" + kTapYes + "wait 10\ndump exchange_done\n" +
                             kTapExit + "wait 150\ndump shop_open\n" + kTapBuy + "wait 20\ndump shop_bought\n" +
                             kTapBuild + "wait 10\ndump artefact_placing\n" + kTapPlace + "wait 20\n" +
                             kTapGames + "wait 5\n" + kTapStripExchange + "wait 10\ndump games_exchange\n" +
                             kTapExit + "wait 10\ndump games_exchange_closed\nquit\n";
  zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* frame : {"exchange_open", "exchange_question", "exchange_done", "shop_open", "shop_bought",
                            "artefact_placing", "games_exchange", "games_exchange_closed"})
    EXPECT_EQ(run.frames.count(frame), 1u) << frame;
  // What a player sees at each step: a window where the island shows once
  // every window has closed (the last frame), and each step changing the
  // part of the screen it is about.
  const plat::Rect window = plat::Rect::XYWH(40, 100, 200, 40), gold = plat::Rect::XYWH(10, 8, 90, 30);
  for (const char* frame : {"exchange_open", "exchange_question", "exchange_done", "shop_open", "shop_bought",
                            "artefact_placing", "games_exchange"})
    EXPECT_GT(zeph_test::ChangedShare(run, "games_exchange_closed", frame, window), 0.9) << frame << ": no window";
  const struct {
    const char* before;
    const char* after;
    plat::Rect part;
    const char* what;
  } steps[] = {
      {"exchange_open", "exchange_question", plat::Rect::XYWH(100, 220, 200, 40), "the question box"},
      {"exchange_question", "exchange_done", plat::Rect::XYWH(100, 220, 200, 40), "the question box closed"},
      {"exchange_open", "exchange_done", plat::Rect::XYWH(236, 200, 100, 90), "the player's stock traded"},
      {"exchange_open", "exchange_done", gold, "the gold counter after the trade"},
      {"exchange_done", "shop_open", window, "the shop in place of the exchange"},
      {"shop_open", "shop_bought", window, "the building window in place of the shop"},
      {"shop_bought", "artefact_placing", plat::Rect::XYWH(360, 100, 100, 40), "OK and Cancel in place of Build"},
      {"shop_bought", "games_exchange", gold, "the gold counter after the statue"},
  };
  for (const auto& step : steps)
    EXPECT_TRUE(zeph_test::RegionDiffers(run, step.before, step.after, step.part)) << step.what;
  zeph_test::KeepFrame(run, "exchange_open", "trade_exchange");
  zeph_test::KeepFrame(run, "exchange_question", "trade_question");
  zeph_test::KeepFrame(run, "exchange_done", "trade_exchanged");
  zeph_test::KeepFrame(run, "shop_open", "trade_shop");
  zeph_test::KeepFrame(run, "shop_bought", "trade_bought");
  zeph_test::KeepFrame(run, "artefact_placing", "trade_artefact_placing");
  zeph_test::KeepFrame(run, "games_exchange", "trade_games_exchange");

  const std::map<std::string, long> after = Counts(runner.Home());
  ASSERT_EQ(after.size(), 4u);
  // The trade: 5 gold for 9 water; then the statue placed for 150 gold and
  // 40 brick (buildings/make_buildings.py); nothing else moved.
  EXPECT_EQ(after.at("1") - before.at("1"), 5 - 150) << "gold";
  EXPECT_EQ(before.at("4") - after.at("4"), 9) << "water";
  EXPECT_EQ(after.at("2"), before.at("2")) << "wood";
  EXPECT_EQ(before.at("3") - after.at("3"), 40) << "brick";
  const zeph_test::SavedIsland saved = zeph_test::ReadSavedIsland(runner.Home());
  ASSERT_TRUE(saved.loaded);
  EXPECT_EQ(saved.names.back(), "statue_1") << "the bought artefact stands on the island";
}

}  // namespace
