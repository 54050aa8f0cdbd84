// Soak run, not part of CTest: a mini-game's report is credited exactly once
// however the island dies. Each round appends a report of wood, starts the
// island (headless) and kills it with SIGKILL after a random delay, then
// starts it again to the end and reads the saved stock: it must have grown
// by the report, never less (a lost credit) and never more (a double one).
//
//   build/asan/tests/programs/zeph_kill_credit_soak [rounds] [max delay ms] [seed]
//
// Prints where the kills landed and the figures; exits 1 on any lost or
// doubled credit.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "suite/game_services.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "saved_island.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWoodId = 2;

struct Soak {
  std::string root, home, runtime, script;

  Soak() {
    char tmpl[] = "/tmp/zeph-soak-XXXXXX";
    root = mkdtemp(tmpl);
    home = root + "/home";
    runtime = root + "/run";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("ZEPHYRHOLMS_HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("ZEPH_DATA_DIR", ZEPH_DATA, 1);
    setenv("ZEPH_VIDEO", "null", 1);
    setenv("ZEPH_AUDIO", "null", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
  }
  ~Soak() {
    if (keep) return;  // for a person to look at
    fs::remove_all(root);
  }
  bool keep = false;

  // Starts the island with a script; the child is the program itself.
  std::unique_ptr<plat::ChildProcess> Start(const std::string& lines) {
    script = root + "/script.txt";
    std::ofstream(script) << lines;
    setenv("ZEPH_SCRIPT", script.c_str(), 1);
    const std::string cmd = std::string("exec '") + ZEPH_PROGRAM + "' > '" + root + "/last.log' 2>&1";
    return plat::ChildProcess::Start("/bin/sh", {"-c", cmd});
  }
  bool RunToTheEnd(const std::string& lines) {
    auto child = Start(lines);
    return child && child->Wait() == 0;
  }
  int Wood() const {
    zeph_test::SavedIsland saved = zeph_test::ReadSavedIsland(home);
    return saved.loaded && saved.stock.count(kWoodId) ? saved.stock.at(kWoodId) : -1;
  }
  bool ReportPending() const { return fs::exists(home + "/soak/PlugInData.ino"); }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  const int maxDelay = argc > 2 ? std::atoi(argv[2]) : 600;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, maxDelay), amount(1, 50);

  Soak soak;
  // A new island, skipped past its intro and saved.
  if (!soak.RunToTheEnd("at 200\ntap 390 604\nat 300\nquit\n")) {
    std::fprintf(stderr, "the first start failed: see %s/last.log\n", soak.root.c_str());
    soak.keep = true;
    return 2;
  }
  int expected = soak.Wood();
  const CWideString folder(plat::Utf8ToUtf16(soak.home + "/soak/").c_str());
  fs::create_directories(soak.home + "/soak");

  int lost = 0, doubled = 0, beforeCredit = 0, betweenSaveAndDelete = 0, afterDelete = 0, ended = 0;
  for (int round = 1; round <= rounds; ++round) {
    const int paid = amount(random);
    if (AppendPlugInReport("Soak", "wood", paid, folder) != 0) {
      std::fprintf(stderr, "round %d: the report cannot be written\n", round);
      return 2;
    }
    expected += paid;

    const int wait = delay(random);
    auto child = soak.Start("at 300\nquit\n");
    if (!child) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    uint32_t code = 0;
    if (child->TryWait(&code)) {
      ++ended;  // ended by itself before the kill
    } else {
      ::kill(child->pid(), SIGKILL);
      child->Wait();
    }
    // Where the kill landed: the saved stock and the report on disk.
    const bool pending = soak.ReportPending();
    const bool saved = soak.Wood() == expected;
    if (pending && !saved) ++beforeCredit;
    if (pending && saved) ++betweenSaveAndDelete;
    if (!pending) ++afterDelete;

    if (!soak.RunToTheEnd("at 90\nquit\n")) {
      std::fprintf(stderr, "round %d: the start after the kill failed: see %s/last.log\n", round,
                   soak.root.c_str());
      soak.keep = true;
      return 2;
    }
    const int wood = soak.Wood();
    if (wood < expected) ++lost;
    if (wood > expected) ++doubled;
    if (wood != expected || soak.ReportPending()) {
      std::printf("round %d: killed after %d ms: wood %d, expected %d%s\n", round, wait, wood, expected,
                  soak.ReportPending() ? ", the report still there" : "");
      expected = wood;  // go on from what is on disk
    }
  }
  std::printf(
      "%d rounds (seed %u, kills at 0..%d ms): killed before the credit was saved %d, between the save and "
      "the report's deletion %d, after it %d (of these, ended by themselves %d); lost credits %d, doubled "
      "credits %d\n",
      rounds, seed, maxDelay, beforeCredit, betweenSaveAndDelete, afterDelete, ended, lost, doubled);
  return lost == 0 && doubled == 0 ? 0 : 1;
}
