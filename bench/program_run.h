// A program a benchmark starts and watches: its standard output and error
// come on one pipe, read line by line as they arrive, each with the time it
// came. Start-up benchmarks time a program from the spawn to the line that
// says the moment the player meets.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// This process's environment without the variables whose names begin with
// one of `drop`, with `add` ("NAME=value") after it.
inline std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                            const std::vector<std::string>& add) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool keep = true;
    for (const std::string& prefix : drop) keep = keep && std::strncmp(*e, prefix.c_str(), prefix.size()) != 0;
    if (keep) env.emplace_back(*e);
  }
  env.insert(env.end(), add.begin(), add.end());
  return env;
}

class WatchedProgram {
 public:
  // Starts argv[0] (a path) with `env`; null when it cannot be started.
  static std::unique_ptr<WatchedProgram> Start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env) {
    int out[2];
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return nullptr;
    std::vector<std::string> args = argv, vars = env;
    std::vector<char*> argp, envp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::unique_ptr<WatchedProgram> p(new WatchedProgram);
    p->start_ = Clock::now();
    const int spawned = ::posix_spawn(&p->pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      return nullptr;
    }
    p->out_ = out[0];
    return p;
  }

  // A program not waited for is killed and reaped.
  ~WatchedProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) ::close(out_);
  }
  WatchedProgram(const WatchedProgram&) = delete;
  WatchedProgram& operator=(const WatchedProgram&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return start_; }
  // Everything it printed so far.
  const std::string& log() const { return log_; }

  // The next line of its output and when it came, waiting until
  // `deadline`; false at the end of the output or at the deadline
  // (timedOut() says which).
  bool NextLine(std::string& line, Clock::time_point& at, Clock::time_point deadline) {
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        at = pendingAt_;
        return true;
      }
      if (out_ < 0) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
        timedOut_ = true;
        return false;
      }
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      pendingAt_ = Clock::now();
      if (n <= 0) {
        endAt_ = pendingAt_;
        ::close(out_);
        out_ = -1;
        if (!pending_.empty()) pending_ += '\n';  // a last line without its end
        continue;
      }
      pending_.append(chunk, static_cast<size_t>(n));
      log_.append(chunk, static_cast<size_t>(n));
    }
  }
  bool timedOut() const { return timedOut_; }
  // When the output closed (the program ended); the start while it is open.
  Clock::time_point outputEnd() const { return out_ < 0 ? endAt_ : start_; }

  // Reads the rest of the output (until `deadline`).
  bool ReadToEnd(Clock::time_point deadline) {
    std::string line;
    Clock::time_point at;
    while (NextLine(line, at, deadline)) {
    }
    return !timedOut_;
  }

  void Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // Waits for it to end: its exit status, or -1 when a signal ended it.
  int Wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  WatchedProgram() = default;

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  bool timedOut_ = false;
  Clock::time_point start_, pendingAt_, endAt_;
  std::string pending_, log_;
};

}  // namespace bench
