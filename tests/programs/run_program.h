// Runs a shipped program headless with a script of input, in a suite home of
// its own, and collects what it printed and the frames it dumped.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "platform/kit/blit.h"
#include "platform/kit/image_io.h"
#include "platform/kit/surface.h"
#include "platform/null/frame_dump.h"
#include "platform/system/process.h"
#include "support/wait.h"

// A fresh home starts the island with its intro; once the intro's text runs,
// a tap on its skip button (bottom right) goes on to the island.
#define SKIP_INTRO "at 200\ntap 390 604\n"

namespace zeph_test {

inline std::string DataDir();

struct ProgramRun {
  int status = -1;                            // exit status
  std::string output;                         // stdout and stderr
  std::string audio;                          // what the null speaker was asked to do
  std::map<std::string, std::string> frames;  // dump name -> CRC (8 hex digits)
  std::string home;                           // the suite home it ran in
  std::string dumpDir;
};

// Reads what the run left in its dump folder: the speaker's calls and the
// frames dumped.
inline void ReadDumps(ProgramRun& r) {
  std::ifstream audio(r.dumpDir + "/audio.log");
  r.audio.assign(std::istreambuf_iterator<char>(audio), std::istreambuf_iterator<char>());
  std::ifstream list(r.dumpDir + "/frames.txt");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream in(line);
    std::string name, crc;
    in >> name >> crc;
    r.frames[name] = crc;
  }
}

// A program ProgramRunner::Start started, running while the test goes on:
// its output goes to a file, its dumps to a folder of its own. Its pid is
// the program's own process (the shell and anything put before the program
// exec it). One still running at the end of the object's life is killed
// (SIGKILL) and waited for.
class StartedProgram {
 public:
  StartedProgram(const std::string& command, std::string log, std::string dumpDir)
      : log_(std::move(log)), dumpDir_(std::move(dumpDir)) {
    child_ = plat::ChildProcess::Start("/bin/sh", {"-c", "exec " + command + " > '" + log_ + "' 2>&1"});
  }
  ~StartedProgram() {
    if (!child_ || EndsWithin(0)) return;
    ::kill(child_->pid(), SIGKILL);
    child_->Wait();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return child_ != nullptr; }
  int pid() const { return child_ ? child_->pid() : -1; }
  // Sends the signal (SIGTERM: end as a close does); false when it cannot.
  bool Signal(int sig) const { return child_ && !ended_ && ::kill(child_->pid(), sig) == 0; }
  // What it printed so far (stdout and stderr).
  std::string Output() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Whether the script's dump `name` was written within `ms` (false at
  // once when the program ends without it).
  bool Shows(const std::string& name, uint32_t ms) {
    auto shown = [&] {
      std::ifstream list(dumpDir_ + "/frames.txt");
      std::string line;
      while (std::getline(list, line))
        if (line.rfind(name + " ", 0) == 0) return true;
      return false;
    };
    testutil::WaitUntil(ms, [&] { return shown() || Ended(); });
    return shown();
  }
  // What the run left so far, as Run gives it (the status once it ended,
  // else -1; no home).
  ProgramRun Collect() {
    ProgramRun r;
    r.status = Ended() ? static_cast<int>(code_) : -1;
    r.output = Output();
    r.dumpDir = dumpDir_;
    ReadDumps(r);
    return r;
  }
  // The exit code (plat::ExitCodeFromWaitStatus) when it ends within `ms`.
  std::optional<uint32_t> EndsWithin(uint32_t ms) {
    if (!child_ || !testutil::WaitUntil(ms, [&] { return Ended(); })) return std::nullopt;
    return code_;
  }

 private:
  bool Ended() {
    if (!ended_ && child_) ended_ = child_->TryWait(&code_);
    return ended_;
  }

  std::string log_, dumpDir_;
  std::unique_ptr<plat::ChildProcess> child_;
  bool ended_ = false;
  uint32_t code_ = 0;
};

class ProgramRunner {
 public:
  ProgramRunner() {
    char tmpl[] = "/tmp/zeph-run-XXXXXX";
    root_ = mkdtemp(tmpl);
    home_ = root_ + "/home";
    runtime_ = root_ + "/run";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  }
  ~ProgramRunner() {
    if (!getenv("ZEPH_KEEP_TEST_FILES")) std::filesystem::remove_all(root_);
  }
  const std::string& Home() const { return home_; }
  const std::string& Root() const { return root_; }
  const std::string& Runtime() const { return runtime_; }

  // Runs `program` (a path under the build tree) with `args`, feeding the
  // script text, with the data packages of the build and the extra
  // environment `env` ("NAME='value' ..."). Frames go to <root>/frames-<n>.
  // `prefix` goes before the program in its shell command, as Start puts it.
  ProgramRun Run(const std::string& program, const std::string& script, const std::string& args = "",
                 const std::string& env = "", const std::string& prefix = "") {
    ProgramRun r;
    r.home = home_;
    const std::string cmd = prefix + Command(program, script, args, env, r.dumpDir) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, got);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    ReadDumps(r);
    return r;
  }

  // Starts `program` as Run does (headless: the null display), and goes on
  // while it runs; a script that keeps it running ("at 10000000\nquit\n")
  // leaves its end to the test (StartedProgram::Signal). `prefix` goes
  // before the program in its shell command, a command that execs what
  // follows it (testutil::OnlyItsUsersFileRights).
  std::unique_ptr<StartedProgram> Start(const std::string& program, const std::string& script,
                                        const std::string& args = "", const std::string& env = "",
                                        const std::string& prefix = "") {
    std::string dumpDir;
    const std::string cmd =
        prefix + Command(program, script, args, "ZEPH_VIDEO=null ZEPH_SCRIPT_LOG=0 " + env, dumpDir);
    const std::string log = dumpDir + "/output.log";
    return std::make_unique<StartedProgram>(cmd, log, dumpDir);
  }

 private:
  // The command line of the next run: its script written, its dump folder
  // (`dumpDir`) made.
  std::string Command(const std::string& program, const std::string& script, const std::string& args,
                      const std::string& env, std::string& dumpDir) {
    const std::string n = std::to_string(runs_++);
    dumpDir = root_ + "/frames-" + n;
    const std::string scriptPath = root_ + "/script-" + n + ".txt";
    std::ofstream(scriptPath) << script;
    std::filesystem::create_directories(dumpDir);
    return "env ZEPHYRHOLMS_HOME='" + home_ + "' XDG_RUNTIME_DIR='" + runtime_ + "' ZEPH_DATA_DIR='" + DataDir() +
           "' " + env + " ZEPH_SCRIPT='" + scriptPath + "' ZEPH_DUMP_DIR='" + dumpDir +
           "' ZEPH_AUDIO=null ZEPH_AUDIO_LOG='" + dumpDir + "/audio.log' '" + program + "' " + args;
  }

  std::string root_, home_, runtime_;
  int runs_ = 0;
};

// Golden frames: tests/programs/fixtures/frames.txt holds "<test frame> <crc>"
// lines. With ZEPH_UPDATE_EXPECTED=1 a differing or missing CRC is written
// there instead of failing; each frame whose CRC changed is named on the
// output and in tests/programs/frames/changed/list.txt, and its PNG is kept
// there as <test frame>.png for a person to look at before the new CRCs are
// committed. On a mismatch the PNG of the frame is kept (the run's folder is
// not removed) so a person can look at it.
inline std::string ExpectedFramesFile() { return std::string(ZEPH_TEST_DIR) + "/fixtures/frames.txt"; }
inline std::string ChangedFramesFolder() { return std::string(ZEPH_TEST_DIR) + "/frames/changed"; }

inline std::map<std::string, std::string> ReadExpectedFrames() {
  std::map<std::string, std::string> out;
  std::ifstream in(ExpectedFramesFile());
  std::string name, crc;
  while (in >> name >> crc) out[name] = crc;
  return out;
}

// ZEPH_UPDATE_EXPECTED=1: the run rewrites what the tree keeps (golden CRCs,
// kept frames).
inline bool UpdatingExpected() {
  const char* update = std::getenv("ZEPH_UPDATE_EXPECTED");
  return update != nullptr && std::string(update) == "1";
}

// The PNG of a dump ("<name>#region" is a part of the dump <name>).
inline std::string DumpPng(const ProgramRun& run, const std::string& dump) {
  return run.dumpDir + "/" + dump.substr(0, dump.find('#')) + ".png";
}

// Compares a dumped frame with its golden CRC; returns an empty string when
// they agree (or the golden value was updated), else what differs.
inline std::string CheckFrame(const ProgramRun& run, const std::string& key, const std::string& dump) {
  auto it = run.frames.find(dump);
  if (it == run.frames.end()) return "no frame '" + dump + "' was dumped";
  if (UpdatingExpected()) {
    // Tests running side by side update the one file in turn.
    const std::string lockPath = std::string(ZEPH_BINARY_DIR) + "/golden_frames.lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    std::map<std::string, std::string> expected = ReadExpectedFrames();
    if (expected[key] != it->second) {
      const std::string line = key + " " + (expected[key].empty() ? "none" : expected[key]) + " -> " + it->second;
      expected[key] = it->second;
      std::ofstream out(ExpectedFramesFile());
      for (const auto& e : expected) out << e.first << " " << e.second << "\n";
      std::filesystem::create_directories(ChangedFramesFolder());
      std::error_code ec;
      std::filesystem::copy_file(DumpPng(run, dump), ChangedFramesFolder() + "/" + key + ".png",
                                 std::filesystem::copy_options::overwrite_existing, ec);
      std::ofstream(ChangedFramesFolder() + "/list.txt", std::ios::app) << line << "\n";
      std::printf("golden frame changed: %s (see %s/%s.png)\n", line.c_str(), ChangedFramesFolder().c_str(),
                  key.c_str());
    }
    if (lock >= 0) ::close(lock);
    return "";
  }
  const std::map<std::string, std::string> expected = ReadExpectedFrames();
  auto want = expected.find(key);
  if (want == expected.end()) return "no golden CRC for '" + key + "' (run with ZEPH_UPDATE_EXPECTED=1)";
  if (want->second == it->second) return "";
  setenv("ZEPH_KEEP_TEST_FILES", "1", 1);
  return "frame '" + key + "' has CRC " + it->second + ", expected " + want->second + "; see " +
         DumpPng(run, dump);
}

// Keeps a dumped frame for a person to look at: in <build>/test_frames/programs,
// and with ZEPH_UPDATE_EXPECTED=1 in tests/programs/frames/, the copies kept
// in the tree (a plain run leaves the tree as it was).
inline void KeepFrame(const ProgramRun& run, const std::string& dump, const std::string& as) {
  const std::string folder = UpdatingExpected() ? std::string(ZEPH_TEST_DIR) + "/frames"
                                                 : std::string(ZEPH_BINARY_DIR) + "/test_frames/programs";
  std::filesystem::create_directories(folder);
  std::error_code ec;
  std::filesystem::copy_file(run.dumpDir + "/" + dump + ".png", folder + "/" + as + ".png",
                             std::filesystem::copy_options::overwrite_existing, ec);
}

// A dumped frame; false (and a failure of the calling test) when the dump
// is missing or unreadable.
inline bool LoadDump(const ProgramRun& run, const std::string& dump, plat::Surface& s) {
  if (plat::LoadImageFromFile(DumpPng(run, dump), s) == 0) return true;
  ADD_FAILURE() << "no frame '" << dump << "' was dumped";
  return false;
}

// The CRC-32 of a part of a dumped frame (8 hex digits), "" when the dump
// is missing.
inline std::string RegionCrc(const ProgramRun& run, const std::string& dump, const plat::Rect& r) {
  plat::Surface s;
  if (plat::LoadImageFromFile(DumpPng(run, dump), s) != 0) return "";
  plat::Surface part(r.Width(), r.Height());
  plat::Blit(part, 0, 0, s, &r, 0);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(plat::FrameCrc32(part)));
  return hex;
}

// Compares a part of a dump with its golden CRC under `key` (for frames
// whose other parts move with the clock, as the sky does).
inline std::string CheckRegion(ProgramRun& run, const std::string& key, const std::string& dump, const plat::Rect& r) {
  const std::string crc = RegionCrc(run, dump, r);
  if (crc.empty()) return "no frame '" + dump + "' was dumped";
  run.frames[dump + "#region"] = crc;
  return CheckFrame(run, key, dump + "#region");
}

// Whether a part of two dumps differs (both must exist: a missing dump
// fails the calling test and counts as no difference).
inline bool RegionDiffers(const ProgramRun& run, const std::string& a, const std::string& b, const plat::Rect& r) {
  const std::string first = RegionCrc(run, a, r), second = RegionCrc(run, b, r);
  EXPECT_FALSE(first.empty()) << "no frame '" << a << "' was dumped";
  EXPECT_FALSE(second.empty()) << "no frame '" << b << "' was dumped";
  return !first.empty() && !second.empty() && first != second;
}

// The share (0..1) of the pixels of a part that differ between two dumps;
// 0 (and a failure of the calling test) when either is missing.
inline double ChangedShare(const ProgramRun& run, const std::string& a, const std::string& b, const plat::Rect& r) {
  plat::Surface first, second;
  if (!LoadDump(run, a, first) || !LoadDump(run, b, second)) return 0;
  int changed = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) changed += first.GetPixel(x, y) != second.GetPixel(x, y);
  return static_cast<double>(changed) / (r.Width() * r.Height());
}

// Calls f(red, green, blue), each 0..255, for every pixel of a part of a
// dump; false (and a failure of the calling test) when it is missing.
template <class F>
bool EachPixel(const ProgramRun& run, const std::string& dump, const plat::Rect& r, F f) {
  plat::Surface s;
  if (!LoadDump(run, dump, s)) return false;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint16_t p = s.GetPixel(x, y);
      f(((p >> 11) & 31) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31);
    }
  return true;
}

// The mean brightness (0..255, the mean of red, green and blue) of a part
// of a dump; -1 when it is missing.
inline double MeanBrightness(const ProgramRun& run, const std::string& dump, const plat::Rect& r) {
  double sum = 0;
  if (!EachPixel(run, dump, r, [&sum](int red, int green, int blue) { sum += (red + green + blue) / 3.0; }))
    return -1;
  return sum / (r.Width() * r.Height());
}

// How many pixels of a part of a dump are light (red, green and blue all
// 200 or more: text and keys on a dark ground); -1 when it is missing.
inline int LightPixels(const ProgramRun& run, const std::string& dump, const plat::Rect& r) {
  int n = 0;
  if (!EachPixel(run, dump, r, [&n](int red, int green, int blue) { n += red >= 200 && green >= 200 && blue >= 200; }))
    return -1;
  return n;
}

inline std::string BuiltProgram(const std::string& name) {
  return std::string(ZEPH_BINARY_DIR) + "/programs/" + name;
}

// The test programs (not shipped) of tests/programs.
inline std::string TestProgram(const std::string& name) {
  return std::string(ZEPH_BINARY_DIR) + "/tests/programs/" + name;
}

inline std::string DataDir() { return std::string(ZEPH_BINARY_DIR) + "/data"; }

// The environment ("NAME='value' ...") that preloads the shared library
// into a program (a test's stand-in for some of the C library's calls).
// The sanitizers' runtime insists on coming first among the libraries
// unless told otherwise.
inline std::string Preloading(const std::string& library) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return "LD_PRELOAD='" + library + "' ASAN_OPTIONS='" + (asan && *asan ? std::string(asan) + ":" : "") +
         "verify_asan_link_order=0'";
}

// The environment that has a program note each file and folder it syncs
// in `log` (support/count_syncs).
inline std::string NotingSyncs(const std::string& log) {
  return Preloading(ZEPH_COUNT_SYNCS_LIBRARY) + " ZEPH_COUNT_SYNCS_LOG='" + log + "'";
}

// The syncs of the registry's files and of the suite home's folder that a
// run noted in the preload's log (one synced path a line): 5 a commit.
inline size_t RegistrySyncs(const std::string& log, const std::string& suiteHome) {
  std::error_code ec;
  const std::string home = std::filesystem::canonical(suiteHome, ec).string(), db = home + "/registry.db";
  std::ifstream in(log);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line == db || line == db + "-journal" || line == home;
  return n;
}

}  // namespace zeph_test
