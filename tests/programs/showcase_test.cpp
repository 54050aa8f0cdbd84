// The main program's framework showcase, run headless with a script that
// uses every control: the loading window steps, then buttons open message
// boxes answered with OK and with Cancel, a check box and a radio button
// toggle, the slider and the scroll bar are dragged, a link in the scroll
// view is followed, and a name is typed on the soft keyboard and the
// keyboard. What the controls reported, what the speaker was asked to play
// and the frames a person would see are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

const char kScript[] =
    "at 3\n"
    "dump loading\n"
    "at 40\n"
    "dump showcase\n"
    "tap 68 62          # Info\n"
    "wait 20\n"
    "dump info_box\n"
    "tap 240 370        # its OK\n"
    "wait 10\n"
    "tap 172 62         # Question\n"
    "wait 20\n"
    "dump question_box\n"
    "tap 340 370        # its Cancel\n"
    "wait 10\n"
    "tap 36 106         # the check box\n"
    "tap 126 106        # the second radio button\n"
    "drag 120 144 200 144 8   # the slider's thumb\n"
    "wait 2\n"
    "drag 447 180 447 300 10  # the scroll bar's thumb\n"
    "wait 5\n"
    "dump scrolled\n"
    "tap 130 214        # the link\n"
    "tap 251 443        # h on the soft keyboard\n"
    "tap 281 409        # i\n"
    "text \"ok\"         # typed on the keyboard\n"
    "tap 399 375        # the soft keyboard's backspace\n"
    "wait 5\n"
    "dump typed\n"
    "quit\n";

TEST(ShowcaseProgram, EveryControlAnswersAScriptedUser) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::TestProgram("zeph_showcase"), kScript);
  ASSERT_EQ(r.status, 0) << r.output;

  // What the controls told their owner, in order.
  const std::vector<std::string> expected = {
      "ui: click 10",  "ui: box answer 1", "ui: click 11",   "ui: box answer 2", "ui: click 12",
      "ui: check 1",   "ui: click 14",     "ui: radio 2",    "ui: slider 55",    "ui: slider 95",
      "ui: click 17",  "ui: link about",   "ui: text \"h\"", "ui: key 104",      "ui: text \"hi\"",
      "ui: text \"hio\"", "ui: text \"hiok\"", "ui: key 8",   "ui: text \"hio\""};
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = r.output.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.output;
    at = found;
  }

  // Sound: the theme music, the buttons' press sounds, the boxes' show
  // sounds and the keyboard's clicks.
  EXPECT_NE(r.audio.find("speaker: playMusic channel=1000"), std::string::npos) << r.audio;
  EXPECT_GE(std::count(r.audio.begin(), r.audio.end(), '\n'), 10) << r.audio;
  EXPECT_NE(r.audio.find("speaker: playSound"), std::string::npos) << r.audio;

  // The frames a person sees.
  for (const char* frame : {"loading", "showcase", "info_box", "question_box", "scrolled", "typed"}) {
    const std::string diff = zeph_test::CheckFrame(r, std::string("showcase_") + frame, frame);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  // What they show: each box over the screen, which dims behind it; the
  // list moved by the scroll bar; the typed name in its field.
  const plat::Rect box = plat::Rect::XYWH(140, 300, 200, 40), top = plat::Rect::XYWH(0, 0, 480, 60);
  for (const char* frame : {"info_box", "question_box"}) {
    EXPECT_GT(zeph_test::ChangedShare(r, "showcase", frame, box), 0.9) << frame;
    EXPECT_LT(zeph_test::MeanBrightness(r, frame, top), 0.6 * zeph_test::MeanBrightness(r, "showcase", top)) << frame;
  }
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "showcase", "scrolled", plat::Rect::XYWH(0, 170, 460, 150)));
  const plat::Rect name = plat::Rect::XYWH(60, 326, 200, 18);
  EXPECT_GT(zeph_test::LightPixels(r, "typed", name), zeph_test::LightPixels(r, "scrolled", name) + 30);
}

}  // namespace

namespace {

// Quitting while a message box is open frees it with the screen, once.
TEST(ShowcaseProgram, QuitsCleanlyWithAMessageBoxOpen) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::TestProgram("zeph_showcase"), "at 40\ntap 68 62\nwait 5\nquit\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("ui: click 10"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("shell: exit after"), std::string::npos) << r.output;
}

}  // namespace
