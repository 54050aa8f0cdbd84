// A saved game a program starts from that it cannot read when the player
// starts it on a desktop: another program keeps it from being opened (a
// lease, as a file server takes one), or the program may not read it (mode
// 000, as a home restored or copied with the wrong mode leaves it; the
// program runs without the superuser's power to read every file,
// platform/system/unreadable.h). The game cannot start without it and must
// not start a new game over it. It says so in a box on the screen, naming
// the file, and ends with a status that is not 0 once the box is closed;
// the file stays as it was, and so does the island's snapshot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/kept_from_opening.h"
#include "platform/system/registry.h"
#include "platform/system/unreadable.h"
#include "support/x_proxy.h"
#include "desktop_program.h"  // last: the X headers

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
  const char* name;
  const char* program;
  const char* firstRun;  // makes the saved game
  const char* file;      // below the home
  const char* keptToo;   // another file a new game would delete; null: none
  bool leased;           // else mode 000
  const char* said;      // what the box says after the file's path; null: why it may not be read, what to do
};

const Case kCases[] = {
    {"the saved island, leased", "zephyrholms", SKIP_INTRO "at 300\nquit\n", "zephyrholms/Settings.ino",
     "zephyrholms/Data/Zephyrholm.0", true, "\ncannot be read now"},
    {"the saved island, mode 000", "zephyrholms", SKIP_INTRO "at 300\nquit\n", "zephyrholms/Settings.ino",
     "zephyrholms/Data/Zephyrholm.0", false, nullptr},
    {"a mini-game's settings, mode 000", "tessel", "at 5\nquit\n", "tessel/Settings.ino", nullptr, false, nullptr},
};

using NothingLostOnTheDesktop = zeph_test::DesktopTest;

TEST_F(NothingLostOnTheDesktop, ASavedGameThatCannotBeReadIsSaidInABoxAndNoNewGameStarts) {
  zeph_test::XClient x(x_->display());
  ASSERT_TRUE(x.Connected());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    ASSERT_EQ(runner.Run(zeph_test::BuiltProgram(c.program), c.firstRun).status, 0);
    const std::string file = runner.Home() + "/" + c.file;
    const std::string kept = c.keptToo ? runner.Home() + "/" + c.keptToo : "";
    const std::string bytes = Bytes(file), keptBytes = kept.empty() ? "" : Bytes(kept);
    ASSERT_FALSE(bytes.empty());
    if (!kept.empty()) {
      ASSERT_FALSE(keptBytes.empty()) << kept;
    }
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::optional<uint32_t> status;
    std::string output;
    {
      std::optional<testutil::KeptFromOpening> lease;
      if (c.leased) {
        lease.emplace(file);
        ASSERT_TRUE(lease->Held());
      } else {
        testutil::MakeUnreadable(file);
      }
      zeph_test::DesktopProgram program(runner, x_->display(), zeph_test::BuiltProgram(c.program),
                                        c.leased ? "" : testutil::OnlyItsUsersFileRights());
      ASSERT_TRUE(program.Started());
      Window box = None;
      ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
        for (Window w : testutil::ShownClientWindows(x.display()))
          if (testutil::WindowName(x.display(), w) == "Zephyrholms Error") box = w;
        return box != None || program.WaitForEnd(0).has_value();
      })) << "neither a box nor an end within " << kStartMs << " ms\n" << program.Output();
      ASSERT_NE(box, None) << "it ended with no box\n" << program.Output();
      // The box waits for the player: the game ends once it is closed.
      EXPECT_FALSE(program.WaitForEnd(0).has_value()) << program.Output();
      testutil::AskToClose(x.display(), box);
      status = program.WaitForEnd(kStartMs);
      output = program.Output();
    }
    // Put right, as the player does.
    ASSERT_EQ(::chmod(file.c_str(), st.st_mode & 07777), 0);
    ASSERT_TRUE(status.has_value()) << "still running after its box was closed\n" << output;
    EXPECT_EQ(*status, 1u) << output;
    // The text the box was given.
    const std::string said = c.said ? c.said
                                    : "\n" + testutil::MayNotReadMode000() + "It is left as it is.\n" +
                                          testutil::kGiveItBack + ",\nthen start the game again.";
    EXPECT_NE(output.find("Zephyrholms Error: The saved game\n" + file + said), std::string::npos) << output;
    EXPECT_EQ(output.find("new game"), std::string::npos) << output;
    EXPECT_TRUE(Bytes(file) == bytes) << "the saved game changed";
    EXPECT_FALSE(std::filesystem::exists(file + ".broken"));
    if (!kept.empty()) {
      EXPECT_TRUE(Bytes(kept) == keptBytes) << kept << " changed";
    }
  }
}

// The registry the player may not read (a home restored with the wrong
// mode): the game's box says so in a long text, the registry's path, why
// and what to do. Its lines are broken so that the box lies on the screen
// (of 800 pixels), and every word of the text is in it, read as the box
// draws its lines.
TEST_F(NothingLostOnTheDesktop, TheBoxForARegistryThatMayNotBeReadFitsTheScreen) {
  zeph_test::XClient x(x_->display());
  ASSERT_TRUE(x.Connected());
  const int screenWidth = DisplayWidth(x.display(), DefaultScreen(x.display()));
  const std::string db = runner_.Home() + "/" + plat::kRegistryFileName;
  std::ofstream(db) << "the player's registry";
  testutil::MakeUnreadable(db);
  // The words the box must hold, as a line broken at blanks reads again.
  const std::vector<std::string> said = {db, "may not be read: its owner is " + testutil::OwnUserName() + ", its mode 000.",
                                         testutil::kGiveItBack};
  for (const zeph_test::FailingStart& c : zeph_test::kGameStarts) {
    if (!c.box) continue;
    SCOPED_TRACE(c.program);
    testutil::XProxy proxy(x_->display());
    ASSERT_TRUE(proxy.ok()) << proxy.why();
    zeph_test::DesktopProgram program(runner_, proxy.display(), zeph_test::BuiltProgram(c.program),
                                      testutil::OnlyItsUsersFileRights(), c.args);
    ASSERT_TRUE(program.Started());
    std::string drawn;
    const auto saysItAll = [&] {
      drawn.clear();
      for (const std::string& line : proxy.TextDrawn()) drawn += line + " ";
      return std::all_of(said.begin(), said.end(), [&](const std::string& s) { return drawn.find(s) != std::string::npos; });
    };
    const std::optional<uint32_t> status = zeph_test::FailedStart(x, program, c.box, kStartMs, [&] {
      EXPECT_TRUE(testutil::WaitUntil(kStartMs, saysItAll)) << "the box says:\n" << drawn << "\n" << program.Output();
      for (Window w : testutil::ShownClientWindows(x.display())) {
        XWindowAttributes box{};
        if (testutil::WindowName(x.display(), w) != c.box || !XGetWindowAttributes(x.display(), w, &box)) continue;
        EXPECT_GE(box.x, 0) << "the box begins left of the screen";
        EXPECT_LE(box.x + box.width, screenWidth) << "the box is " << box.width << " pixels wide";
      }
    });
    if (!status) continue;
    EXPECT_EQ(*status, 1u) << program.Output();
  }
  ASSERT_EQ(::chmod(db.c_str(), 0644), 0);
  EXPECT_EQ(Bytes(db), "the player's registry");
}

}  // namespace
