// A shipped program on the test's own X display (support/x_session.h), as a
// user starts it: SDL on X11 (not the headless drivers of the scripted
// runs), the silent speaker with its calls logged, the build's data and the
// runner's suite home. And the few things a user does to its window, sent
// through Xlib: a tap, the focus, another window over it.
#pragma once

#include <signal.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/process.h"
#include "run_program.h"
#include "support/wait.h"

// Last: the X headers define names (None, Status, Bool, ...) that other
// headers use. Include this header after the others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/x_session.h"
#include "support/x_window.h"

namespace zeph_test {

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program started on a display (with the arguments `args`), its output in
// a file. When it still runs at the end of the object's life it is ended as
// a user's session ends it (SIGTERM, its normal exit with the exit save) and
// waited for.
class DesktopProgram {
 public:
  DesktopProgram(const ProgramRunner& runner, const std::string& display, const std::string& program,
                 const std::string& env = "", const std::string& args = "") {
    const std::string name = program.substr(program.find_last_of('/') + 1);
    log_ = runner.Root() + "/" + name + "-desktop.log";
    audio_ = runner.Root() + "/" + name + "-audio.log";
    const char* asan = std::getenv("ASAN_OPTIONS");
    // SDL's helpers (D-Bus) keep allocations of their own at exit.
    const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
    const std::string cmd = "exec env -u ZEPH_VIDEO -u ZEPH_SCRIPT DISPLAY='" + display +
                            "' SDL_VIDEODRIVER=x11 GDK_BACKEND=x11 NO_AT_BRIDGE=1 ZEPHYRHOLMS_HOME='" +
                            runner.Home() + "' XDG_RUNTIME_DIR='" + runner.Runtime() + "' ZEPH_DATA_DIR='" +
                            DataDir() + "' ZEPH_AUDIO=null ZEPH_AUDIO_LOG='" + audio_ + "' ASAN_OPTIONS='" +
                            asanOptions + "' " + env + " '" + program + "' " + args + " > '" + log_ + "' 2>&1";
    child_ = plat::ChildProcess::Start("/bin/sh", {"-c", cmd});
  }
  ~DesktopProgram() {
    if (!child_ || WaitForEnd(0)) return;
    ::kill(child_->pid(), SIGTERM);
    if (WaitForEnd(30000)) return;
    ADD_FAILURE() << "the program did not end within 30 s of SIGTERM\n" << Output();
    ::kill(child_->pid(), SIGKILL);
    child_->Wait();
  }
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  bool Started() const { return child_ != nullptr; }
  int pid() const { return child_ ? child_->pid() : -1; }
  // What it printed so far (stdout and stderr, its children's too).
  std::string Output() const { return ReadWhole(log_); }
  // The sizes of the music clips the speaker was asked to play, each once:
  // a mini-game's menus have one, its game another.
  std::set<std::string> MusicClips() const {
    std::set<std::string> clips;
    std::istringstream in(ReadWhole(audio_));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(" clip=");
      if (line.find("speaker: playMusic") == 0 && at != std::string::npos)
        clips.insert(line.substr(at + 6, line.find(' ', at + 6) - at - 6));
    }
    return clips;
  }
  // Waits up to `ms` for the program to end: its exit status, or nothing
  // on time-out.
  std::optional<uint32_t> WaitForEnd(uint32_t ms) {
    uint32_t code = 0;
    if (!child_ || !testutil::WaitUntil(ms, [&] { return child_->TryWait(&code); })) return std::nullopt;
    return code;
  }

 private:
  std::unique_ptr<plat::ChildProcess> child_;
  std::string log_, audio_;
};

// A connection of the test's own to the X server. Close it before the
// server goes: Xlib ends a process whose connection is lost. A request
// about a window that went meanwhile (SDL makes its window anew once) is
// no error of the test's: X errors are ignored.
class XClient {
 public:
  explicit XClient(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() { Close(); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool Connected() const { return d_ != nullptr; }
  Display* display() const { return d_; }
  void Close() {
    if (d_) XCloseDisplay(d_);
    d_ = nullptr;
  }

  // The mapped top-level windows and their programs' ids (_NET_WM_PID).
  std::vector<std::pair<Window, unsigned long>> ProgramWindows() {
    std::vector<std::pair<Window, unsigned long>> out;
    Window root = DefaultRootWindow(d_), parent = None, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, root, &root, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d_, kids[i], &a) || a.map_state != IsViewable) continue;
      if (const unsigned long pid = testutil::WindowPid(d_, kids[i])) out.emplace_back(kids[i], pid);
    }
    if (kids) XFree(kids);
    return out;
  }
  // The mapped window of a program, or None.
  Window WindowOf(int pid) {
    for (const auto& [w, owner] : ProgramWindows())
      if (owner == static_cast<unsigned long>(pid)) return w;
    return None;
  }

  // A tap of the left button at (x, y) of the window, as a user's: the
  // pointer moves there, then the button goes down and up.
  void Tap(Window w, int x, int y) {
    if (w == None) return;
    XEvent move{};
    move.xmotion.type = MotionNotify;
    Address(move.xmotion, w, x, y);
    XSendEvent(d_, w, True, PointerMotionMask, &move);
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent b{};
      b.xbutton.type = type;
      Address(b.xbutton, w, x, y);
      b.xbutton.button = Button1;
      b.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
      XSendEvent(d_, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &b);
    }
    XSync(d_, False);
  }
  void Focus(Window w) {
    XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  // A window of one colour over the given one (no window manager moves
  // it), mapped and drawn; None when it cannot be made.
  Window CoverWith(Window w, unsigned long pixel) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return None;
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = pixel;
    Window cover = XCreateWindow(d_, DefaultRootWindow(d_), a.x, a.y, a.width, a.height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(d_, cover);
    XSync(d_, False);
    return cover;
  }
  void Remove(Window w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
  // The share (0..1) of a window's pixels that have the given value; -1
  // when it cannot be read.
  double ShareOf(Window w, unsigned long pixel) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return -1;
    XImage* image = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return -1;
    long same = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) same += XGetPixel(image, x, y) == pixel;
    XDestroyImage(image);
    return static_cast<double>(same) / (static_cast<double>(a.width) * a.height);
  }
  // A colour's pixel value on the default screen.
  unsigned long Pixel(unsigned short red, unsigned short green, unsigned short blue) {
    XColor c{};
    c.red = red;
    c.green = green;
    c.blue = blue;
    XAllocColor(d_, DefaultColormap(d_, DefaultScreen(d_)), &c);
    return c.pixel;
  }

 private:
  template <class E>
  void Address(E& e, Window w, int x, int y) {
    e.display = d_;
    e.window = w;
    e.root = DefaultRootWindow(d_);
    e.x = x;
    e.y = y;
    e.same_screen = True;
    e.time = CurrentTime;
  }

  Display* d_;
};

// A program as a user starts it (with `args`), and the title of the box in
// which it says that its start failed (null: none, as from the island's
// screen-saver run, which starts while nobody watches).
struct FailingStart {
  const char* program;
  const char* args;
  const char* box;
};

// Every game a player starts, then the island as the screen saver.
inline const FailingStart kGameStarts[] = {
    {"zephyrholms", "", "Zephyrholms Error"}, {"tessel", "", "Zephyrholms Error"},
    {"caromix", "", "Vrn Caromix Error"},     {"orbello", "", "Vrn Orbello Error"},
    {"zephyrholms", "-ScreenSaver", nullptr},
};

// A start that fails, as a user meets it: the box titled `boxTitle` (null:
// none is to come) or the program's end, within `ms`. A box waits for the
// player: the program still runs while it is shown, `whileShown` runs, then
// it is closed as a user closes it and the program ends. The exit status;
// nothing (the failure added) when neither came, when a box was to come and
// did not, or when the program still runs `ms` after its box was closed.
inline std::optional<uint32_t> FailedStart(XClient& x, DesktopProgram& program, const char* boxTitle, uint32_t ms,
                                           const std::function<void()>& whileShown = {}) {
  Window box = None;
  std::optional<uint32_t> status;
  if (!testutil::WaitUntil(ms, [&] {
        for (Window w : testutil::ShownClientWindows(x.display()))
          if (boxTitle && testutil::WindowName(x.display(), w) == boxTitle) box = w;
        if (box == None) status = program.WaitForEnd(0);
        return box != None || status.has_value();
      })) {
    ADD_FAILURE() << "neither a box nor an end within " << ms << " ms\n" << program.Output();
    return std::nullopt;
  }
  if (!boxTitle) return status;
  if (box == None) {
    ADD_FAILURE() << "it ended with no box\n" << program.Output();
    return std::nullopt;
  }
  EXPECT_FALSE(program.WaitForEnd(0).has_value()) << "it did not wait for its box\n" << program.Output();
  if (whileShown) whileShown();
  testutil::AskToClose(x.display(), box);
  status = program.WaitForEnd(ms);
  if (!status) ADD_FAILURE() << "still running after its box was closed\n" << program.Output();
  return status;
}

// A test on an X display of its own, with a suite home of its own.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { NewSession(); }
  // A display of its own again (the one before was ended); fails the test
  // with the reason when it does not start.
  void NewSession() {
    x_ = std::make_unique<testutil::XSession>();
    ASSERT_TRUE(x_->ok()) << x_->why();
  }
  // A program under the sanitizers on a busy machine.
  static constexpr uint32_t kStartMs = 60000;

  std::unique_ptr<testutil::XSession> x_;
  ProgramRunner runner_;
};

}  // namespace zeph_test
