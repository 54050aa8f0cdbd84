// What the options program's logic gets from its surroundings: where its
// data lies (the skins and the help page), where the file picker starts,
// the host that runs its dialogs and the launcher that opens the help.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "options/view.h"

namespace options {

// Starts a program with its arguments, without waiting for it.
using Launcher = std::function<void(const std::vector<std::string>& argv)>;

struct OptionsEnv {
  std::string programFolder;   // the folder that holds TimeSkins/ and the help page
  std::string pickerRoot = "/";  // where the file picker's tree starts
  DialogHost* host = nullptr;
  Launcher launch;             // null: help requests do nothing
};

constexpr const char kHelpFile[] = "VrnZephyrholms.htm";

// The help command for a page's anchor: the desktop's opener with
// "file://<program folder>/VrnZephyrholms.htm#<anchor>".
std::vector<std::string> HelpCommand(const OptionsEnv& env, const char* anchor);
// Opens the help at the anchor; a launcher that fails is not reported.
void ShowHelp(const OptionsEnv& env, const char* anchor);
// The launcher the program uses: `argv[0]` searched on PATH, started
// detached.
void LaunchDetached(const std::vector<std::string>& argv);

// The folder's path with one trailing '/'.
std::string WithTrailingSlash(const std::string& path);

}  // namespace options
