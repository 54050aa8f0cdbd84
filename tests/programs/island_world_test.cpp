// The island game's world, run headless: buildings placed through the
// world's own placement, the autosave, the island found again at the next
// start, the snapshot file, and a kill during the autosaves that never
// leaves a settings file that does not load. The day and night frames of
// the run are kept in tests/programs/frames/ for a person to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "framework/core/ino_file.h"
#include "island/core/snapshot.h"
#include "platform/system/bytes.h"
#include "platform/system/files.h"
#include "platform/system/text.h"
#include "island_credit.h"
#include "run_program.h"

namespace {

// The buildings the test hook places: "name column row" each.
const char kBuild[] = "ZEPH_ISLAND_BUILD='house_1 6 12;smithy_1 14 12;bathhouse_1 22 12;windmill_1 34 12'";

struct Island {
  bool loaded = false;
  int items = 0;
  std::vector<std::string> names;
  std::vector<std::string> cells;
  std::vector<double> energies;
  std::map<std::string, std::string> resources;
  uint32_t clock = 0;
};

Island ReadIsland(const std::string& home) {
  Island island;
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(home + "/zephyrholms/Settings.ino").c_str()) < 0) return island;
  island.loaded = true;
  const CInoSection* save = f.FindSection("world_save");
  if (save == nullptr) return island;
  island.items = save->GetInt("item_count", 0);
  for (int n = 1; n <= island.items; ++n) {
    const CInoSection* item = f.FindSection((std::to_string(n) + "_item").c_str());
    if (item == nullptr) continue;
    island.names.push_back(item->FindValue("name") ? item->FindValue("name") : "");
    island.cells.push_back(item->FindValue("left_map_xy") ? item->FindValue("left_map_xy") : "");
    island.energies.push_back(item->GetDouble("energy", -1));
  }
  if (const CInoSection* res = f.FindSection("resources")) {
    uint32_t offset = 0;
    const char* key;
    const char* value;
    while (res->NextRecord(&offset, &key, &value)) island.resources[key] = value;
  }
  if (const CInoSection* physics = f.FindSection("game_physics")) island.clock = physics->GetUInt("cur_time_sec", 0);
  return island;
}

TEST(IslandWorldProgram, PlacedBuildingsLiveThroughAnAutosaveAndComeBackAtTheNextStart) {
  zeph_test::ProgramRunner runner;
  // Day: the new island starts at 10:03 once the intro is skipped; the
  // autosave comes 601 ticks later.
  zeph_test::ProgramRun first =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 900\ndump day\nquit\n", "", kBuild);
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("island: built 4"), std::string::npos) << first.output;
  zeph_test::KeepFrame(first, "day", "island_day");
  const Island saved = ReadIsland(runner.Home());
  ASSERT_TRUE(saved.loaded);
  ASSERT_EQ(saved.items, 6) << "island, tower and the four placed";
  EXPECT_EQ(saved.names[0], "island_1");
  EXPECT_EQ(saved.names[1], "gravity_tower");
  EXPECT_EQ(saved.names[2], "house_1");

  zeph_test::ProgramRun second = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 5\nquit\n");
  ASSERT_EQ(second.status, 0) << second.output;
  const Island again = ReadIsland(runner.Home());
  EXPECT_EQ(again.names, saved.names);
  EXPECT_EQ(again.cells, saved.cells);
  ASSERT_EQ(again.energies.size(), saved.energies.size());
  for (size_t i = 0; i < saved.energies.size(); ++i) EXPECT_NEAR(again.energies[i], saved.energies[i], 1.0) << i;
  EXPECT_EQ(again.resources, saved.resources);
  EXPECT_GE(again.clock, saved.clock + 120);

  // The snapshot written when the world went: a header and a 480-wide JPEG.
  std::vector<uint8_t> file;
  ASSERT_TRUE(plat::ReadWholeFile(runner.Home() + "/zephyrholms/Data/Zephyrholm.0", file, 64 << 20));
  ASSERT_GT(file.size(), 200u);
  uint8_t header[kSnapshotHeaderSize];
  std::memcpy(header, file.data(), sizeof header);
  ASSERT_TRUE(UnmaskSnapshotHeader(header));
  EXPECT_EQ(plat::Le32(header + 116), 4u) << "buildings";
  EXPECT_EQ(plat::Le32(header + 192), file.size() - kSnapshotHeaderSize);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data() + kSnapshotHeaderSize, static_cast<unsigned long>(file.size() - 200));
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(cinfo.image_width, 480u);
  EXPECT_EQ(cinfo.image_height, 640u);
  EXPECT_EQ(cinfo.num_components, 3);
  jpeg_destroy_decompress(&cinfo);
}

// The autosave: every 601 ticks of play the island is written with the clock
// it has at that tick. The run ends without its exit save, so whatever the
// file holds was written by the autosave; it is watched while the game runs,
// since a save may land on its frame or a little later.
TEST(IslandWorldProgram, TheAutosaveWritesTheIslandEvery601TicksWithTheClockOfThatTick) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const uint32_t start = ReadIsland(runner.Home()).clock;
  ASSERT_GT(start, 0u);
  // Loading steps the clock once, play every 31 ticks: 19 steps before tick
  // 601, 38 before tick 1202. Frame 1700 comes before tick 1803 (the ticks
  // start once the island has loaded).
  const uint32_t first = start + 120 + 19 * 120, second = start + 120 + 38 * 120;
  std::atomic<bool> ended{false};
  zeph_test::ProgramRun run;
  std::thread game([&] {
    run = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 1700\nquit 1234\n");
    ended = true;
  });
  std::vector<uint32_t> seen;  // the clocks of the saves, in order
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  Clock::time_point endedAt{};
  while (Clock::now() < deadline) {
    const Island island = ReadIsland(runner.Home());
    if (island.loaded && island.clock != start && (seen.empty() || seen.back() != island.clock))
      seen.push_back(island.clock);
    if (!seen.empty() && seen.back() == second) break;
    // A save handed to another thread has a few seconds after the end.
    if (ended && endedAt == Clock::time_point{}) endedAt = Clock::now();
    if (ended && Clock::now() - endedAt > std::chrono::seconds(5)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  game.join();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(seen, (std::vector<uint32_t>{first, second})) << "from " << start << "\n" << run.output;
}

TEST(IslandWorldProgram, ACompletedTowerEndsTheGameAndYesStartsANewIsland) {
  zeph_test::ProgramRunner runner;
  // The tower is repaired to full energy through its own repair (the
  // scaffold, then its energy); the boss finds it complete at his next
  // round and the game-over screen follows; its first picture gives way to
  // the question by itself, and "yes" (60 480 160 56) starts again.
  zeph_test::ProgramRun run =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"),
                 SKIP_INTRO "at 900\ndump gameover\ntap 140 508\nat 1000\nquit\n", "",
                 "ZEPH_ISLAND_REPAIR='gravity_tower 100'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("island: repairs 1"), std::string::npos) << run.output;
  const size_t over = run.output.find("island: state game over");
  ASSERT_NE(over, std::string::npos) << run.output;
  EXPECT_LT(over, run.output.find("dump gameover")) << run.output;
  const size_t fresh = run.output.find("island: new game 2");
  ASSERT_NE(fresh, std::string::npos) << run.output;
  EXPECT_LT(over, fresh) << run.output;
  EXPECT_NE(run.output.find("island: state intro", fresh), std::string::npos) << run.output;
  zeph_test::KeepFrame(run, "gameover", "island_gameover");
}

TEST(IslandWorldProgram, TheNightFrameShowsTheIslandInTheDark) {
  zeph_test::ProgramRunner runner;
  // Mini-game returns step the clock too; here the clock is put at night by
  // the settings of a first run moved on by hand (long enough for the
  // buildings to stand).
  zeph_test::ProgramRun day =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 900\ndump day\nquit\n", "", kBuild);
  ASSERT_EQ(day.status, 0) << day.output;
  ASSERT_TRUE(zeph_test::SetSavedGameTime(runner.Home() + "/zephyrholms/Settings.ino", 86400 + 23 * 3600))
      << "day 1, 23:00";
  zeph_test::ProgramRun night = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 60\ndump night\nquit\n");
  ASSERT_EQ(night.status, 0) << night.output;
  EXPECT_NE(night.output.find("island: settings loaded"), std::string::npos) << night.output;
  zeph_test::KeepFrame(night, "night", "island_night");
  // The island and its sky, above the bar, much darker than by day.
  const plat::Rect view = plat::Rect::XYWH(0, 60, 480, 440);
  const double dark = zeph_test::MeanBrightness(night, "night", view);
  const double light = zeph_test::MeanBrightness(day, "day", view);
  EXPECT_LT(dark, 0.6 * light) << dark << " at night, " << light << " by day";
}

TEST(IslandWorldProgram, KillingTheGameDuringItsAutosavesNeverLeavesAnIslandThatFailsToLoad) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun first = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n", "", kBuild);
  ASSERT_EQ(first.status, 0) << first.output;
  // Runs that save every 601 ticks, killed at moments spread over them.
  for (const char* after : {"1.5", "2.2", "2.9", "3.6"}) {
    zeph_test::ProgramRun killed = runner.Run("/usr/bin/timeout", "at 100000\nquit\n",
                                              std::string("-s KILL ") + after + " '" +
                                                  zeph_test::BuiltProgram("zephyrholms") + "'");
    const Island island = ReadIsland(runner.Home());
    ASSERT_TRUE(island.loaded) << "killed after " << after << " s\n" << killed.output;
    EXPECT_EQ(island.items, 6) << after;
  }
  zeph_test::ProgramRun last = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 5\nquit\n");
  EXPECT_EQ(last.status, 0) << last.output;
  EXPECT_EQ(last.output.find("island: new game"), std::string::npos) << last.output;
}

}  // namespace
