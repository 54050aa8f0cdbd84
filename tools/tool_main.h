// Command-line plumbing shared by the tools' main functions.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ztools {

// Arguments after the program name, consumed front to back.
class Args {
 public:
  Args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  }
  bool Empty() const { return pos_ >= args_.size(); }
  const std::string& Peek() const { return args_[pos_]; }
  std::string Next() { return args_[pos_++]; }
  // The value of an option: "--opt value"; false (with a message) when
  // missing.
  bool Value(const std::string& opt, std::string& out) {
    if (Empty()) {
      std::fprintf(stderr, "%s needs a value\n", opt.c_str());
      return false;
    }
    out = Next();
    return true;
  }

 private:
  std::vector<std::string> args_;
  size_t pos_ = 0;
};

inline int Fail(const std::string& tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
  return 1;
}

}  // namespace ztools
