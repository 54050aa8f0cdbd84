#include "platform/system/files.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/fifo.h"
#include "platform/system/notices.h"
#include "platform/system/temp_home.h"
#include "platform/system/unreadable.h"

namespace {

using testutil::EnvVar;

void WriteFile(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

TEST(Files, SuiteHomeComesFromTheEnvironment) {
  testutil::TempHome home;
  EXPECT_EQ(plat::SuiteHome(), home.path());

  std::string nested = home.path() + "/a/b";
  {
    EnvVar h("ZEPHYRHOLMS_HOME", nested.c_str());
    EXPECT_EQ(plat::SuiteHome(), nested);
    EXPECT_TRUE(plat::IsDirectory(nested));  // created on demand
  }
  {
    EnvVar h("ZEPHYRHOLMS_HOME", "");  // empty counts as unset
    EnvVar x("XDG_DATA_HOME", (home.path() + "/xdg").c_str());
    EXPECT_EQ(plat::SuiteHome(), home.path() + "/xdg/zephyrholms");
  }
  {
    EnvVar h("ZEPHYRHOLMS_HOME", nullptr);
    EnvVar x("XDG_DATA_HOME", nullptr);
    EnvVar u("HOME", (home.path() + "/user").c_str());
    EXPECT_EQ(plat::SuiteHome(), home.path() + "/user/.local/share/zephyrholms");
    EXPECT_TRUE(plat::IsDirectory(home.path() + "/user/.local/share/zephyrholms"));
  }
}

TEST(Files, ProgramFoldersLiveInTheHome) {
  testutil::TempHome home;
  EXPECT_EQ(plat::ProgramFolder("paddle"), home.path() + "/paddle");
  EXPECT_TRUE(plat::IsDirectory(home.path() + "/paddle"));
}

TEST(Files, JoinPath) {
  struct Case {
    const char *a, *b, *joined;
  } cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "//b", "a/b"},
      {"", "b", "b"},    {"a", "", "a"},     {"/", "b", "/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(Files, FileHelpers) {
  testutil::TempHome home;
  std::string file = home.path() + "/f.bin";
  std::string dir = home.path() + "/d/e/f";
  std::vector<uint8_t> data;

  EXPECT_FALSE(plat::FileExists(file));
  EXPECT_FALSE(plat::ReadWholeFile(file, data, 64 << 20));
  EXPECT_FALSE(plat::DeleteFile(file));

  WriteFile(file, std::string("ab\0c", 4));
  EXPECT_TRUE(plat::FileExists(file));
  EXPECT_FALSE(plat::IsDirectory(file));
  ASSERT_TRUE(plat::ReadWholeFile(file, data, 64 << 20));
  EXPECT_EQ(data, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));

  WriteFile(file, "");
  data.push_back(1);
  ASSERT_TRUE(plat::ReadWholeFile(file, data, 64 << 20));
  EXPECT_TRUE(data.empty());

  // A file in the way of a folder path.
  EXPECT_FALSE(plat::CreateDirectories(file + "/sub"));

  EXPECT_TRUE(plat::CreateDirectories(dir));
  EXPECT_TRUE(plat::CreateDirectories(dir));  // already there
  EXPECT_TRUE(plat::IsDirectory(dir));
  EXPECT_FALSE(plat::FileExists(dir));
  EXPECT_FALSE(plat::ReadWholeFile(dir, data, 64 << 20));
  EXPECT_FALSE(plat::DeleteFile(dir));  // never removes folders
  EXPECT_TRUE(plat::IsDirectory(dir));

  EXPECT_TRUE(plat::DeleteFile(file));
  EXPECT_FALSE(plat::FileExists(file));
}

// A FIFO, a socket or a device where a file is looked for is refused at
// once: a plain open of a FIFO waits for a writer for ever. What is there
// but cannot be read, or is larger than the reader takes, is told from
// nothing being there.
TEST(Files, AReaderRefusesWhatIsNotARegularFileWithoutWaiting) {
  testutil::TempHome home;
  const std::string dir = home.path();
  WriteFile(dir + "/file", "ab");
  testutil::MakeFifo(dir + "/fifo");
  std::filesystem::create_symlink(dir + "/fifo", dir + "/link-to-fifo");
  std::filesystem::create_symlink("/dev/null", dir + "/link-to-device");
  std::filesystem::create_symlink(dir + "/nowhere", dir + "/link-to-nothing");
  std::filesystem::create_symlink(dir + "/loop", dir + "/loop");
  WriteFile(dir + "/unreadable", "ab");
  testutil::MakeUnreadable(dir + "/unreadable");
  // Larger than the bound the readers below give (a sparse file: no disk).
  WriteFile(dir + "/big", "");
  std::filesystem::resize_file(dir + "/big", 3u << 30);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (dir + "/socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  using Outcome = plat::ReadOnlyFile::Outcome;
  const struct {
    const char* name;
    Outcome outcome;
  } cases[] = {
      {"file", Outcome::kOpen},           {"missing", Outcome::kMissing},
      {"missing/below", Outcome::kMissing}, {"file/below", Outcome::kMissing},
      {"fifo", Outcome::kSpecial},        {"link-to-fifo", Outcome::kSpecial},
      {"socket", Outcome::kSpecial},      {"link-to-device", Outcome::kSpecial},
      {"", Outcome::kFolder},  // the folder itself
      {"link-to-nothing", Outcome::kMissing}, {"loop", Outcome::kUnreadable},
      {"unreadable", Outcome::kUnreadable},   {"big", Outcome::kTooBig},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name[0] ? dir + "/" + c.name : dir;
    const auto read = [&] {
      testutil::CannotReadEverything asAUser;
      plat::ReadOnlyFile file(path, 1 << 20);
      EXPECT_EQ(file.outcome(), c.outcome);
      EXPECT_EQ(file.fd() >= 0, c.outcome == Outcome::kOpen);
      std::vector<uint8_t> bytes{1};
      Outcome whole = Outcome::kOpen;
      EXPECT_EQ(plat::ReadWholeFile(path, bytes, 1 << 20, &whole), c.outcome == Outcome::kOpen);
      EXPECT_EQ(whole, c.outcome);
      EXPECT_EQ(bytes.size(), c.outcome == Outcome::kOpen ? 2u : 0u);
    };
    EXPECT_TRUE(testutil::ReturnsWithoutAWriter(dir + "/fifo", read)) << "the reader waited on a FIFO";
  }
  ::close(sock);

  // What opens reads as a plain file would, and is the caller's to keep.
  plat::ReadOnlyFile file(dir + "/file");
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.size(), 2u);
  char read[4] = {};
  EXPECT_EQ(file.Read(read, sizeof read), 2u);
  EXPECT_STREQ(read, "ab");
  const int fd = file.Release();
  EXPECT_EQ(file.fd(), -1);
  EXPECT_EQ(::close(fd), 0);
}

// A file that claims no size (the kernel's) is read to its end, or refused
// once it turns out longer than the reader takes.
TEST(Files, AWholeReadStopsAtItsBoundWhateverTheFileClaims) {
  std::vector<uint8_t> bytes;
  plat::ReadOnlyFile::Outcome outcome;
  ASSERT_EQ(plat::ReadOnlyFile("/proc/self/maps").size(), 0u);
  ASSERT_TRUE(plat::ReadWholeFile("/proc/self/maps", bytes, 16 << 20, &outcome));
  ASSERT_GT(bytes.size(), 16u);
  const size_t whole = bytes.size();
  EXPECT_FALSE(plat::ReadWholeFile("/proc/self/maps", bytes, 16, &outcome));
  EXPECT_EQ(outcome, plat::ReadOnlyFile::Outcome::kTooBig);
  EXPECT_TRUE(bytes.empty());
  testutil::TempHome home;
  WriteFile(home.path() + "/exact", std::string(whole, 'x'));
  EXPECT_TRUE(plat::ReadWholeFile(home.path() + "/exact", bytes, whole, &outcome));
  EXPECT_EQ(bytes.size(), whole);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below a folder and its bytes (a folder: "(folder)"; a link:
// where it leads).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = e.path().string().substr(root.size());
    if (e.is_symlink())
      out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = "(folder)";
    else
      out[name] = e.is_regular_file() ? ReadText(e.path().string()) : "(special)";
  }
  return out;
}

// A second suite home beside the test's (it has its registry database),
// whose tessel folder holds a game's files; the test's home is the one in
// use again.
class TwoHomes : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TakeNotices();
    std::filesystem::create_directories(Theirs() + "/Data");
    WriteFile(other_.path() + "/" + plat::kRegistryFileName, "SQLite format 3");
    WriteFile(Theirs() + "/Settings.ino", "their settings");
    WriteFile(Theirs() + "/Data/picture", "their picture");
    testutil::MakeFifo(Theirs() + "/fifo");
  }
  void TearDown() override { plat::TakeNotices(); }
  std::string Theirs() const { return other_.path() + "/tessel"; }
  std::string Ours() const { return home_.path() + "/tessel"; }

  testutil::TempHome home_;
  testutil::TempHome other_;
  testutil::TempHome elsewhere_;  // no home: a place of the player's own
  testutil::EnvVar back_{"ZEPHYRHOLMS_HOME", home_.path().c_str()};
};

TEST_F(TwoHomes, WhichOtherSuiteHomeAPathLiesIn) {
  std::filesystem::create_directory_symlink(Theirs(), Ours());
  std::filesystem::create_directory_symlink(elsewhere_.path(), home_.path() + "/own");
  const struct {
    std::string path;
    bool resolved;
    std::string home;
  } cases[] = {
      {Theirs() + "/Settings.ino", true, other_.path()},
      {Theirs() + "/not/made/yet.ino", false, other_.path()},
      {other_.path(), true, other_.path()},
      {Ours() + "/Settings.ino", true, other_.path()},  // through the link
      {Ours() + "/Settings.ino", false, ""},            // as written
      {home_.path() + "/own/Settings.ino", true, ""},  // a link to a place of the player's own
      {home_.path() + "/../" + std::filesystem::path(other_.path()).filename().string() + "/x", false, other_.path()},
      {"/", true, ""},
      {"", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::OtherSuiteHomeOf(c.path, c.resolved), c.home) << c.path << (c.resolved ? " resolved" : "");
}

// A copied home whose tessel folder is a link to the original's: the copy
// gets a folder of its own with copies of the files (a FIFO there is not
// waited on), the original's stay as they were, and the window says so. A
// link to a place of the player's own stays.
TEST_F(TwoHomes, AProgramFolderLinkedIntoAnotherHomeBecomesThisHomesOwn) {
  const std::string own = elsewhere_.path();
  const std::map<std::string, std::string> theirs = Tree(Theirs());
  const struct {
    const char* what;
    std::string target;
    bool detached;
  } cases[] = {
      {"linked to another home's folder", Theirs(), true},
      {"linked to a place of the player's own", own, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Ours());
    for (const std::string& name : testutil::FolderEntries(home_.path()))
      if (name.rfind("tessel.", 0) == 0) std::filesystem::remove(home_.path() + "/" + name);
    std::filesystem::create_directory_symlink(c.target, Ours());

    std::string folder;
    const auto look = [&] { folder = plat::ProgramFolder("tessel"); };
    ASSERT_TRUE(testutil::ReturnsWithoutAWriter(Theirs() + "/fifo", look)) << "the copy waited on a FIFO";
    EXPECT_EQ(folder, Ours());
    EXPECT_EQ(Tree(Theirs()), theirs) << "the other home's folder changed";
    const std::vector<std::string> notices = plat::TakeNotices();
    if (!c.detached) {
      EXPECT_TRUE(std::filesystem::is_symlink(Ours()));
      EXPECT_TRUE(notices.empty());
      continue;
    }
    ASSERT_FALSE(std::filesystem::is_symlink(Ours()));
    std::map<std::string, std::string> copied = theirs;
    copied.erase("/fifo");
    EXPECT_EQ(Tree(Ours()), copied);
    EXPECT_EQ(std::filesystem::read_symlink(Ours() + ".other-home"), Theirs());
    ASSERT_EQ(notices.size(), 1u);
    std::string said = notices[0];
    said.erase(std::remove(said.begin(), said.end(), '\n'), said.end());
    EXPECT_NE(said.find(Theirs()), std::string::npos) << notices[0];
    EXPECT_NE(said.find("copied into this home"), std::string::npos) << notices[0];
    // Done once: the next look finds the folder its own.
    EXPECT_EQ(plat::ProgramFolder("tessel"), Ours());
    EXPECT_TRUE(plat::TakeNotices().empty());
  }
}

// Programs that find the link at the same moment make the folder once.
TEST_F(TwoHomes, ProgramsFindingTheLinkAtOnceMakeTheFolderOnce) {
  std::filesystem::create_directory_symlink(Theirs(), Ours());
  std::vector<std::thread> programs;
  for (int i = 0; i < 4; ++i) programs.emplace_back([] { plat::ProgramFolder("tessel"); });
  for (std::thread& t : programs) t.join();
  EXPECT_FALSE(std::filesystem::is_symlink(Ours()));
  EXPECT_EQ(ReadText(Ours() + "/Settings.ino"), "their settings");
  EXPECT_TRUE(std::filesystem::is_symlink(Ours() + ".other-home"));
  EXPECT_FALSE(std::filesystem::exists(Ours() + ".other-home.1"));
  EXPECT_EQ(plat::TakeNotices().size(), 1u);
}

TEST(Files, OwnExecutablePathNamesThisProgram) {
  std::string self = plat::OwnExecutablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  EXPECT_NE(self.find("test_platform_system"), std::string::npos);
  EXPECT_TRUE(plat::FileExists(self));
}

}  // namespace
