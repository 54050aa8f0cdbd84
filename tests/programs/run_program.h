// Runs a shipped program headless with a script of input, in a suite home of
// its own, and collects what it printed and the frames it dumped.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "platform/kit/blit.h"
#include "platform/kit/image_io.h"
#include "platform/kit/surface.h"
#include "platform/null/frame_dump.h"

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
  ProgramRun Run(const std::string& program, const std::string& script, const std::string& args = "",
                 const std::string& env = "") {
    const std::string n = std::to_string(runs_++);
    ProgramRun r;
    r.home = home_;
    r.dumpDir = root_ + "/frames-" + n;
    const std::string scriptPath = root_ + "/script-" + n + ".txt";
    std::ofstream(scriptPath) << script;
    std::filesystem::create_directories(r.dumpDir);
    const std::string cmd = "env ZEPHYRHOLMS_HOME='" + home_ + "' XDG_RUNTIME_DIR='" + runtime_ +
                            "' ZEPH_DATA_DIR='" + DataDir() + "' " + env +
                            " ZEPH_SCRIPT='" + scriptPath +
                            "' ZEPH_DUMP_DIR='" + r.dumpDir + "' ZEPH_AUDIO=null ZEPH_AUDIO_LOG='" +
                            r.dumpDir + "/audio.log' '" + program + "' " +
                            args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, got);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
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
    return r;
  }

 private:
  std::string root_, home_, runtime_;
  int runs_ = 0;
};

// Golden frames: tests/programs/fixtures/frames.txt holds "<test frame> <crc>"
// lines. With ZEPH_UPDATE_EXPECTED=1 a differing or missing CRC is written
// there instead of failing. On a mismatch the PNG of the frame is kept (the
// run's folder is not removed) so a person can look at it.
inline std::string ExpectedFramesFile() { return std::string(ZEPH_TEST_DIR) + "/fixtures/frames.txt"; }

inline std::map<std::string, std::string> ReadExpectedFrames() {
  std::map<std::string, std::string> out;
  std::ifstream in(ExpectedFramesFile());
  std::string name, crc;
  while (in >> name >> crc) out[name] = crc;
  return out;
}

// Compares a dumped frame with its golden CRC; returns an empty string when
// they agree (or the golden value was updated), else what differs.
// ZEPH_UPDATE_EXPECTED=1: the run rewrites what the tree keeps (golden CRCs,
// kept frames).
inline bool UpdatingExpected() {
  const char* update = std::getenv("ZEPH_UPDATE_EXPECTED");
  return update != nullptr && std::string(update) == "1";
}

inline std::string CheckFrame(const ProgramRun& run, const std::string& key, const std::string& dump) {
  auto it = run.frames.find(dump);
  if (it == run.frames.end()) return "no frame '" + dump + "' was dumped";
  std::map<std::string, std::string> expected = ReadExpectedFrames();
  if (UpdatingExpected()) {
    if (expected[key] != it->second) {
      expected[key] = it->second;
      std::ofstream out(ExpectedFramesFile());
      for (const auto& e : expected) out << e.first << " " << e.second << "\n";
    }
    return "";
  }
  auto want = expected.find(key);
  if (want == expected.end()) return "no golden CRC for '" + key + "' (run with ZEPH_UPDATE_EXPECTED=1)";
  if (want->second == it->second) return "";
  setenv("ZEPH_KEEP_TEST_FILES", "1", 1);
  return "frame '" + key + "' has CRC " + it->second + ", expected " + want->second + "; see " + run.dumpDir +
         "/" + dump + ".png";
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

// The CRC-32 of a part of a dumped frame (8 hex digits), "" when the dump
// is missing.
inline std::string RegionCrc(const ProgramRun& run, const std::string& dump, const plat::Rect& r) {
  plat::Surface s;
  if (plat::LoadImageFromFile(run.dumpDir + "/" + dump + ".png", s) != 0) return "";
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

inline std::string BuiltProgram(const std::string& name) {
  return std::string(ZEPH_BINARY_DIR) + "/programs/" + name;
}

// The test programs (not shipped) of tests/programs.
inline std::string TestProgram(const std::string& name) {
  return std::string(ZEPH_BINARY_DIR) + "/tests/programs/" + name;
}

inline std::string DataDir() { return std::string(ZEPH_BINARY_DIR) + "/data"; }

}  // namespace zeph_test
