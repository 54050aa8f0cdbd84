// The building dialogs in the running island game, played with taps: a
// cottage chosen on the island page of the main menu is placed through the
// building window, another stands already; the status window of the new one
// is watched until it closes by itself, both wear by a step of decay, the
// new one is repaired through its repair window (the status window then
// follows the repair), the other is torn down through its destroy page; the
// goods spent and given back are the windows' formulas. The frames are kept in tests/programs/frames/ (bw_*)
// for a person to look at.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/system/text.h"
#include "run_program.h"
#include "saved_island.h"

namespace {

// A cottage that stands from the start (60 gold, 30 wood, 20 brick, 5
// water, as the one placed; cottages earn nothing, so the stocks move only
// by what the dialogs do).
const char kBuild[] = "ZEPH_ISLAND_BUILD='house_1 6 12'";

// Screen points: the cottage button of the island page, the building
// window's Build and OK (the window at 10 52), the placed cottage's door
// (the preview starts at the middle of the grid: ground 220 153), the other
// cottage's door, the repair window's buttons (the window at 40 80), the
// question box's OK.
constexpr const char* kCottageButton = "118 590";
constexpr const char* kBuildButton = "410 144";
constexpr const char* kOkButton = "410 120";
constexpr const char* kHouseA = "239 413";
constexpr const char* kHouseB = "79 368";
constexpr const char* kRepairButton = "240 440";
constexpr const char* kDestroyTab = "364 141";
constexpr const char* kBoxOk = "140 370";
// The clock's mail button and the mail window's exit.
constexpr const char* kMailButton = "462 534";
constexpr const char* kMailClose = "434 79";
// Where the preview stands during placement (around the cottage's door),
// and the mail window's list of messages.
constexpr plat::Rect kPreviewSpot{200, 370, 280, 420};
constexpr plat::Rect kMailList{36, 110, 414, 286};
// The island's ground below the building window (the sky above it moves
// with the clock).
constexpr plat::Rect kGround{0, 250, 480, 500};

// What a cottage costs (gold, wood, brick, water) and gives back (half).
constexpr int kCost[4] = {60, 30, 20, 5};
constexpr int kStart[4] = {500, 100, 50, 200};
constexpr double kReturnRate = 0.5;
// The decay step of a working cottage, and the energy cost factor of its
// working look.
constexpr double kDecay = 4.0;
constexpr double kCostFactor = 1.0;

TEST(BuildingDialogsProgram, WatchBuildRepairAndTearDownWithTheGoodsTheFormulasSay) {
  std::string script = SKIP_INTRO;
  script += "at 300\ntap " + std::string(kCottageButton) + "\nat 310\ndump bw_building\ntap " + kBuildButton +
            "\nat 320\ndump bw_placing\ntap " + kOkButton + "\n";
  script += "at 420\ntap " + std::string(kHouseA) + "\nat 430\ndump bw_status\n";  // the walls go up
  script += "at 700\ndump bw_built\n";                                             // closed by itself
  // The builders' letter about the new cottage, in the mail window.
  script += "tap " + std::string(kMailButton) + "\nat 710\ndump bw_mail\ntap " + kMailClose + "\n";
  // Past the first decay (every 2160 ticks at no pollution).
  script += "at 2600\ntap " + std::string(kHouseA) + "\nat 2610\ndump bw_repair\ntap " + kRepairButton + "\n";
  script += "at 2620\ntap " + std::string(kHouseA) + "\nat 2630\ndump bw_repairing\n";
  script += "at 2800\ndump bw_repaired\ntap " + std::string(kHouseB) + "\nat 2810\ntap " + kDestroyTab +
            "\nat 2820\ndump bw_destroy_page\ntap " + kRepairButton + "\nat 2830\ndump bw_destroy_question\ntap " +
            kBoxOk + "\n";
  script += "at 2950\ndump bw_destroyed\nquit\n";

  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script, "", kBuild);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("island: built 1"), std::string::npos) << run.output;
  for (const char* dump : {"bw_building", "bw_placing", "bw_status", "bw_built", "bw_mail", "bw_repair", "bw_repairing",
                           "bw_repaired", "bw_destroy_page", "bw_destroy_question", "bw_destroyed"}) {
    ASSERT_TRUE(run.frames.count(dump)) << dump;
    zeph_test::KeepFrame(run, dump, dump);
  }
  // The preview shows where the cottage will stand while the player places
  // it: the frame as it was seen, and the spot no longer the bare island of
  // the frame before Build.
  EXPECT_EQ(zeph_test::CheckRegion(run, "building_dialogs_placing", "bw_placing", kGround), "");
  EXPECT_GT(zeph_test::ChangedShare(run, "bw_building", "bw_placing", kPreviewSpot), 0.08);
  // Each cottage's letter is listed in the mail window (the one standing
  // from the start, then the one placed).
  EXPECT_EQ(zeph_test::CheckRegion(run, "building_dialogs_mail", "bw_mail", kMailList), "");
  EXPECT_GT(zeph_test::LightPixels(run, "bw_mail", kMailList), 50);
  // The windows closed by themselves change the frame back to the island.
  EXPECT_NE(run.frames.at("bw_status"), run.frames.at("bw_built"));
  EXPECT_NE(run.frames.at("bw_repairing"), run.frames.at("bw_repaired"));

  const zeph_test::SavedIsland saved = zeph_test::ReadSavedIsland(runner.Home());
  ASSERT_TRUE(saved.loaded);
  // The island, the tower, the repaired cottage (placed last); the other is
  // gone.
  ASSERT_EQ(saved.names, (std::vector<std::string>{"island_1", "gravity_tower", "house_1"}));
  EXPECT_DOUBLE_EQ(saved.energies[2], 100.0);
  // Both built, one repaired from 100 - 4 to 100, one torn down at 96.
  const double energy = 100.0 - kDecay;
  for (int good = 0; good < 4; ++good) {
    const int repair = static_cast<int>((100.0 - energy) * 0.01 * kCost[good] * kCostFactor);
    const int back = static_cast<int>(kCost[good] * energy * 0.01 * kReturnRate);
    EXPECT_EQ(saved.stock.at(good + 1), kStart[good] - 2 * kCost[good] - repair + back) << "good " << good + 1;
  }
}

}  // namespace
