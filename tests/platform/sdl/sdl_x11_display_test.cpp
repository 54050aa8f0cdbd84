// The SDL display on a real X server (an Xvfb of the test's own): what it
// loads to present, and what reaches the screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <string>

#include "platform/kit/drivers.h"
#include "platform/system/temp_home.h"
#include "support/x_session.h"

#include <X11/Xutil.h>

namespace plat {
namespace {

// The files of OpenGL and its drivers this process maps (libGL*, libEGL*,
// Mesa's *_dri.so and the LLVM it brings), one a line.
std::string MappedOpenGl() {
  std::string found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash + 1);
    if (file.rfind("libGL", 0) == 0 || file.rfind("libEGL", 0) == 0 || file.rfind("libLLVM", 0) == 0 ||
        file.find("_dri.so") != std::string::npos)
      if (found.find(file) == std::string::npos) found += file + "\n";
  }
  return found;
}

// The colour at the screen's centre, as 0xRRGGBB.
uint32_t CentreColour(::Display* d) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), DisplayWidth(d, 0) / 2, DisplayHeight(d, 0) / 2, 1, 1,
                            AllPlanes, ZPixmap);
  if (!image) return 0xDEADu;
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixel;
}

// The window presents through SDL's software renderer, which draws into the
// window's own memory: opening the display loads no OpenGL (on a machine
// without a GPU, Mesa's would load LLVM and compile shaders, most of a
// second before the first frame), and each flipped frame is on the screen
// in its exact colours.
TEST(SdlDisplayOnX11, PresentsWithoutOpenGlAndTheFrameReachesTheScreen) {
  ASSERT_EQ(MappedOpenGl(), "") << "this test must run before anything in its process loads OpenGL";
  testutil::XSession session;
  ASSERT_TRUE(session.ok()) << session.why();
  testutil::EnvVar display("DISPLAY", session.display().c_str()), driver("SDL_VIDEODRIVER", "x11"),
      wayland("WAYLAND_DISPLAY", nullptr), renderer("SDL_RENDER_DRIVER", nullptr),
      surface("SDL_FRAMEBUFFER_ACCELERATION", nullptr);
  ::Display* x = XOpenDisplay(session.display().c_str());
  ASSERT_NE(x, nullptr);
  {
    DriverOptions o;
    o.video = "sdl";
    DriverSet d = OpenDrivers(o);
    ASSERT_TRUE(d) << d.error;
    ASSERT_EQ(d.window->Create(u"Cls", u"Title", false), Z_OK);
    d.window->Show();
    ASSERT_EQ(d.display->Open(0x8020, 480, 640), Z_OK);
    // The window is centred on the screen, the picture centred in it.
    struct {
      uint16_t rgb565;
      uint32_t shown;
    } const cases[] = {{0xF800, 0xFF0000}, {0x07E0, 0x00FF00}, {0x001F, 0x0000FF}, {0xFFFF, 0xFFFFFF},
                       {0x0000, 0x000000}};
    for (const auto& c : cases) {
      d.display->BackBuffer()->Fill(c.rgb565);
      ASSERT_EQ(d.display->Flip(), Z_OK);
      EXPECT_EQ(CentreColour(x), c.shown) << std::hex << c.rgb565;
    }
    EXPECT_EQ(MappedOpenGl(), "");
  }
  XCloseDisplay(x);
}

}  // namespace
}  // namespace plat

extern "C" const char* __lsan_default_suppressions() {
  // SDL's X11 video opens D-Bus (for the screen saver and input methods);
  // SDL 2.26 never shuts D-Bus down, so its allocations live as long as the
  // process.
  return "leak:libdbus-1.so\n";
}
