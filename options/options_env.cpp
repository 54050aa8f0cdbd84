/*
 * Builds the help command, a file URL for the help page under the program folder plus the page's
 * anchor, and hands it to the environment's launcher when one is set. LaunchDetached looks up a
 * bare program name on PATH itself before starting it.
 */
#include "options/options_env.h"

#include <cstdlib>

#include "platform/system/process.h"

namespace options {

std::string WithTrailingSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

std::vector<std::string> HelpCommand(const OptionsEnv& env, const char* anchor) {
  return {"xdg-open", "file://" + WithTrailingSlash(env.programFolder) + kHelpFile + "#" + anchor};
}

void ShowHelp(const OptionsEnv& env, const char* anchor) {
  if (env.launch) env.launch(HelpCommand(env, anchor));
}

void LaunchDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  std::string program = argv[0];
  if (program.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    program.clear();
    size_t start = 0;
    // Walks the PATH entries in order; after the last one, start passes the end and the loop
    // stops. Empty entries, as in "/a::/b", are skipped. A name found nowhere starts nothing.
    while (start <= dirs.size()) {
      size_t colon = dirs.find(':', start);
      std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      start = colon == std::string::npos ? dirs.size() + 1 : colon + 1;
      if (dir.empty()) continue;
      if (plat::IsExecutableFile(dir + "/" + argv[0])) {
        program = dir + "/" + argv[0];
        break;
      }
    }
    if (program.empty()) return;
  }
  // The child is reaped in the background when it ends.
  plat::ChildProcess::Start(program, std::vector<std::string>(argv.begin() + 1, argv.end()), argv[0]);
}

}  // namespace options
