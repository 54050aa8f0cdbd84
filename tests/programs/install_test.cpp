// The installed suite: `cmake --install` into a temporary prefix (which
// writes no desktop entries into the build), then the services host runs
// first in a home where nothing has run yet: it lists the installed screen
// saver itself and stays. Each installed program runs once by itself (no
// data folder named to it), finds its data and its siblings beside its own
// file and quits with status 0; the registry then points at the installed
// files, and still does after the prefix moves. The desktop entries and the
// autostart entry pass desktop-file-validate; the installing user's copy of
// the autostart entry (cmake/user_autostart.sh) lies where a session reads
// it.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "support/proc.h"
#include "support/wait.h"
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

// What lies in the build's folder "desktop" (where installing once made the
// entries): each file's size and time.
std::map<std::string, std::string> DesktopFolderOfTheBuild() {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(ZEPH_BINARY_DIR "/desktop", ec))
    files[e.path().string()] = std::to_string(e.file_size(ec)) + " " +
                               std::to_string(e.last_write_time(ec).time_since_epoch().count());
  return files;
}

TEST(InstalledSuite, ProgramsRunFromThePrefixAndFollowItWhenItMoves) {
  zeph_test::ProgramRunner runner;
  const std::string prefix = runner.Root() + "/prefix";
  std::string out;
  const std::map<std::string, std::string> buildDesktop = DesktopFolderOfTheBuild();
  ASSERT_EQ(0, Shell("'" ZEPH_CMAKE_COMMAND "' --install '" ZEPH_BINARY_DIR "' --prefix '" + prefix + "'", &out))
      << out;
  EXPECT_EQ(buildDesktop, DesktopFolderOfTheBuild()) << "installing wrote into the build";
  for (const char* f : {"bin/zephyrholms", "bin/tessel", "bin/caromix", "bin/orbello", "bin/VrnZephyrholmsConfig",
                        "bin/VrnServices", "lib/zephyrholms/libVrnZPH.so", "etc/xdg/autostart/VrnServices.desktop",
                        "share/zephyrholms/packages.lst", "share/zephyrholms/VrnZephyrholms.htm",
                        "share/zephyrholms/TimeSkins/Harbour/Time_font.bmp",
                        "share/icons/hicolor/256x256/apps/zephyrholms-island.png"})
    EXPECT_TRUE(fs::exists(prefix + "/" + f)) << f;

  // The services host first, where no program has run: it lists the
  // installed screen saver itself, loads it and stays until SIGTERM.
  const std::string library = prefix + "/lib/zephyrholms/libVrnZPH.so";
  {
    testutil::EnvVar home("ZEPHYRHOLMS_HOME", runner.Home().c_str());
    testutil::EnvVar runtime("XDG_RUNTIME_DIR", runner.Runtime().c_str());
    testutil::EnvVar noData("ZEPH_DATA_DIR", nullptr), noDisplay("DISPLAY", nullptr),
        noWayland("WAYLAND_DISPLAY", nullptr);
    auto host = plat::ChildProcess::Start(prefix + "/bin/VrnServices", {});
    ASSERT_TRUE(host);
    EXPECT_TRUE(testutil::WaitUntil(30000, [&] { return testutil::ProcessMaps(host->pid(), library); }))
        << "the installed host did not load the installed screen saver";
    uint32_t code = 0;
    EXPECT_FALSE(host->TryWait(&code)) << "the installed host ended with " << code;
    ::kill(host->pid(), SIGTERM);
    EXPECT_EQ(host->Wait(), 0u);
  }
  EXPECT_EQ(library, RegText(runner.Home(), "Services\\VrnZPH", "DLL"));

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

  // The suite moves: the next start corrects what the registry says.
  const std::string moved = runner.Root() + "/moved";
  fs::rename(prefix, moved);
  const zeph_test::ProgramRun r = runner.Run(moved + "/bin/zephyrholms", "at 5\nquit\n", "", noDataDir);
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(moved + "/bin/zephyrholms", RegText(runner.Home(), suite::kServiceProductKey, suite::kAppPathValue));
  EXPECT_EQ(moved + "/bin/orbello", RegText(runner.Home(), islandKey + "\\orbello", "exe"));
  EXPECT_EQ(moved + "/share/zephyrholms/zephyrholms_gui.pak", RegText(runner.Home(), islandKey + "\\Res", "gui"));
  EXPECT_EQ(moved + "/lib/zephyrholms/libVrnZPH.so", RegText(runner.Home(), "Services\\VrnZPH", "DLL"));

  // The installing user's sessions start the host: the entry is copied
  // where they read it.
  const std::string config = runner.Root() + "/config";
  ASSERT_EQ(0, Shell("env XDG_CONFIG_HOME='" + config + "' SUDO_USER= sh '" ZEPH_SOURCE_DIR
                     "/cmake/user_autostart.sh' '" + moved + "'",
                     &out))
      << out;
  EXPECT_NE(out.find(config + "/autostart/VrnServices.desktop"), std::string::npos) << out;
  {
    std::ifstream copied(config + "/autostart/VrnServices.desktop"),
        installed(moved + "/etc/xdg/autostart/VrnServices.desktop");
    const std::string copiedText(std::istreambuf_iterator<char>(copied), {});
    const std::string installedText(std::istreambuf_iterator<char>(installed), {});
    EXPECT_FALSE(copiedText.empty());
    EXPECT_EQ(copiedText, installedText);
  }

  // The desktop entries name the installed programs and are valid.
  int entries = 0;
  for (const std::string& dir : {moved + "/share/applications", moved + "/etc/xdg/autostart", config + "/autostart"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      ++entries;
      EXPECT_EQ(0, Shell("desktop-file-validate '" + e.path().string() + "'", &out)) << e.path() << "\n" << out;
      EXPECT_TRUE(out.empty()) << e.path() << "\n" << out;
    }
  }
  EXPECT_GE(entries, 7);
  // Every file the install made is in its manifest (to be removed by it).
  std::ifstream manifest(ZEPH_BINARY_DIR "/install_manifest.txt");
  const std::string listed(std::istreambuf_iterator<char>(manifest), {});
  for (const char* f : {"/share/applications/zephyrholms.desktop", "/etc/xdg/autostart/VrnServices.desktop"})
    EXPECT_NE(listed.find(prefix + f), std::string::npos) << f;
}

}  // namespace
