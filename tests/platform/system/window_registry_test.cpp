#include "platform/system/window_registry.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/temp_home.h"

namespace {

bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

constexpr uid_t kStranger = 65534;  // another user, for the tests run as root

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// A process id that was just in use and is no longer.
pid_t DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string HexOf(const std::string& s) {
  std::string out;
  char buf[3];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

std::string Hex16(const std::u16string& s) {
  std::string out;
  char buf[5];
  for (char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// A window datagram as any local program can write one.
struct Wire {
  uint32_t magic;
  uint32_t id;
  int64_t wParam;
  int64_t lParam;
};
constexpr uint32_t kWireMagic = 0x314D575Au;

bool SendRaw(const plat::WindowHandle& w, const void* data, size_t size) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::string& a = w.socketAddress;
  if (a.empty() || a.size() >= sizeof sa.sun_path) return false;
  std::memcpy(sa.sun_path, a.data(), a.size());
  if (a[0] == '@') sa.sun_path[0] = '\0';
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t n = ::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&sa),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + a.size()));
  ::close(fd);
  return n == static_cast<ssize_t>(size);
}

TEST(WindowRegistry, FindByClassAndTitle) {
  testutil::TempHome home;
  auto main = plat::WindowRegistration::Register(u"VrnZephyrholms1_WndClass", u"Zephyrholms");
  auto other = plat::WindowRegistration::Register(u"OtherClass", u"Other");
  ASSERT_TRUE(main && other);

  struct Case {
    std::u16string cls, title;
    const plat::WindowRegistration* found;
  } cases[] = {
      {u"VrnZephyrholms1_WndClass", u"Zephyrholms", main.get()},
      {u"VrnZephyrholms1_WndClass", u"", main.get()},
      {u"", u"Other", other.get()},
      {u"", u"", other.get()},  // any window: the newest first
      {u"vrnzephyrholms1_wndclass", u"Zephyrholms", nullptr},  // case matters
      {u"VrnZephyrholms1_WndClass", u"Other", nullptr},
      {u"VrnZephyrholms1", u"", nullptr},  // no prefix matching here
  };
  for (const Case& c : cases) {
    plat::WindowHandle h;
    bool found = plat::FindWindow(c.cls, c.title, &h);
    EXPECT_EQ(found, c.found != nullptr);
    if (found && c.found) {
      EXPECT_EQ(h.entryPath, c.found->handle().entryPath);
      EXPECT_EQ(h.pid, plat::CurrentProcessId());
      EXPECT_EQ(h.programPath, plat::OwnExecutablePath());
    }
  }

  ASSERT_TRUE(main->SetTitle(u"Renamed \u00e9"));
  EXPECT_FALSE(plat::FindWindow(u"", u"Zephyrholms", nullptr));
  plat::WindowHandle h;
  ASSERT_TRUE(plat::FindWindow(u"", u"Renamed \u00e9", &h));
  EXPECT_EQ(h.className, u"VrnZephyrholms1_WndClass");

  std::string entry = main->handle().entryPath;
  main.reset();  // unregisters
  EXPECT_FALSE(plat::FileExists(entry));
  EXPECT_FALSE(plat::FindWindow(u"VrnZephyrholms1_WndClass", u"", nullptr));
}

TEST(WindowRegistry, FindWindowsOfProgram) {
  testutil::TempHome home;
  std::string self = plat::OwnExecutablePath();
  auto a = plat::WindowRegistration::Register(u"VrnGame_Main", u"A");
  auto b = plat::WindowRegistration::Register(u"Dialog", u"B");
  auto c = plat::WindowRegistration::Register(u"VrnGame_Main", u"C", "/opt/other/prog");
  ASSERT_TRUE(a && b && c);

  auto titles = [](const std::vector<plat::WindowHandle>& v) {
    std::u16string s;
    for (const auto& w : v) s += w.title;
    return s;
  };
  std::string upper = self;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(titles(plat::FindWindowsOfProgram(self, u"")), u"BA");
  EXPECT_EQ(titles(plat::FindWindowsOfProgram(upper, u"")), u"BA");  // path ignores case
  EXPECT_EQ(titles(plat::FindWindowsOfProgram(self, u"vrngame")), u"A");  // so does the prefix
  EXPECT_EQ(titles(plat::FindWindowsOfProgram("/opt/other/prog", u"VrnGame_")), u"C");
  EXPECT_TRUE(plat::FindWindowsOfProgram("", u"").empty());
  EXPECT_TRUE(plat::FindWindowsOfProgram(self, u"VrnGame_Main_X").empty());
}

TEST(WindowRegistry, MessagesArriveInOrder) {
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  plat::Message m;
  EXPECT_FALSE(w->Receive(m));  // nothing yet, and no blocking

  ASSERT_TRUE(plat::PostToWindow(w->handle(), {plat::kMsgRaiseWindow, 1, 0}));
  ASSERT_TRUE(plat::PostToWindow(w->handle(),
                                 {plat::kMsgSaverQuit, -5, static_cast<intptr_t>(0x7FFFFFFF)}));
  ASSERT_TRUE(WaitReadable(w->fd(), 1000));
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgRaiseWindow);
  EXPECT_EQ(m.wParam, 1);
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgSaverQuit);
  EXPECT_EQ(m.wParam, -5);
  EXPECT_EQ(m.lParam, 0x7FFFFFFF);
  EXPECT_FALSE(w->Receive(m));

  plat::WindowHandle gone = w->handle();
  w.reset();
  EXPECT_FALSE(plat::PostToWindow(gone, {1, 0, 0}));
  EXPECT_FALSE(plat::PostToWindow(plat::WindowHandle{}, {1, 0, 0}));
}

// Only the user's own programs may post to a window: a process of another
// user gets nothing through, whether the socket's permissions or its
// credentials stop it.
// Its suite carries the CTest label "root": `-LE root` leaves it out of a
// run without root.
TEST(WindowRegistryAsRoot, AnotherUsersMessagesNeverArrive) {
  ASSERT_EQ(::geteuid(), 0u) << "acting as another user needs root; run the tests as root, or leave out "
                                "the label root (ctest -LE root)";
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  const plat::WindowHandle target = w->handle();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(2);
    plat::PostToWindow(target, {0x1E850u, 0, 0});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  plat::Message m;
  EXPECT_FALSE(WaitReadable(w->fd(), 200) && w->Receive(m));
  // The user's own posts still arrive.
  ASSERT_TRUE(plat::PostToWindow(target, {plat::kMsgRaiseWindow, 0, 0}));
  ASSERT_TRUE(WaitReadable(w->fd(), 1000));
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgRaiseWindow);
}

// Child role: finds the window named in ZEPH_TEST_WINDOW_TITLE and posts it
// a raise message. Exit code 0 on success.
TEST(WindowChild, DISABLED_FindAndRaise) {
  const char* title = std::getenv("ZEPH_TEST_WINDOW_TITLE");
  ASSERT_NE(title, nullptr);
  std::u16string t(title, title + std::char_traits<char>::length(title));
  plat::WindowHandle h;
  ASSERT_TRUE(plat::FindWindow(u"ZephTestWindow", t, &h));
  ASSERT_TRUE(plat::PostToWindow(h, {plat::kMsgRaiseWindow, 42, 0}));
}

// Child role: registers a window and ends without unregistering it.
TEST(WindowChild, DISABLED_RegisterAndDie) {
  auto w = plat::WindowRegistration::Register(u"ZephTestWindow", u"dead");
  ASSERT_NE(w, nullptr);
  ::_exit(0);
}

TEST(WindowRegistry, AnotherProcessFindsAndRaisesTheWindow) {
  testutil::TempHome home;
  std::string title = "main-" + std::to_string(plat::CurrentProcessId());
  auto w = plat::WindowRegistration::Register(u"ZephTestWindow",
                                              std::u16string(title.begin(), title.end()));
  ASSERT_NE(w, nullptr);
  ::setenv("ZEPH_TEST_WINDOW_TITLE", title.c_str(), 1);
  auto child = testutil::StartChildRole("WindowChild.DISABLED_FindAndRaise");
  ::unsetenv("ZEPH_TEST_WINDOW_TITLE");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 0u);
  ASSERT_TRUE(WaitReadable(w->fd(), 2000));
  plat::Message m;
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgRaiseWindow);
  EXPECT_EQ(m.wParam, 42);
}

TEST(WindowRegistry, EntriesOfEndedProcessesAreIgnoredAndRemoved) {
  testutil::TempHome home;
  auto child = testutil::StartChildRole("WindowChild.DISABLED_RegisterAndDie");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 0u);
  std::string entry = plat::RuntimeDir() + "/windows/" + std::to_string(child->pid()) + "-1";
  ASSERT_TRUE(plat::FileExists(entry));  // left behind

  EXPECT_FALSE(plat::FindWindow(u"ZephTestWindow", u"dead", nullptr));
  EXPECT_FALSE(plat::FileExists(entry));
  EXPECT_FALSE(plat::FileExists(entry + ".sock"));
}

TEST(WindowRegistry, CorruptEntriesAreSkipped) {
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  const std::string dir = plat::RuntimeDir() + "/windows/";
  const std::string self = std::to_string(plat::CurrentProcessId());
  std::vector<uint8_t> good;
  ASSERT_TRUE(plat::ReadWholeFile(w->handle().entryPath, good, 64 << 20));
  const std::string head = "zephyrholms-window 2\npid " + self + "\n";
  struct Case {
    std::string name, text;
  } cases[] = {
      {self + "-999", ""},
      {self + "-999", "not an entry"},
      {self + "-999", "zephyrholms-window 2\npid x\n"},
      {self + "-999", "zephyrholms-window 1\npid " + self + "\n"},  // an older format
      {self + "-999", head + "class zz\n"},
      {self + "-999", head + "abstract 0123\n"},  // a token too short to be ours
      {"junk", std::string(good.begin(), good.end())},  // not an entry's name
      {"0" + self + "-999", std::string(good.begin(), good.end())},
  };
  for (const Case& c : cases) {
    { std::ofstream(dir + c.name) << c.text; }
    auto all = plat::ListWindows();
    ASSERT_EQ(all.size(), 1u) << c.name << ": " << c.text;
    EXPECT_EQ(all[0].title, u"T");
    ::unlink((dir + c.name).c_str());
  }
}

// A runtime folder whose path is too long for a socket file: the socket gets
// a random name in the abstract namespace, kept in the entry (0600).
TEST(WindowRegistry, LongRuntimePathsUseUnguessableAbstractSockets) {
  testutil::TempHome home;
  std::string deep = home.path() + "/" + std::string(120, 'x');
  ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  testutil::EnvVar run("XDG_RUNTIME_DIR", deep.c_str());
  auto w = plat::WindowRegistration::Register(u"Cls", u"Long");
  auto w2 = plat::WindowRegistration::Register(u"Cls", u"Long2");
  ASSERT_TRUE(w && w2);
  const std::string& address = w->handle().socketAddress;
  ASSERT_EQ(address.rfind("@zephyrholms-", 0), 0u) << address;
  EXPECT_EQ(address.size(), std::strlen("@zephyrholms-") + 32);
  EXPECT_EQ(address.find(std::to_string(plat::CurrentProcessId())), std::string::npos);
  EXPECT_NE(address, w2->handle().socketAddress);
  EXPECT_EQ(ModeOf(w->handle().entryPath), 0600u);

  plat::WindowHandle h;
  ASSERT_TRUE(plat::FindWindow(u"Cls", u"Long", &h));
  EXPECT_EQ(h.socketAddress, address);
  ASSERT_TRUE(plat::PostToWindow(h, {plat::kMsgRaiseWindow, 8, 9}));
  ASSERT_TRUE(WaitReadable(w->fd(), 1000));
  plat::Message m;
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgRaiseWindow);
}

// The runtime folder is the user's own, private, and one per suite home;
// one that is not the user's, or a link, is never used.
TEST(RuntimeDir, PrivateToTheUserAndToTheSuiteHome) {
  testutil::TempHome home;
  const std::string xdg = home.path() + "/xdg-run";
  const std::string ours = xdg + "/zephyrholms";
  const std::string tmp = home.path() + "/tmp";
  const std::string fallback = tmp + "/zephyrholms-" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(tmp.c_str(), 01777), 0);
  testutil::EnvVar tmpdir("TMPDIR", tmp.c_str());

  std::string dir = plat::RuntimeDir();
  EXPECT_EQ(dir.rfind(ours + "/home-", 0), 0u) << dir;
  EXPECT_EQ(ModeOf(ours), 0700u);
  EXPECT_EQ(ModeOf(dir), 0700u);
  {
    testutil::EnvVar other("ZEPHYRHOLMS_HOME", (home.path() + "/other").c_str());
    std::string second = plat::RuntimeDir();
    EXPECT_NE(second, dir);
    EXPECT_EQ(second.rfind(ours + "/home-", 0), 0u) << second;
  }

  // Opened to everyone: narrowed again.
  ASSERT_EQ(::chmod(ours.c_str(), 0777), 0);
  EXPECT_EQ(plat::RuntimeDir(), dir);
  EXPECT_EQ(ModeOf(ours), 0700u);

  // A link in its place, even to a folder of ours: the temporary folder.
  const std::string elsewhere = home.path() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  std::filesystem::remove_all(ours);
  ASSERT_EQ(::symlink(elsewhere.c_str(), ours.c_str()), 0);
  dir = plat::RuntimeDir();
  EXPECT_EQ(dir.rfind(fallback + "/home-", 0), 0u) << dir;
  EXPECT_EQ(ModeOf(fallback), 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  ::unlink(ours.c_str());

  // $XDG_RUNTIME_DIR that others may write: not used.
  ASSERT_EQ(::chmod(xdg.c_str(), 0777), 0);
  EXPECT_EQ(plat::RuntimeDir().rfind(fallback + "/home-", 0), 0u);
  ASSERT_EQ(::chmod(xdg.c_str(), 0700), 0);

  // A file in its place: not used either.
  { std::ofstream(ours) << "x"; }
  EXPECT_EQ(plat::RuntimeDir().rfind(fallback + "/home-", 0), 0u);
  ::unlink(ours.c_str());

  if (::geteuid() != 0) return;  // the rest needs another user's folder
  ASSERT_EQ(::mkdir(ours.c_str(), 0700), 0);
  ASSERT_EQ(::chown(ours.c_str(), kStranger, kStranger), 0);
  EXPECT_EQ(plat::RuntimeDir().rfind(fallback + "/home-", 0), 0u);
}

// Without $XDG_RUNTIME_DIR (su, cron, a bare ssh session) and with the
// temporary folder's name taken by someone else, the programs still meet,
// and their single-instance lock still works: in a folder of the suite home.
TEST(RuntimeDir, WithTheTemporaryNameTakenTheSuiteHomeServes) {
  testutil::TempHome home;
  const std::string tmp = home.path() + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 01777), 0);
  testutil::EnvVar tmpdir("TMPDIR", tmp.c_str());
  testutil::EnvVar noXdg("XDG_RUNTIME_DIR", nullptr);
  const std::string taken = tmp + "/zephyrholms-" + std::to_string(::geteuid());
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(::chown(taken.c_str(), kStranger, kStranger), 0);
  } else {
    std::ofstream(taken) << "x";  // the name taken by a file
  }
  const std::string dir = plat::RuntimeDir();
  EXPECT_EQ(dir.rfind(plat::SuiteHome() + "/.runtime/home-", 0), 0u) << dir;
  EXPECT_EQ(ModeOf(plat::SuiteHome() + "/.runtime"), 0700u);
  plat::SingleInstanceLock first, second;
  EXPECT_EQ(first.Acquire("fallback"), plat::SingleInstanceLock::Result::kAcquired);
  EXPECT_EQ(second.Acquire("fallback"), plat::SingleInstanceLock::Result::kHeldElsewhere);
}

// Child role: another program of the home at its end.
TEST(RuntimeDirChild, DISABLED_End) { plat::RemoveRuntimeDirIfUnused(); }

// What a program puts in the runtime folder (its single-instance lock file,
// a window's entry and socket, the events' folder) is made in the folder
// made anew when another program of the home, ending just as the folder is
// made, finds nothing in it and takes it away; also where locks are as NFS
// makes them. Once nothing in it is used, a program's end removes it.
TEST(RuntimeDir, WhatAProgramPutsInItOutlastsAnotherProgramsEnd) {
  const struct {
    const char* what;
    // Made and kept while it is used; null when it could not be made.
    std::function<std::shared_ptr<void>()> make;
    // Whether what was made is of use.
    std::function<bool()> works;
    // Whether it keeps the folder when it is no longer used.
    bool stays;
  } kinds[] = {
      {"a single-instance lock",
       [] {
         auto lock = std::make_shared<plat::SingleInstanceLock>();
         return lock->Acquire("held") == plat::SingleInstanceLock::Result::kAcquired ? lock : nullptr;
       },
       [] {
         plat::SingleInstanceLock second;
         return second.Acquire("held") == plat::SingleInstanceLock::Result::kHeldElsewhere &&
                plat::FileExists(plat::SingleInstanceLock::PathFor("held"));
       },
       false},
      {"a window", [] { return std::shared_ptr<void>(plat::WindowRegistration::Register(u"ZephHeld", u"T")); },
       [] { return plat::FindWindow(u"ZephHeld", u"T", nullptr); }, false},
      {"an event",
       [] {
         std::shared_ptr<plat::NamedEvent> event = plat::NamedEvent::Open("zeph-held");
         return event && event->Set() ? event : nullptr;
       },
       [] {
         const std::unique_ptr<plat::NamedEvent> event = plat::NamedEvent::Open("zeph-held");
         return event && event->IsSet();
       },
       true},
  };
  for (const char* locks : {"", "nfs-flock"}) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(kind.what) + (*locks ? ", locks as NFS makes them" : ""));
      testutil::TempHome home;
      testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", *locks ? locks : nullptr);
      std::string dir;
      int madeFolders = 0;
      plat::SetRuntimeDirMadeHookForTests([&](const std::string& at) {
        if (madeFolders++ > 0) return;
        dir = at;
        auto other = testutil::StartChildRole("RuntimeDirChild.DISABLED_End");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->Wait(), 0u);
        EXPECT_FALSE(plat::IsDirectory(dir)) << "the other program's end left the folder";
      });
      std::shared_ptr<void> made = kind.make();
      plat::SetRuntimeDirMadeHookForTests({});
      EXPECT_EQ(madeFolders, 2) << "not made again once";
      if (!made) {
        ADD_FAILURE() << "not made";
        continue;
      }
      EXPECT_TRUE(kind.works());
      EXPECT_EQ(plat::RuntimeDir(), dir);
      made.reset();
      plat::RemoveRuntimeDirIfUnused();
      EXPECT_EQ(plat::IsDirectory(dir), kind.stays);
    }
  }
}

// A window takes exactly one message of ours per datagram, and of those only
// the ids programs send each other: everything else is dropped unseen, and
// the next good message still arrives.
TEST(WindowRegistry, OnlyWholeMessagesOfTheCrossProcessListArrive) {
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  const Wire good{kWireMagic, plat::kMsgRaiseWindow, 1, 2};
  auto bytes = [](const Wire& p, size_t size) {
    std::vector<char> v(size, 'z');
    std::memcpy(v.data(), &p, std::min(size, sizeof p));
    return v;
  };
  std::vector<char> twice = bytes(good, 2 * sizeof good);
  std::memcpy(twice.data() + sizeof good, &good, sizeof good);
  struct Case {
    const char* what;
    std::vector<char> datagram;
  } cases[] = {
      {"empty", {}},
      {"header only", bytes(good, 8)},
      {"truncated", bytes(good, sizeof good - 1)},
      {"one byte more", bytes(good, sizeof good + 1)},
      {"two messages", twice},
      {"far too long", bytes(good, 4096)},
      {"wrong magic", bytes(Wire{0x12345678u, plat::kMsgRaiseWindow, 1, 2}, sizeof good)},
  };
  const uint32_t foreignIds[] = {
      plat::kMsgPackReadFailed, plat::kMsgQuit,      plat::kMsgSysCommand, plat::kMsgDestroy,
      plat::kMsgCreate,         plat::kMsgActivate,  plat::kMsgKeyDown,    plat::kMsgKeyUp,
      plat::kMsgChar,           plat::kMsgPenDown,   plat::kMsgPenMove,    plat::kMsgPenUp,
      plat::kMsgWheel,          plat::kMsgSuspendApp, plat::kMsgShellNotice, 0u, 0xFFFFFFFFu};

  intptr_t marker = 100;
  auto expectOnlyMarker = [&](const std::string& what) {
    ASSERT_TRUE(plat::PostToWindow(w->handle(), {plat::kMsgSaverQuit, marker, 0}));
    ASSERT_TRUE(WaitReadable(w->fd(), 1000));
    plat::Message m;
    ASSERT_TRUE(w->Receive(m)) << what;
    EXPECT_EQ(m.id, plat::kMsgSaverQuit) << what;
    EXPECT_EQ(m.wParam, marker) << what;
    EXPECT_FALSE(w->Receive(m)) << what;
    ++marker;
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SendRaw(w->handle(), c.datagram.data(), c.datagram.size())) << c.what;
    expectOnlyMarker(c.what);
  }
  for (uint32_t id : foreignIds) {
    ASSERT_TRUE(plat::PostToWindow(w->handle(), {id, 0x4141414141, 0x4242}));
    expectOnlyMarker("id " + std::to_string(id));
  }
  for (uint32_t id : plat::kCrossProcessMessages) {
    ASSERT_TRUE(plat::PostToWindow(w->handle(), {id, 5, 6}));
    ASSERT_TRUE(WaitReadable(w->fd(), 1000));
    plat::Message m;
    ASSERT_TRUE(w->Receive(m));
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.wParam, 5);
    EXPECT_EQ(m.lParam, 6);
  }
}

// Entries that are not the user's own regular files are never trusted and
// never a reason to delete anything, even when they were planted while the
// folder was open to others; an entry of a dead process takes only itself
// and its own socket along, whatever it names.
TEST(WindowRegistry, PlantedEntriesAreNeitherTrustedNorCleanedUp) {
  testutil::TempHome home;
  const std::string dir = plat::RuntimeDir() + "/windows";
  ASSERT_TRUE(plat::MakePrivateDir(dir));
  const std::string victim = home.path() + "/victim";
  { std::ofstream(victim) << "keep me"; }
  const std::string self = std::to_string(plat::CurrentProcessId());
  const std::string dead = std::to_string(DeadPid());
  auto entry = [&](const std::string& pid, const std::string& extra) {
    return "zephyrholms-window 2\npid " + pid + "\nstart " +
           std::to_string(plat::ProcessStartTime(static_cast<uint32_t>(std::stoul(pid)))) +
           "\nregistered 1\nclass " + Hex16(u"Cls") + "\ntitle " + Hex16(u"T") + "\n" + extra;
  };
  auto plant = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
  };
  // An entry with a dead process that names another file, in the format of
  // old and with a socket file beside it that is no socket.
  const std::string hexVictim = HexOf(victim);
  plant(dead + "-1", entry(dead, "socket " + hexVictim + "\npath " + hexVictim + "\n"));
  plant(dead + "-1.sock", "not a socket");
  // A link named as an entry, to a file of ours.
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/" + dead + "-2").c_str()), 0);
  // An entry whose name and content disagree on the process.
  plant(dead + "-3", entry(self, ""));

  EXPECT_FALSE(plat::FindWindow(u"Cls", u"T", nullptr));
  EXPECT_TRUE(plat::FileExists(victim));
  EXPECT_FALSE(plat::FileExists(dir + "/" + dead + "-1"));  // ours and dead: removed
  EXPECT_TRUE(plat::FileExists(dir + "/" + dead + "-1.sock"));
  struct stat st;
  EXPECT_EQ(::lstat((dir + "/" + dead + "-2").c_str(), &st), 0);  // not ours to judge
  EXPECT_TRUE(plat::FileExists(dir + "/" + dead + "-3"));

  if (::geteuid() != 0) return;  // the rest needs another user
  // The folders open to everyone, and another user plants a live-looking
  // window (this very process, so that it passes every other check) and a
  // dead one naming the victim.
  std::vector<std::string> chain;
  for (std::string d = dir; d.size() >= home.path().size(); d = d.substr(0, d.rfind('/')))
    chain.push_back(d);
  for (const std::string& d : chain) ASSERT_EQ(::chmod(d.c_str(), d == dir ? 0777 : 0755), 0) << d;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) ::_exit(2);
    plant(self + "-7", entry(self, ""));
    plant(dead + "-8", entry(dead, "socket " + hexVictim + "\n"));
    ::_exit(plat::FileExists(dir + "/" + self + "-7") ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_TRUE(plat::ListWindows().empty());
  EXPECT_FALSE(plat::FindWindow(u"Cls", u"T", nullptr));
  EXPECT_EQ(ModeOf(dir), 0700u);  // closed again
  EXPECT_EQ(ModeOf(plat::RuntimeDir()), 0700u);
  EXPECT_TRUE(plat::FileExists(dir + "/" + self + "-7"));
  EXPECT_TRUE(plat::FileExists(dir + "/" + dead + "-8"));
  EXPECT_TRUE(plat::FileExists(victim));
  // Our own window is found as ever.
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  plat::WindowHandle h;
  ASSERT_TRUE(plat::FindWindow(u"Cls", u"T", &h));
  EXPECT_EQ(h.entryPath, w->handle().entryPath);
}

}  // namespace
