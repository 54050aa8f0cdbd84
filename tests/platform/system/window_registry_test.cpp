#include "platform/system/window_registry.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/temp_home.h"

namespace {

bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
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

TEST(WindowRegistry, MessagesArriveInOrderAndJunkIsIgnored) {
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  plat::Message m;
  EXPECT_FALSE(w->Receive(m));  // nothing yet, and no blocking

  ASSERT_TRUE(plat::PostToWindow(w->handle(), {plat::kMsgRaiseWindow, 1, 0}));
  ASSERT_TRUE(plat::PostToWindow(w->handle(), {1162, -5, static_cast<intptr_t>(0x7FFFFFFF)}));
  ASSERT_TRUE(WaitReadable(w->fd(), 1000));
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, plat::kMsgRaiseWindow);
  EXPECT_EQ(m.wParam, 1);
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, 1162u);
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
TEST(WindowRegistry, AnotherUsersMessagesNeverArrive) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  const plat::WindowHandle target = w->handle();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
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
  std::string entry = home.path() + "/run/windows/" + std::to_string(child->pid()) + "-1";
  ASSERT_TRUE(plat::FileExists(entry));  // left behind

  EXPECT_FALSE(plat::FindWindow(u"ZephTestWindow", u"dead", nullptr));
  EXPECT_FALSE(plat::FileExists(entry));
  EXPECT_FALSE(plat::FileExists(entry + ".sock"));
}

TEST(WindowRegistry, CorruptEntriesAreSkipped) {
  testutil::TempHome home;
  auto w = plat::WindowRegistration::Register(u"Cls", u"T");
  ASSERT_NE(w, nullptr);
  std::string dir = home.path() + "/run/windows/";
  for (const char* junk : {"", "zephyrholms-window 1\npid x\n", "not an entry",
                           "zephyrholms-window 1\npid 1\nsocket zz\n"}) {
    std::FILE* f = std::fopen((dir + "junk").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(junk, f);
    std::fclose(f);
    auto all = plat::ListWindows();
    ASSERT_EQ(all.size(), 1u) << junk;
    EXPECT_EQ(all[0].title, u"T");
  }
}

TEST(WindowRegistry, LongHomePathsUseAbstractSockets) {
  testutil::TempHome home;
  std::string deep = home.path() + "/" + std::string(120, 'x');
  ::setenv("ZEPHYRHOLMS_HOME", deep.c_str(), 1);
  auto w = plat::WindowRegistration::Register(u"Cls", u"Long");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->handle().socketAddress[0], '@');
  plat::WindowHandle h;
  ASSERT_TRUE(plat::FindWindow(u"Cls", u"Long", &h));
  ASSERT_TRUE(plat::PostToWindow(h, {7, 8, 9}));
  ASSERT_TRUE(WaitReadable(w->fd(), 1000));
  plat::Message m;
  ASSERT_TRUE(w->Receive(m));
  EXPECT_EQ(m.id, 7u);
}

}  // namespace
