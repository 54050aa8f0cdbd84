// The installed suite: `cmake --install` into a temporary prefix, then each
// installed program runs once by itself (no data folder named to it), finds
// its data and its siblings beside its own file and quits with status 0; the
// registry then points at the installed files (the services host loads the
// installed screen saver from it), and still does after the prefix moves.
// The desktop entries and the autostart entry pass desktop-file-validate.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "platform/system/registry.h"
#include "platform/system/text.h"
#include "support/x_session.h"
#include "run_program.h"
#include "suite/service_keys.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit status and output.
int Shell(const std::string& cmd, std::string* output = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t got;
  std::string out;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  const int st = pclose(p);
  if (output) *output = out;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string RegText(const std::string& home, const std::string& key, const char* name) {
  auto reg = plat::Registry::OpenFile(home + "/registry.db");
  auto k = reg ? reg->OpenKey(key) : nullptr;
  std::u16string v;
  return k && k->ReadString(name, v) ? plat::Utf16ToUtf8(v) : "<absent>";
}

TEST(InstalledSuite, ProgramsRunFromThePrefixAndFollowItWhenItMoves) {
  zeph_test::ProgramRunner runner;
  const std::string prefix = runner.Root() + "/prefix";
  std::string out;
  ASSERT_EQ(0, Shell("'" ZEPH_CMAKE_COMMAND "' --install '" ZEPH_BINARY_DIR "' --prefix '" + prefix + "'", &out))
      << out;
  for (const char* f : {"bin/zephyrholms", "bin/tessel", "bin/caromix", "bin/orbello", "bin/VrnZephyrholmsConfig",
                        "bin/VrnServices", "lib/zephyrholms/libVrnZPH.so", "etc/xdg/autostart/VrnServices.desktop",
                        "share/zephyrholms/packages.lst", "share/zephyrholms/VrnZephyrholms.htm",
                        "share/zephyrholms/TimeSkins/Harbour/Time_font.bmp",
                        "share/icons/hicolor/256x256/apps/zephyrholms-island.png"})
    EXPECT_TRUE(fs::exists(prefix + "/" + f)) << f;

  // No data folder named: each program finds the installed one by itself.
  const std::string noDataDir = "ZEPH_DATA_DIR= ZEPH_VIDEO=null";
  for (const char* program : {"zephyrholms", "tessel", "caromix", "orbello"}) {
    const zeph_test::ProgramRun r = runner.Run(prefix + "/bin/" + program, "at 5\nquit\n", "", noDataDir);
    EXPECT_EQ(0, r.status) << program << "\n" << r.output;
  }
  {
    testutil::XSession x;
    ASSERT_TRUE(x.ok()) << x.why();
    const zeph_test::ProgramRun r = runner.Run(prefix + "/bin/VrnZephyrholmsConfig", "ok\n", "",
                                               noDataDir + " " + x.Env());
    EXPECT_EQ(0, r.status) << r.output;
  }
  const std::string islandKey = suite::kIslandKey;
  EXPECT_EQ(prefix + "/bin/zephyrholms", RegText(runner.Home(), suite::kServiceProductKey, suite::kAppPathValue));
  EXPECT_EQ(prefix + "/bin/tessel", RegText(runner.Home(), islandKey + "\\tessel", "exe"));
  EXPECT_EQ(prefix + "/share/zephyrholms/zephyrholms_gui.pak", RegText(runner.Home(), islandKey + "\\Res", "gui"));
  EXPECT_EQ(prefix + "/lib/zephyrholms/libVrnZPH.so", RegText(runner.Home(), "Services\\VrnZPH", "DLL"));

  // The services host loads the installed screen saver and ends at SIGTERM.
  const std::string hostErr = runner.Root() + "/host.err";
  EXPECT_EQ(0, Shell("env ZEPHYRHOLMS_HOME='" + runner.Home() + "' XDG_RUNTIME_DIR='" + runner.Runtime() +
                     "' DISPLAY= '" + prefix + "/bin/VrnServices' 2>'" + hostErr +
                     "' & pid=$!; sleep 1; kill -TERM $pid; wait $pid",
                     &out))
      << out;
  std::ifstream hostErrIn(hostErr);
  const std::string hostSaid(std::istreambuf_iterator<char>(hostErrIn), {});
  EXPECT_EQ(std::string::npos, hostSaid.find("cannot load")) << hostSaid;
  EXPECT_EQ(std::string::npos, hostSaid.find("no service")) << hostSaid;

  // The suite moves: the next start corrects what the registry says.
  const std::string moved = runner.Root() + "/moved";
  fs::rename(prefix, moved);
  const zeph_test::ProgramRun r = runner.Run(moved + "/bin/zephyrholms", "at 5\nquit\n", "", noDataDir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(moved + "/bin/zephyrholms", RegText(runner.Home(), suite::kServiceProductKey, suite::kAppPathValue));
  EXPECT_EQ(moved + "/bin/orbello", RegText(runner.Home(), islandKey + "\\orbello", "exe"));
  EXPECT_EQ(moved + "/share/zephyrholms/zephyrholms_gui.pak", RegText(runner.Home(), islandKey + "\\Res", "gui"));
  EXPECT_EQ(moved + "/lib/zephyrholms/libVrnZPH.so", RegText(runner.Home(), "Services\\VrnZPH", "DLL"));

  // The desktop entries name the installed programs and are valid.
  int entries = 0;
  for (const char* dir : {"/share/applications", "/etc/xdg/autostart"}) {
    if (!fs::is_directory(moved + dir)) continue;
    for (const auto& e : fs::directory_iterator(moved + dir)) {
      ++entries;
      EXPECT_EQ(0, Shell("desktop-file-validate '" + e.path().string() + "'", &out)) << e.path() << "\n" << out;
      EXPECT_TRUE(out.empty()) << e.path() << "\n" << out;
    }
  }
  EXPECT_GE(entries, 6);
}

}  // namespace
