// The shared look of the options dialogs: title strip geometry, the inset
// polyline, fonts, the translator and the program's texts.
#include <gtest/gtest.h>

#include "options/dialog_look.h"

using namespace options;

namespace {

struct StripCase {
  int dpi, height, margin, pen;
};

TEST(TitleStrip, ScalesWithTheScreenAndSpansTheClientWidth) {
  // At 96 DPI the strip is 24 high with a margin of 8 and a 1-pixel pen; at 192 DPI these all
  // double, while the right edge stays at the client width.
  for (const StripCase& c : {StripCase{96, 24, 8, 1}, StripCase{192, 48, 16, 2}}) {
    SCOPED_TRACE(c.dpi);
    const TitleStrip s = LayoutTitleStrip(Dpi{c.dpi, c.dpi}, 480);
    EXPECT_EQ(c.margin, s.text.left);
    EXPECT_EQ(c.height, s.text.bottom - s.text.top);
    EXPECT_EQ(480, s.text.right);
    EXPECT_EQ(c.pen, s.penWidth);
    EXPECT_EQ(c.height, s.line[0].y);
    // The line ends at the window's edge, not twice as far at 192 DPI.
    EXPECT_EQ(0, s.line[0].x);
    EXPECT_EQ(480, s.line[1].x);
    EXPECT_EQ(0x00009Cu, s.textColour);
  }
  // Scrolled: the strip moves up with the page.
  EXPECT_EQ(-10, LayoutTitleStrip(Dpi{}, 200, -10).text.top);
  EXPECT_EQ(14, LayoutTitleStrip(Dpi{}, 200, -10).line[0].y);
}

// Collects each segment handed to the callback. The callback returns true to go on drawing, and
// the whole call must report success.
std::vector<std::pair<StripPoint, StripPoint>> Record(const std::vector<StripPoint>& pts, int flags, int pen) {
  std::vector<std::pair<StripPoint, StripPoint>> out;
  EXPECT_TRUE(DrawInsetPolyline(pts.data(), static_cast<int>(pts.size()), flags, pen, [&](StripPoint a, StripPoint b) {
    out.emplace_back(a, b);
    return true;
  }));
  return out;
}

TEST(DrawInsetPolyline, ShiftsEachSegmentToItsSideOfTheLine) {
  // A horizontal segment, then a vertical one.
  const std::vector<StripPoint> pts = {{0, 10}, {20, 10}, {20, 30}};
  struct Case {
    int flags, pen, hy, vx;  // shifted y of the horizontal, x of the vertical
  };
  // With flags 0x50 both segments move +1 for pen 2 or 3. With 0xA0 they move −1 for pen 3 but
  // stay put for pen 2. With 0xF0 and pen 4 they move +2, and with 0x00 there is no shift.
  for (const Case& c : {Case{0x50, 2, 11, 21}, Case{0x50, 3, 11, 21}, Case{0xA0, 3, 9, 19}, Case{0xA0, 2, 10, 20},
                        Case{0xF0, 4, 12, 22}, Case{0x00, 4, 10, 20}}) {
    SCOPED_TRACE(c.flags);
    auto segs = Record(pts, c.flags, c.pen);
    ASSERT_EQ(2u, segs.size());
    EXPECT_EQ(c.hy, segs[0].first.y);
    EXPECT_EQ(c.hy, segs[0].second.y);
    EXPECT_EQ(0, segs[0].first.x);
    EXPECT_EQ(c.vx, segs[1].first.x);
    EXPECT_EQ(c.vx, segs[1].second.x);
    EXPECT_EQ(30, segs[1].second.y);
  }
  // A single point draws no segment.
  EXPECT_TRUE(Record({{1, 1}}, 0x50, 2).empty());
  StripPoint two[] = {{0, 0}, {5, 0}};
  // A callback that returns false makes the whole call return false.
  EXPECT_FALSE(DrawInsetPolyline(two, 2, 0x50, 2, [](StripPoint, StripPoint) { return false; }));
}

TEST(DialogFonts, PushButtonsAreBoldAndEverythingElseIsNot) {
  const Dpi dpi{};
  struct Case {
    ControlKind kind;
    int weight;
  };
  for (const Case& c : {Case{ControlKind::kPushButton, 700}, Case{ControlKind::kDefaultPushButton, 700},
                        Case{ControlKind::kCheckBox, 400}, Case{ControlKind::kRadioButton, 400},
                        Case{ControlKind::kStatic, 400}, Case{ControlKind::kOther, 400}}) {
    EXPECT_EQ(c.weight, FontForControl(c.kind, dpi).weight);
    EXPECT_EQ("Tahoma", FontForControl(c.kind, dpi).face);
  }
  // The title font doubles with the DPI, from 13 to 26 pixels, and is always bold.
  EXPECT_EQ(13, TitleFont(Dpi{}).pixelHeight);
  EXPECT_EQ(26, TitleFont(Dpi{192, 192}).pixelHeight);
  EXPECT_EQ(700, TitleFont(Dpi{}).weight);
}

TEST(ProgramTexts, LoadByIdAndPassThroughTheTranslator) {
  EXPECT_EQ("Vrn Zephyrholms Options", LoadTranslatedString(65002));
  EXPECT_EQ("Select Program", LoadTranslatedString(65032));
  EXPECT_EQ("Skins", LoadTranslatedString(65034));
  // An id with no text gives an empty string, and so does 0.
  EXPECT_EQ("", LoadTranslatedString(65005));
  EXPECT_EQ("", LoadTranslatedString(0));

  UiTranslator t;
  EXPECT_EQ(-1, t.Lookup("Cancel"));
  EXPECT_EQ("Cancel", t.TranslateText("Cancel"));
  t.AddPair("Cancel", "Abbrechen");
  // A second pair for the same key does not replace the first: Lookup still finds index 0, and
  // Translate still gives the first text.
  t.AddPair("Cancel", "second");
  EXPECT_EQ(0, t.Lookup("Cancel"));
  EXPECT_EQ(-1, t.Lookup("cancel"));  // exact case
  EXPECT_EQ("Abbrechen", t.Translate("Cancel"));
  // TranslateText falls back to the input, but Translate returns empty for an unknown key.
  EXPECT_EQ("", t.Translate("OK"));
}

TEST(ScreenFacts, LayoutCodesAndImageDpi) {
  struct Case {
    int w, h, code;
  };
  for (const Case& c : {Case{240, 320, 0}, Case{320, 240, 1}, Case{240, 240, 2}, Case{480, 640, 3},
                        Case{640, 480, 4}, Case{480, 480, 5}, Case{800, 600, -1}})
    EXPECT_EQ(c.code, GetScreenLayoutCode(c.w, c.h)) << c.w << "x" << c.h;
  // The conversion multiplies pixels per metre by 0.0254: 3780 gives 96.01, rounded to 96, and
  // 7559 gives 192. Zero falls back to 96.
  EXPECT_EQ(96, DpiFromPixelsPerMetre(3780));
  EXPECT_EQ(96, DpiFromPixelsPerMetre(0));  // unset: the screen's default
  EXPECT_EQ(192, DpiFromPixelsPerMetre(7559));
}

}  // namespace
