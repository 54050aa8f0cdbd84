#include "platform/system/files.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/fifo.h"
#include "platform/system/locks.h"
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

// What a folder copied in is made of: its regular files and folders, down
// to the depth asked (a FIFO never waited on, the files left out as asked,
// a mark of a folder being made never copied), in a folder of a new folder
// made as every other folder is and marked from the moment it has its
// name; a stop or a file that cannot be written ends it part way, and the
// swap puts the copy in the link's place and the link in the marked
// folder, from where it is kept aside; the marked folder then goes and
// leaves nothing.
TEST(Files, CopyingAFolderIn) {
  namespace fs = std::filesystem;
  testutil::TempHome root;
  const std::string from = root.path() + "/from", mark = std::string("/") + plat::kFolderMarkName;
  fs::create_directories(from + "/one/two/three");
  WriteFile(from + "/Settings.ino", "settings");
  WriteFile(from + "/left-out", "not copied");
  WriteFile(from + "/one/picture", "picture");
  WriteFile(from + "/one/two/three/deep", "too deep");
  WriteFile(from + mark, "a mark the copy must not carry");
  WriteFile(from + "/one" + mark, "nor this one");
  testutil::MakeFifo(from + "/fifo");
  fs::create_directory_symlink(from, from + "/one/loop");

  std::string error;
  const std::string made = plat::MakeMarkedFolder(root.path() + "/to.copy-", error);
  ASSERT_FALSE(made.empty()) << error;
  EXPECT_EQ(made.rfind(root.path() + "/to.copy-", 0), 0u);
  EXPECT_EQ(made.size(), root.path().size() + 15);
  ASSERT_TRUE(plat::CreateDirectories(root.path() + "/plain"));
  EXPECT_EQ(fs::status(made).permissions(), fs::status(root.path() + "/plain").permissions());
  EXPECT_EQ(testutil::FolderEntries(made), std::vector<std::string>{plat::kFolderMarkName});
  EXPECT_TRUE(plat::IsMarkedFolder(made, root.path() + "/to.copy-"));
  const std::string theMark = ReadText(made + mark);

  plat::TreeCopy how;
  how.depth = 2;
  how.leaveOut = [](const std::string& name) { return name == "left-out"; };
  const std::string copy = made + "/to";
  ASSERT_TRUE(plat::CreateDirectories(copy));
  plat::TreeCopyResult copied = plat::TreeCopyResult::kFailed;
  ASSERT_TRUE(testutil::ReturnsWithoutAWriter(from + "/fifo", [&] { copied = plat::CopyTree(from, copy, how, error); }))
      << "the copy waited on a FIFO";
  EXPECT_EQ(copied, plat::TreeCopyResult::kCopied) << error;
  // Two folders down: the loop's third turn and "three" are not made.
  const std::map<std::string, std::string> expected{
      {"/Settings.ino", "settings"}, {"/one", "(folder)"},      {"/one/picture", "picture"},
      {"/one/two", "(folder)"},      {"/one/loop", "(folder)"}, {"/one/loop/Settings.ino", "settings"},
  };
  EXPECT_EQ(Tree(copy), expected);
  EXPECT_EQ(ReadText(made + mark), theMark);
  EXPECT_TRUE(plat::IsMarkedFolder(made, root.path() + "/to.copy-"));
  EXPECT_EQ(fs::status(copy + "/one").permissions(), fs::status(root.path() + "/plain").permissions());

  // Stopped before its first file, or failing on a file it cannot write
  // (a name too long for the temporary file written beside it).
  const std::string stopped = plat::MakeUniqueFolder(root.path() + "/to.copy-", error);
  how.stop = [] { return true; };
  EXPECT_EQ(plat::CopyTree(from, stopped, how, error), plat::TreeCopyResult::kStopped);
  for (const auto& [path, bytes] : Tree(stopped)) EXPECT_EQ(bytes, "(folder)") << path;
  how.stop = nullptr;
  WriteFile(from + "/" + std::string(250, 'x'), "long");
  error.clear();
  const std::string failed = plat::MakeUniqueFolder(root.path() + "/to.copy-", error);
  EXPECT_EQ(plat::CopyTree(from, failed, how, error), plat::TreeCopyResult::kFailed);
  EXPECT_NE(error.find(std::string(250, 'x')), std::string::npos) << error;

  // Swapped in: the link keeps its place as `aside`; what it leads to is
  // as it was. The marked folder, emptied by the swap, goes whole.
  const std::string folder = root.path() + "/to", link = root.path() + "/to.other-home";
  fs::create_directory_symlink(from, folder);
  std::string aside = link;
  ASSERT_TRUE(plat::SwapInFolder(copy, folder, aside));
  EXPECT_EQ(aside, link);
  EXPECT_EQ(Tree(folder), expected);
  EXPECT_EQ(fs::read_symlink(link), from);
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
  EXPECT_TRUE(plat::IsLink(link));
  EXPECT_FALSE(plat::IsLink(folder));
  EXPECT_TRUE(plat::RemoveMarkedFolder(made, root.path() + "/to.copy-"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  EXPECT_FALSE(plat::HasMarkedFoldersLeft(root.path() + "/to.copy-"));
  for (const std::string& name : testutil::FolderEntries(root.path()))
    EXPECT_EQ(name.find(".to.copy-"), std::string::npos) << name;

  // Removing the link removes the link, never what it leads to.
  EXPECT_TRUE(plat::RemoveTree(link));
  EXPECT_TRUE(fs::exists(from + "/Settings.ino"));
  EXPECT_TRUE(plat::RemoveTree(stopped));
  EXPECT_FALSE(fs::exists(stopped));
}

// A folder is marked only by the mark MakeMarkedFolder made in it: nothing
// the player can put under such a name (a folder without the mark, or with
// a file of the mark's name that is not it, a link to a marked folder)
// passes for one, and a mark that is a FIFO is not waited on.
TEST(Files, OnlyTheMarkMadeInAFolderMarksIt) {
  namespace fs = std::filesystem;
  testutil::TempHome root;
  const std::string prefix = root.path() + "/to.copy-";
  std::string error;
  const std::string made = plat::MakeMarkedFolder(prefix, error);
  ASSERT_FALSE(made.empty()) << error;
  const std::string mark = std::string("/") + plat::kFolderMarkName, text = ReadText(made + mark);
  ASSERT_FALSE(text.empty());
  const struct {
    const char* name;
    std::function<void(const std::string& path)> fill;  // after the folder is made
  } forged[] = {
      {"to.copy-backup", [](const std::string&) {}},
      {"to.copy-2024ab", [&](const std::string& p) { WriteFile(p + mark, "x" + text.substr(1)); }},
      {"to.copy-Longer", [&](const std::string& p) { WriteFile(p + mark, text + "x"); }},
      {"to.copy-LinkMk", [&](const std::string& p) { fs::create_symlink(made + mark, p + mark); }},
      {"to.copy-Folder", [&](const std::string& p) { fs::create_directory(p + mark); }},
      {"to.copy-Fifo12", [&](const std::string& p) { testutil::MakeFifo(p + mark); }},
  };
  for (const auto& f : forged) {
    const std::string path = root.path() + "/" + f.name;
    fs::create_directory(path);
    f.fill(path);
    bool marked = true;
    ASSERT_TRUE(testutil::ReturnsWithoutAWriter(path + mark, [&] { marked = plat::IsMarkedFolder(path, prefix); }))
        << f.name << ": waited on a FIFO";
    EXPECT_FALSE(marked) << f.name;
  }
  fs::create_directory_symlink(made, root.path() + "/to.copy-LinkTo");
  EXPECT_FALSE(plat::IsMarkedFolder(root.path() + "/to.copy-LinkTo", prefix));
  EXPECT_TRUE(plat::IsMarkedFolder(made, prefix));
}

// What a program killed while it made or removed a marked folder left goes
// (the marked folder, and at its staged name the folder marked, bare, or
// holding only a mark cut short), and nothing else named alike: not a
// folder without the mark at the folder's name, even an empty one, nor at
// a staged name a folder holding anything more, another text, a link, a
// file or a folder of another user's. A marked folder the caller keeps
// (`before`) stays until it is asked again.
TEST(Files, OnlyWhatAFolderMadeOrRemovedPartWayLeftGoes) {
  namespace fs = std::filesystem;
  testutil::TempHome root;
  const std::string prefix = root.path() + "/to.copy-", at = root.path() + "/";
  std::string error;
  const std::string made = plat::MakeMarkedFolder(prefix, error);
  ASSERT_FALSE(made.empty()) << error;
  const std::string mark = std::string("/") + plat::kFolderMarkName, text = ReadText(made + mark);
  WriteFile(made + "/Settings.ino", "copied");
  auto folder = [&](const std::string& name, const std::string& markText, bool withFile) {
    fs::create_directory(at + name);
    if (markText != "-") WriteFile(at + name + mark, markText);
    if (withFile) WriteFile(at + name + "/Settings.ino", "mine");
  };
  const std::vector<std::string> suites = {".to.copy-Bare01.staged", ".to.copy-Empty1.staged",
                                           ".to.copy-Short1.staged", ".to.copy-Whole1.staged"};
  folder(suites[0], "-", false);
  folder(suites[1], "", false);
  folder(suites[2], text.substr(0, 10), false);
  folder(suites[3], text, true);
  folder("to.copy-backup", "-", true);
  folder("to.copy-Empty9", "-", false);  // at the folder's name: only the mark proves it
  folder(".to.copy-Mine01.staged", "-", true);
  folder(".to.copy-Short2.staged", text.substr(0, 10), true);
  folder(".to.copy-Other1.staged", "x" + text.substr(1), false);
  folder(".to.copy-Short.staged", "-", false);
  fs::create_directory(root.path() + "/empty");
  fs::create_directory_symlink(root.path() + "/empty", at + ".to.copy-Link01.staged");
  WriteFile(at + ".to.copy-File01.staged", "mine");
  if (::geteuid() == 0) {  // only root can give a folder to another user
    folder(".to.copy-Owner1.staged", "-", false);
    ASSERT_EQ(::chown((at + ".to.copy-Owner1.staged").c_str(), 65534, 65534), 0);
  }
  std::map<std::string, std::string> players = Tree(root.path());
  std::vector<std::string> gone = suites;
  gone.push_back(made.substr(at.size()));
  for (const std::string& name : gone)
    for (auto it = players.begin(); it != players.end();)
      it = it->first.rfind("/" + name, 0) == 0 ? players.erase(it) : std::next(it);

  EXPECT_TRUE(plat::HasMarkedFoldersLeft(prefix));
  EXPECT_EQ(plat::RemoveMarkedFoldersLeft(prefix, [](const std::string&) { return false; }), 4);
  EXPECT_TRUE(plat::IsMarkedFolder(made, prefix));
  EXPECT_TRUE(plat::HasMarkedFoldersLeft(prefix));
  EXPECT_EQ(plat::RemoveMarkedFoldersLeft(prefix), 1);
  EXPECT_FALSE(plat::HasMarkedFoldersLeft(prefix));
  EXPECT_EQ(Tree(root.path()), players);
}

// Where the file system refuses rename flags (NFS, CIFS and many FUSE file
// systems answer EINVAL; support/refuse_calls stands in for one), a marked
// folder is still made under its staged name and named marked, a folder is
// swapped in with two moves, and the link it replaces is still never moved
// over what is at its new name.
TEST(Files, SwappingAFolderInWhereRenameFlagsAreRefused) {
  namespace fs = std::filesystem;
  EnvVar refuse("ZEPH_REFUSE_CALLS", "rename-flags");
  testutil::TempHome root;
  const std::string from = root.path() + "/from", folder = root.path() + "/to";
  fs::create_directories(from);
  WriteFile(from + "/Settings.ino", "theirs");
  fs::create_directory_symlink(from, folder);
  std::string error;
  const std::string made = plat::MakeMarkedFolder(folder + ".copy-", error);
  ASSERT_FALSE(made.empty()) << error;
  EXPECT_TRUE(plat::IsMarkedFolder(made, folder + ".copy-"));
  const std::string copy = made + "/to";
  ASSERT_TRUE(plat::CreateDirectories(copy));
  WriteFile(copy + "/Settings.ino", "copied");

  std::string aside = folder + ".other-home";
  WriteFile(aside, "the player's");
  errno = 0;
  EXPECT_FALSE(plat::SwapInFolder(copy, folder, aside));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(fs::read_symlink(folder), from);
  EXPECT_EQ(Tree(copy), (std::map<std::string, std::string>{{"/Settings.ino", "copied"}}));
  EXPECT_EQ(ReadText(aside), "the player's");

  aside = folder + ".other-home.1";
  ASSERT_TRUE(plat::SwapInFolder(copy, folder, aside));
  EXPECT_EQ(aside, folder + ".other-home.1");
  EXPECT_EQ(Tree(folder), (std::map<std::string, std::string>{{"/Settings.ino", "copied"}}));
  EXPECT_EQ(fs::read_symlink(aside), from);
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
  EXPECT_TRUE(plat::RemoveMarkedFolder(made, folder + ".copy-"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  EXPECT_EQ(Tree(from), (std::map<std::string, std::string>{{"/Settings.ino", "theirs"}}));
}

// One file is one device and one inode: an inode of the same number on
// another file system (another mount, a bind mount of a copy) is another
// file.
TEST(Files, SameFileTakesTheDeviceAndTheInodeTogether) {
  struct Case {
    const char* what;
    dev_t dev;
    ino_t ino;
    bool same;
  };
  struct stat one {};
  one.st_dev = 2049;
  one.st_ino = 77;
  for (const Case& c : {Case{"the same device and inode", 2049, 77, true},
                        Case{"the same inode on another device", 2050, 77, false},
                        Case{"another inode on the same device", 2049, 78, false}}) {
    SCOPED_TRACE(c.what);
    struct stat other {};
    other.st_dev = c.dev;
    other.st_ino = c.ino;
    EXPECT_EQ(plat::SameFile(one, other), c.same);
    EXPECT_EQ(plat::SameFile(other, one), c.same);
  }
}

TEST(Files, OwnExecutablePathNamesThisProgram) {
  std::string self = plat::OwnExecutablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  EXPECT_NE(self.find("test_platform_system"), std::string::npos);
  EXPECT_TRUE(plat::FileExists(self));
}

}  // namespace
