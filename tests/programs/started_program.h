// A shipped program started headless on a script and left running, for the
// tests that look at it while it runs (what it shows, what it keeps in
// memory) and end it themselves (SIGTERM).
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/process.h"
#include "run_program.h"
#include "support/wait.h"

namespace zeph_test {

inline std::string ReadWholeText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `program` (a path) in the runner's home with the build's data and the
// null drivers, on `script`, with the extra environment `env` ("NAME='value'
// ..."), its output in a file. `prefix` goes before the program in its shell
// command (testutil::WithoutReadingEverything). One still running at the
// end of the object's life is killed.
class StartedProgram {
 public:
  StartedProgram(const ProgramRunner& runner, const std::string& program, const std::string& script,
                 const std::string& env = "", const std::string& prefix = "") {
    const std::string name = std::filesystem::path(program).filename().string();
    log_ = runner.Root() + "/" + name + ".log";
    dumps_ = runner.Root() + "/dumps-" + name;
    std::filesystem::create_directories(dumps_);
    const std::string scriptFile = runner.Root() + "/" + name + "-script.txt";
    std::ofstream(scriptFile) << script;
    const std::string cmd = "exec " + prefix + "env ZEPHYRHOLMS_HOME='" + runner.Home() + "' XDG_RUNTIME_DIR='" +
                            runner.Runtime() + "' ZEPH_DATA_DIR='" + DataDir() +
                            "' ZEPH_VIDEO=null ZEPH_AUDIO=null ZEPH_SCRIPT_LOG=0 ZEPH_SCRIPT='" + scriptFile +
                            "' ZEPH_DUMP_DIR='" + dumps_ + "' " + env + " '" + program + "' > '" + log_ + "' 2>&1";
    child_ = plat::ChildProcess::Start("/bin/sh", {"-c", cmd});
  }
  ~StartedProgram() {
    if (!child_ || EndsWithin(0)) return;
    ::kill(child_->pid(), SIGKILL);
    child_->Wait();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // The program's own process (the shell and env before it exec it).
  int pid() const { return child_ ? child_->pid() : -1; }
  std::string Output() const { return ReadWholeText(log_); }
  // Whether the script's dump `name` was written within `ms` (false at
  // once when the program ends without it).
  bool Shows(const std::string& name, uint32_t ms) {
    auto shown = [&] { return ReadWholeText(dumps_ + "/frames.txt").find(name + " ") != std::string::npos; };
    testutil::WaitUntil(ms, [&] { return shown() || Ended(); });
    return shown();
  }
  // The exit status when it ends within `ms`.
  std::optional<uint32_t> EndsWithin(uint32_t ms) {
    if (!child_ || !testutil::WaitUntil(ms, [&] { return Ended(); })) return std::nullopt;
    return code_;
  }

 private:
  bool Ended() {
    if (!ended_ && child_) ended_ = child_->TryWait(&code_);
    return ended_;
  }

  std::string log_, dumps_;
  std::unique_ptr<plat::ChildProcess> child_;
  bool ended_ = false;
  uint32_t code_ = 0;
};

}  // namespace zeph_test
