// The island's information windows, run headless: the boss's daily report
// arrives in the inbox, the player reads it in the mail window and deletes
// it after the question, then opens the status window, whose bars must show
// the island's indicators as the saved world gives them. The frames are
// kept in tests/programs/frames/ for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/kit/image_io.h"
#include "platform/kit/surface.h"
#include "platform/system/text.h"
#include "island_credit.h"
#include "run_program.h"

namespace {

const char kBuild[] = "ZEPH_ISLAND_BUILD='house_1 6 12;smithy_1 14 12;bathhouse_1 22 12;windmill_1 34 12'";

// The screen points of the buttons the script taps (the clock menu's mail
// and status buttons, and the windows' own buttons from gui/info.ini).
struct Point {
  int x, y;
};
// The clock menu at (368, 512): mail at (80, 8), status at (80, 44), 28 × 28.
constexpr Point kClockMail{368 + 80 + 14, 512 + 8 + 14};
constexpr Point kClockStatus{368 + 80 + 14, 512 + 44 + 14};
constexpr Point kMailFirstRow{20 + 16 + 150, 56 + 54 + 22};
constexpr Point kMailDelete{20 + 40 + 80, 56 + 394 + 22};
constexpr Point kMailExit{20 + 396 + 18, 56 + 7 + 16};
// The question box: the gui panel (400 × 240) centred 10 pixels above the
// middle, its OK button (120 × 40) on the first quarter under the text.
constexpr Point kQuestionOk{40 + 100, 190 + 161 + 20};

// The status window at (40, 64); its bars 318 × 18.
constexpr int kStatusLeft = 40, kStatusTop = 64, kBarWidth = 318;
const int kBarTops[3] = {238, 302, 366};
// Full scale and step of the bars (gui/info.ini: pollution and economy read
// economy_param, happiness happiness_param).
constexpr int kFullScale = 100, kStep = 6;

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// The sections of a description text in its source form.
Sections ReadIni(const std::string& path) {
  Sections out;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[section][line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

int Value(const Sections& s, const std::string& section, const char* key) {
  auto sec = s.find(section);
  if (sec == s.end()) return 0;
  auto v = sec->second.find(key);
  return v == sec->second.end() ? 0 : std::atoi(v->second.c_str());
}

// The island's indicators as the world computes them from its items and
// people: an item at interaction level 1 counts tower level × value, any
// other its whole energy × value / 100, every person the prototype's value;
// the sum × 100 / 10000.
struct Indicators {
  int values[3] = {0, 0, 0};
};

Indicators IslandIndicators(const std::string& settings) {
  const Sections buildings = ReadIni(std::string(ZEPH_SOURCE_DIR) + "/data/buildings/buildings.ini");
  const Sections terrain = ReadIni(std::string(ZEPH_SOURCE_DIR) + "/data/terrain/terrain.ini");
  const Sections human = ReadIni(std::string(ZEPH_SOURCE_DIR) + "/data/human/human.ini");
  const char* keys[3] = {"pollution", "economy", "happiness"};
  CInoFile f;
  f.SetScramble(1);
  Indicators result;
  if (f.LoadFile(plat::Utf8ToUtf16(settings).c_str()) < 0) return result;
  const CInoSection* save = f.FindSection("world_save");
  if (save == nullptr) return result;
  // The tower's level from its repair steps and energy.
  int level = 0;
  std::vector<int> steps;
  {
    std::istringstream list(buildings.at("gravity_tower").at("fixed_repair_step"));
    int n = 0, v = 0;
    list >> n;
    while (n-- > 0 && list >> v) steps.push_back(v);
  }
  int64_t sums[3] = {0, 0, 0};
  int people = save->GetInt("human_count", 0);
  const int items = save->GetInt("item_count", 0);
  for (int n = 1; n <= items; ++n) {
    const CInoSection* item = f.FindSection((std::to_string(n) + "_item").c_str());
    if (item == nullptr || item->FindValue("name") == nullptr) continue;
    const std::string name = item->FindValue("name");
    const double energy = item->GetDouble("energy", 0);
    if (name == "gravity_tower") {
      level = 0;
      if (energy >= 100.0) level = static_cast<int>(steps.size()) - 1;
      else
        for (size_t i = 0; i < steps.size(); ++i)
          if (steps[i] > energy) {
            level = static_cast<int>(i);
            break;
          }
    }
    people += item->GetInt("CurHumanCount", 0);
  }
  for (int n = 1; n <= items; ++n) {
    const CInoSection* item = f.FindSection((std::to_string(n) + "_item").c_str());
    if (item == nullptr || item->FindValue("name") == nullptr) continue;
    const std::string name = item->FindValue("name");
    const Sections& store = buildings.count(name) ? buildings : terrain;
    const bool fixed = Value(store, name, "interaction_level") == 1;
    const int64_t energy = static_cast<int64_t>(std::trunc(item->GetDouble("energy", 0)));
    for (int k = 0; k < 3; ++k) {
      const int v = Value(store, name, keys[k]);
      sums[k] += fixed ? static_cast<int64_t>(level) * v : energy * v / 100;
    }
  }
  for (int k = 0; k < 3; ++k) {
    sums[k] += static_cast<int64_t>(people) * Value(human, "human_1", keys[k]);
    result.values[k] = static_cast<int>(sums[k] * 100 / 10000);
  }
  return result;
}

// The status window's bar width for an indicator.
int ExpectedBar(int indicator) {
  const int filled = std::min(std::clamp(indicator, 0, 10000) * kFullScale / 100, kFullScale);
  int w = kBarWidth * filled / kFullScale;
  const int q = w / kStep, r = w % kStep;
  w = r > kStep / 2 ? (q + 1) * kStep : q * kStep;
  return std::min(w, kBarWidth);
}

// The filled width of a bar in a frame: the bright pixels along its middle
// row (the empty track is dark blue).
int DrawnBar(const plat::Surface& frame, int top) {
  int w = 0;
  for (int x = 0; x < kBarWidth; ++x) {
    const uint16_t p = frame.GetPixel(kStatusLeft + 24 + x, kStatusTop + top + 9);
    const int sum = ((p >> 11) << 3) + (((p >> 5) & 63) << 2) + ((p & 31) << 3);
    if (sum > 200) w = x + 1;
  }
  return w;
}

std::string Tap(Point p) { return "tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }

// The message sections of the inbox in a settings file, by subject.
std::vector<std::string> InboxSubjects(const std::string& settings) {
  std::vector<std::string> out;
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(settings).c_str()) < 0) return out;
  for (int i = 0; i < f.GetSectionCount(); ++i) {
    const CInoSection* s = f.GetSection(i);
    const std::string name = s->GetName();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, "_msg") == 0 && s->FindValue("subject"))
      out.emplace_back(s->FindValue("subject"));
  }
  return out;
}

TEST(IslandInfoProgram, TheBossReportIsReadAndDeletedAndTheStatusShowsTheIndicators) {
  zeph_test::ProgramRunner runner;
  const std::string program = zeph_test::BuiltProgram("zephyrholms");
  const std::string settings = runner.Home() + "/zephyrholms/Settings.ino";
  zeph_test::ProgramRun first = runner.Run(program, SKIP_INTRO "at 400\nquit\n", "", kBuild);
  ASSERT_EQ(first.status, 0) << first.output;
  // Two days on: the boss writes the day's report at its first round.
  ASSERT_TRUE(zeph_test::SetSavedGameTime(settings, 3 * 86400 + 12 * 3600));
  const std::string script = "at 200\n" + Tap(kClockMail) + "wait 10\ndump mail_list\n" + Tap(kMailFirstRow) +
                             "wait 12\ndump mail_read\n" + Tap(kMailDelete) + "wait 6\ndump mail_question\n" +
                             Tap(kQuestionOk) + "wait 6\ndump mail_deleted\n" + Tap(kMailExit) + "wait 6\n" +
                             Tap(kClockStatus) + "wait 8\ndump status\nquit\n";
  zeph_test::ProgramRun second = runner.Run(program, script);
  ASSERT_EQ(second.status, 0) << second.output;
  for (const char* name : {"mail_list", "mail_read", "mail_question", "mail_deleted", "status"})
    zeph_test::KeepFrame(second, name, std::string("island_") + name);

  // The report was there, and is gone from the saved inbox.
  plat::Surface list, deleted, status;
  ASSERT_EQ(plat::LoadImageFromFile(second.dumpDir + "/mail_list.png", list), Z_OK);
  ASSERT_EQ(plat::LoadImageFromFile(second.dumpDir + "/mail_deleted.png", deleted), Z_OK);
  // The first row's selected look (the light row) shows in the read frame,
  // and the list has one row fewer after the deletion: the row's place shows
  // the empty list.
  EXPECT_NE(list.GetPixel(kMailFirstRow.x, kMailFirstRow.y), deleted.GetPixel(kMailFirstRow.x, kMailFirstRow.y));
  const std::vector<std::string> subjects = InboxSubjects(settings);
  EXPECT_TRUE(std::none_of(subjects.begin(), subjects.end(),
                           [](const std::string& s) { return s.find("report") != std::string::npos; }))
      << second.output;

  // The status bars against the saved island's indicators.
  ASSERT_EQ(plat::LoadImageFromFile(second.dumpDir + "/status.png", status), Z_OK);
  const Indicators indicators = IslandIndicators(settings);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(DrawnBar(status, kBarTops[k]), ExpectedBar(indicators.values[k])) << k << " indicator "
                                                                               << indicators.values[k];
}

}  // namespace
