// The null drivers driven by scripts: the messages a program receives, frame
// dumps, idle frames and the end of a scripted run.
#include "platform/null/null_drivers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/image_io.h"
#include "platform/null/frame_dump.h"
#include "platform/null/null_display.h"
#include "platform/null/null_window.h"
#include "platform/null/script_player.h"
#include "platform/system/messages.h"
#include "platform/system/time.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Makes a fresh directory from a mkdtemp template. If mkdtemp fails, path stays empty and the
// destructor removes nothing.
struct TempDir {
  TempDir() {
    std::string base = (fs::temp_directory_path() / "zeph-null-XXXXXX").string();
    // mkdtemp rewrites the template in place, so it needs a writable, nul-terminated buffer rather
    // than the string's const data.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (char* made = ::mkdtemp(buf.data())) path = made;
  }
  ~TempDir() {
    // The error_code overload keeps a failed cleanup from throwing out of a destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string path;
};

struct Received {
  // The display's frame count at the moment the message was polled.
  uint32_t frame;
  Message m;
};

// A running set of null drivers with a script, window created and display
// open, as the application base has them.
class Scripted {
 public:
  explicit Scripted(const std::string& script, bool doubleTaps = false, uint32_t mode = 1,
                    const std::string& dumpDir = "") {
    DriverOptions o;
    o.scriptLog = false;
    o.dumpDir = dumpDir;
    // If the drivers fail to open, the failure is recorded and the constructor returns before
    // touching the window or display, which are unset.
    d = OpenNullDriversWithScript(script, o, "test");
    EXPECT_TRUE(d) << d.error;
    if (!d) return;
    EXPECT_EQ(d.window->Create(u"Cls", u"Title", doubleTaps), Z_OK);
    // The mode is set before Open, so the buffer opens already turned for that orientation.
    EXPECT_EQ(d.display->SetMode(mode), Z_OK);
    EXPECT_EQ(d.display->Open(0x8020, 480, 640, 0, 0, 0), Z_OK);
  }

  // Takes the messages that are there, then flips; `frames` times. Stops
  // after a quit.
  std::vector<Received> Run(int frames) {
    std::vector<Received> got;
    for (int f = 0; f < frames; ++f) {
      Message m;
      bool quit = false;
      while (d.window->PollMessage(m)) {
        // FrameCount is read before this loop's Flip, so messages taken before the first flip are
        // stamped frame 0.
        got.push_back({d.display->FrameCount(), m});
        quit = quit || m.id == kMsgQuit;
      }
      // After a quit, Run stops without flipping again.
      if (quit) break;
      d.display->Flip();
    }
    return got;
  }

  DriverSet d;
};

Message Msg(uint32_t id, intptr_t w, intptr_t l) { return Message{id, w, l}; }

void ExpectMessages(const std::vector<Received>& got, const std::vector<Received>& want) {
  // On a size mismatch the helper returns before indexing, so no element is read out of range.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].frame, want[i].frame) << "message " << i;
    EXPECT_EQ(got[i].m.id, want[i].m.id) << "message " << i;
    EXPECT_EQ(got[i].m.wParam, want[i].m.wParam) << "message " << i;
    EXPECT_EQ(got[i].m.lParam, want[i].m.lParam) << "message " << i;
  }
}

// The message a scripted close delivers, as the close tests below expect.
const Message kClose{kMsgSysCommand, 0xF060, 0};

TEST(NullDrivers, PenInputWithTheDevicePacking) {
  Scripted s("tap 10 20\nwait 1\ndown -5 -6\nmove 7 8\nwait 1\nup 7 8\ndrag 1 2 3 4 2\nquit");
  const auto got = s.Run(10);
  // Points pack y into the high 16 bits and x into the low 16 bits: tap 10 20 gives 0x0014000A,
  // and (-5, -6) gives 0xFFFAFFFB. Each wait ends a frame. The drag spreads its 2 steps over the
  // following frames and lifts the pen in the frame of the last move.
  ExpectMessages(got, {
      {0, Msg(kMsgPenDown, 1, 0x0014000A)},
      {0, Msg(kMsgPenUp, 0, 0x0014000A)},
      {1, Msg(kMsgPenDown, 1, 0xFFFAFFFB)},
      {1, Msg(kMsgPenMove, 1, 0x00080007)},
      {2, Msg(kMsgPenUp, 0, 0x00080007)},
      {2, Msg(kMsgPenDown, 1, 0x00020001)},
      {3, Msg(kMsgPenMove, 1, 0x00030002)},
      {4, Msg(kMsgPenMove, 1, 0x00040003)},
      {4, Msg(kMsgPenUp, 0, 0x00040003)},
      {4, Msg(kMsgQuit, 0, 0)},
  });
  // PointX and PointY sign-extend the halves back to -5 and -6.
  EXPECT_EQ(PointX(got[2].m.lParam), -5);
  EXPECT_EQ(PointY(got[2].m.lParam), -6);
}

TEST(NullDrivers, DoubleTapDependsOnTheWindowClass) {
  // When the window is created with double taps on, the second press of a dtap arrives as
  // kMsgPenDoubleClick. Without them it is a plain pen-down.
  const std::vector<Received> with = Scripted("dtap 3 4\nquit", true).Run(3);
  ExpectMessages(with, {{0, Msg(kMsgPenDown, 1, 0x00040003)},
                        {0, Msg(kMsgPenUp, 0, 0x00040003)},
                        {0, Msg(kMsgPenDoubleClick, 1, 0x00040003)},
                        {0, Msg(kMsgPenUp, 0, 0x00040003)},
                        {0, Msg(kMsgQuit, 0, 0)}});
  const std::vector<Received> without = Scripted("dtap 3 4\nquit", false).Run(3);
  ExpectMessages(without, {{0, Msg(kMsgPenDown, 1, 0x00040003)},
                           {0, Msg(kMsgPenUp, 0, 0x00040003)},
                           {0, Msg(kMsgPenDown, 1, 0x00040003)},
                           {0, Msg(kMsgPenUp, 0, 0x00040003)},
                           {0, Msg(kMsgQuit, 0, 0)}});
}

TEST(NullDrivers, KeysCharactersAndTheTranslatedOnes) {
  Scripted s("key start\nkeyrepeat up\nkeyup up\nkey back\nkey 0x84\ntext \"h\\u00e9\"\nquit");
  // A first press carries lParam 1 and a repeat carries 0x40000001. Each key-up carries
  // 0xC0000001. Start and back also produce the characters 13 and 8, and 0x84 produces none. The
  // text command produces only character messages, with é as 0xE9.
  ExpectMessages(s.Run(3), {
      {0, Msg(kMsgKeyDown, 0x0D, 0x00000001)},
      {0, Msg(kMsgChar, 13, 1)},
      {0, Msg(kMsgKeyUp, 0x0D, 0xC0000001)},
      {0, Msg(kMsgKeyDown, 0x26, 0x40000001)},
      {0, Msg(kMsgKeyUp, 0x26, 0xC0000001)},
      {0, Msg(kMsgKeyDown, 8, 1)},
      {0, Msg(kMsgChar, 8, 1)},
      {0, Msg(kMsgKeyUp, 8, 0xC0000001)},
      {0, Msg(kMsgKeyDown, 0x84, 1)},
      {0, Msg(kMsgKeyUp, 0x84, 0xC0000001)},
      {0, Msg(kMsgChar, 'h', 1)},
      {0, Msg(kMsgChar, 0xE9, 1)},
      {0, Msg(kMsgQuit, 0, 0)},
  });
}

TEST(NullDrivers, DesktopInputComesBesideTheDeviceMessages) {
  // A hover also says where the pointer stands; a desktop key types what it
  // types after its own message; a button has only its own.
  Scripted s("hover 30 -4\ndeskkey Q\ndeskkey shift\nbutton right\nquit");
  // A hover is a pen move with wParam 0 (pen up) at (30, -4), which packs to 0xFFFC001E, followed
  // by a desktop pointer message with the same point.
  ExpectMessages(s.Run(3), {
      {0, Msg(kMsgPenMove, 0, 0xFFFC001E)},
      {0, Msg(kMsgDesktopInput, kDesktopPointer, 0xFFFC001E)},
      {0, Msg(kMsgDesktopInput, kDesktopKey, 0)},
      {0, Msg(kMsgChar, 'q', 1)},
      {0, Msg(kMsgDesktopInput, kDesktopKey, 0)},
      {0, Msg(kMsgDesktopInput, kDesktopButton, 0)},
      {0, Msg(kMsgQuit, 0, 0)},
  });
}

TEST(NullDrivers, WheelActivationRawMessagesAndClose) {
  Scripted s("tap 5 6\nwheel -2\nwheel 1 9 9\ndeactivate\nwait 1\nactivate\nmessage 1162 0 0\n"
             "message 0x1E850 7\nclose");
  const auto got = s.Run(3);
  // A wheel without a point uses the last pen point (5, 6). A raw "message" line sends a message
  // by its number with the given parameters. A close ends this run without a quit within 3 frames.
  ExpectMessages(got, {
      {0, Msg(kMsgPenDown, 1, 0x00060005)},
      {0, Msg(kMsgPenUp, 0, 0x00060005)},
      {0, Msg(kMsgWheel, static_cast<intptr_t>(0xFF100000u), 0x00060005)},
      {0, Msg(kMsgWheel, static_cast<intptr_t>(0x00780000u), 0x00090009)},
      {0, Msg(kMsgActivate, 0, 0)},
      {1, Msg(kMsgActivate, 1, 0)},
      {1, Msg(kMsgPackReadFailed, 0, 0)},
      {1, Msg(kMsgSaverQuit, 7, 0)},
      {1, kClose},
  });
  // The wheel delta sits in the high half of wParam: -2 notches read back as -240.
  EXPECT_EQ(WheelDeltaOf(got[2].m.wParam), -240);
  EXPECT_TRUE(s.d.window->IsActive());
}

TEST(NullDrivers, ScriptWithoutAnEndGetsACloseThenAQuit) {
  Scripted s("tap 1 1\nwait 2");
  const auto got = s.Run(1000);
  // With no quit in the script, the close arrives at frame 3, after the script's last wait. The
  // quit follows kEndGraceFrames frames later. Run's limit of 1000 only bounds the loop.
  ExpectMessages(got, {{0, Msg(kMsgPenDown, 1, 0x00010001)},
                       {0, Msg(kMsgPenUp, 0, 0x00010001)},
                       {3, kClose},
                       {3 + kEndGraceFrames, Msg(kMsgQuit, 0, 0)}});
}

TEST(NullDrivers, PenPointsFollowTheOrientation) {
  // The script speaks back-buffer points; the window delivers screen
  // points, which the display maps back.
  Scripted s("tap 0 0\ntap 639 10\nquit", false, kOrientClockwise);
  ASSERT_EQ(s.d.display->BackBuffer()->Width(), 640);
  const auto got = s.Run(2);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].m.lParam, PackPoint(479, 0));
  EXPECT_EQ(got[2].m.lParam, PackPoint(469, 639));
  int x = PointX(got[2].m.lParam), y = PointY(got[2].m.lParam);
  s.d.display->MapStylus(x, y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 10);
}

TEST(NullDrivers, IdleWaitsAreFramesOfVirtualTime) {
  Scripted s("wait 5\nkey a\nquit");
  ASSERT_TRUE(IsVirtualTime());
  Message m;
  int waits = 0;
  // Each WaitMessage moves virtual time forward by its 250 ms timeout and counts as one frame of
  // the script's wait. The ASSERT stops the loop if the key never comes.
  while (!s.d.window->PollMessage(m)) {
    ASSERT_LT(waits, 100);
    s.d.window->WaitMessage(250);
    ++waits;
  }
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(m.id, kMsgKeyDown);
  // Five waits of 250 ms give 1,250,000 microseconds.
  EXPECT_EQ(VirtualNowUs(), 5u * 250000u);
}

TEST(NullDrivers, VirtualTimeLastsAsLongAsTheScript) {
  {
    Scripted s("quit");
    EXPECT_TRUE(IsVirtualTime());
  }
  // Virtual time lasts only while the scripted driver set exists.
  EXPECT_FALSE(IsVirtualTime());
}

TEST(NullDrivers, PostsComeFirstAndWorkFromOtherThreads) {
  DriverSet d = OpenNullDrivers(DriverOptions());
  ASSERT_TRUE(d);
  // Posting fails before the window exists.
  EXPECT_FALSE(d.window->PostMessage(Msg(kMsgSuspendApp, 0, 0)));  // no window yet
  ASSERT_EQ(d.window->Create(u"C", u"T", false), Z_OK);
  auto* w = static_cast<NullMainWindow*>(d.window.get());
  // The key is injected before the post, yet the post is read first.
  w->InjectKey(kVkLeft, true);
  std::thread t([&] { d.window->PostMessage(Msg(kMsgSuspendApp, 0, 0)); });
  t.join();
  Message m;
  ASSERT_TRUE(d.window->PollMessage(m));
  EXPECT_EQ(m.id, kMsgSuspendApp);
  ASSERT_TRUE(d.window->PollMessage(m));
  EXPECT_EQ(m.id, kMsgKeyDown);
  EXPECT_FALSE(d.window->PollMessage(m));

  // A post from another thread ends a real wait early.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.window->PostQuit(3);
  });
  const auto t0 = std::chrono::steady_clock::now();
  // A post from another thread wakes a real wait well before its 10-second timeout.
  EXPECT_TRUE(d.window->WaitMessage(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  late.join();
  ASSERT_TRUE(d.window->PollMessage(m));
  EXPECT_EQ(m.id, kMsgQuit);
  EXPECT_EQ(m.wParam, 3);

  // Destroying drops what is queued but a quit.
  w->InjectKey(kVkLeft, true);
  d.window->PostQuit(0);
  // Destroy drops the queued key but keeps the quit.
  d.window->Destroy();
  ASSERT_TRUE(d.window->PollMessage(m));
  EXPECT_EQ(m.id, kMsgQuit);
  EXPECT_FALSE(d.window->PollMessage(m));
}

TEST(NullDrivers, MinimiseAndRaiseReportActivation) {
  DriverSet d = OpenNullDrivers(DriverOptions());
  ASSERT_EQ(d.window->Create(u"C", u"T", false), Z_OK);
  EXPECT_TRUE(d.window->IsActive());
  d.window->Minimize();
  // The second Minimize adds nothing, so only two activation messages appear: inactive, then
  // active.
  d.window->Minimize();
  d.window->Raise();
  Message m;
  ASSERT_TRUE(d.window->PollMessage(m));
  EXPECT_EQ(m.id, kMsgActivate);
  EXPECT_EQ(ActivateStateOf(m.wParam), kActivateInactive);
  ASSERT_TRUE(d.window->PollMessage(m));
  EXPECT_EQ(ActivateStateOf(m.wParam), kActivateActive);
  EXPECT_FALSE(d.window->PollMessage(m));
}

TEST(NullDrivers, BadScriptFailsTheDriverSet) {
  TempDir dir;
  const std::string path = dir.path + "/bad.txt";
  std::ofstream(path) << "tap 1 1\nfly 2\n";
  DriverOptions o;
  o.script = path;
  DriverSet d = OpenNullDrivers(o);
  EXPECT_FALSE(d);
  EXPECT_EQ(d.result, Z_E_INVALIDARG);
  // The error names the script file and line in the form path:line.
  EXPECT_EQ(d.error, path + ":2: unknown command 'fly'");
  // A failed script leaves virtual time off.
  EXPECT_FALSE(IsVirtualTime());
}

// ---------------------------------------------------------------------------
// Frames.

void Pattern(Surface& s) {
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) s.Row(y)[x] = static_cast<uint16_t>(x * 7 + y * 13);
}

TEST(FrameDump, CrcCoversThePixelsLowByteFirst) {
  // Reference values from an independent CRC-32 (zlib's polynomial) over
  // the pixels written out little-endian.
  Surface s(480, 640);
  EXPECT_EQ(FrameCrc32(s), 0xc656b350u);
  Pattern(s);
  EXPECT_EQ(FrameCrc32(s), 0xba63800bu);
  Surface small(5, 3);
  Pattern(small);
  EXPECT_EQ(FrameCrc32(small), 0xac7159ccu);
  // An empty surface gives a checksum of 0.
  EXPECT_EQ(FrameCrc32(Surface()), 0u);
}

TEST(FrameDump, ScriptDumpsWriteAPictureAndTheChecksum) {
  TempDir dir;
  const std::string out = dir.path + "/dumps/run1";
  Scripted s("dump first\nwait 2\ndump\nquit", false, 1, out);
  // The pattern is drawn after the constructor and before the first frame, so both dumps see it.
  Pattern(*s.d.display->BackBuffer());
  s.Run(5);
  std::ifstream list(out + "/frames.txt");
  std::stringstream text;
  text << list.rdbuf();
  // Each line of frames.txt holds a name, the checksum in hex and the frame number. An unnamed
  // dump is named frame_ plus the zero-padded frame number. The buffer never changes, so both
  // checksums match.
  EXPECT_EQ(text.str(), "first ba63800b 0\nframe_000002 ba63800b 2\n");
  Surface back;
  ASSERT_EQ(LoadImageFromFile(out + "/first.png", back), Z_OK);
  ASSERT_EQ(back.Width(), 480);
  ASSERT_EQ(back.Height(), 640);
  EXPECT_EQ(FrameCrc32(back), 0xba63800bu);  // the picture holds the exact pixels
  EXPECT_TRUE(fs::exists(out + "/frame_000002.png"));
}

TEST(FrameDump, AFolderThatCannotBeWrittenIsReportedNotFatal) {
  TempDir dir;
  const std::string blocker = dir.path + "/file";
  std::ofstream(blocker) << "x";
  // The blocker is a file, so no folder can be made under it. The dump is reported on stderr and
  // the run goes on to its quit.
  Scripted s("dump a\nquit", false, 1, blocker + "/sub");
  testing::internal::CaptureStderr();
  const auto got = s.Run(2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dump a: cannot create the dump folder"), std::string::npos) << err;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m.id, kMsgQuit);
}

TEST(NullDisplay, BackBufferPersistsAcrossFlips) {
  NullDisplay d;
  ASSERT_EQ(d.Open(0, 480, 640), Z_OK);
  Surface* b = d.BackBuffer();
  Pattern(*b);
  const uint32_t before = FrameCrc32(*b);
  // Flip leaves the back buffer's contents as they were.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(d.Flip(), Z_OK);
  EXPECT_EQ(FrameCrc32(*d.BackBuffer()), before);
  EXPECT_EQ(d.FrameCount(), 3u);
  EXPECT_EQ(d.PresentCount(), 3u);
  // Suspended: flips count as frames but nothing is shown; resume shows.
  ASSERT_EQ(d.Suspend(), Z_OK);
  d.Flip();
  EXPECT_EQ(d.FrameCount(), 4u);
  EXPECT_EQ(d.PresentCount(), 3u);
  // Resume presents at once, which raises PresentCount to 4 without a flip.
  ASSERT_EQ(d.Resume(), Z_OK);
  EXPECT_EQ(d.PresentCount(), 4u);
  EXPECT_EQ(FrameCrc32(*d.BackBuffer()), before);
  // The surface object survives a close and reopen (pointers stay valid).
  d.Close();
  EXPECT_EQ(d.BackBuffer(), nullptr);
  EXPECT_EQ(d.Flip(), ZE_FAIL);
  // After Close, Open reuses the same Surface object. A 0x0 size opens the default 480x640 screen.
  ASSERT_EQ(d.Open(0, 0, 0), Z_OK);
  EXPECT_EQ(d.BackBuffer(), b);
}

TEST(NullDisplay, TestHooksForDeviceBehaviour) {
  NullDisplay d;
  // FailNextOpen fails only the next Open; the one after it succeeds.
  d.FailNextOpen(ZE_NEEDS16BIT);
  EXPECT_EQ(d.Open(0, 480, 640), ZE_NEEDS16BIT);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.BackBuffer(), nullptr);
  ASSERT_EQ(d.Open(0, 480, 640), Z_OK);
  EXPECT_EQ(d.Capabilities(), 0u);
  d.SetCapabilities(kDisplayCapsPacesFlips);
  EXPECT_EQ(d.Capabilities(), kDisplayCapsPacesFlips);
  EXPECT_EQ(d.Status(), Z_OK);
  d.LoseSurfaces();
  // After LoseSurfaces, Status reports ZE_SURFACELOST until Restore is called.
  EXPECT_EQ(d.Status(), ZE_SURFACELOST);
  EXPECT_EQ(d.Restore(), Z_OK);
  EXPECT_EQ(d.Status(), Z_OK);
}

}  // namespace
}  // namespace plat
