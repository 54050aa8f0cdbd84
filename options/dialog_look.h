// The look every page and dialog of the options program shares: a title
// strip (blue bold "Tahoma" text over a black line) at the top, "Tahoma" on
// every control with bold push buttons, all sizes scaled by the screen's
// DPI; the program's texts and the translator they pass through.
//
// Toolkit-free: the GTK layer draws what these functions compute.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace options {

// The screen's resolution; 96 when the toolkit does not know it.
struct Dpi {
  int x = 96, y = 96;
};

inline int ScaleX(int v, const Dpi& dpi) { return v * dpi.x / 96; }
inline int ScaleY(int v, const Dpi& dpi) { return v * dpi.y / 96; }

struct StripRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
struct StripPoint {
  int x = 0, y = 0;
};

// The title strip of a page or dialog `clientWidth` pixels wide, scrolled by
// `scrollOffset` (0 or negative).
struct TitleStrip {
  StripRect text;            // the title, single line, vertically centred
  StripPoint line[2];        // the separator's ends
  int penWidth = 1;          // the separator's pen
  int lineFlags = 0x50;      // DrawInsetPolyline flags: the pen lies below the line's y
  uint32_t textColour = 0x00009C;  // 0xRRGGBB
};
TitleStrip LayoutTitleStrip(const Dpi& dpi, int clientWidth, int scrollOffset = 0);

// Draws the polyline segment by segment, each shifted so that a wide pen lies
// on one side of the line: flag 0x10 moves vertical segments right by
// pen/2 (0x20: left by (pen-1)/2), flag 0x40 moves horizontal ones down by
// pen/2 (0x80: up by (pen-1)/2). Without any of the flags 0xF0 the points go
// to `segment` unshifted, in pairs. False when a segment fails; true for
// fewer than 2 points.
using SegmentSink = std::function<bool(StripPoint a, StripPoint b)>;
bool DrawInsetPolyline(const StripPoint* points, int count, int flags, int penWidth, const SegmentSink& segment);

// The fonts: "Tahoma" (fontconfig finds its stand-in), ScaleY(13) pixels,
// bold for the title strip and push buttons, normal for every other control.
enum class ControlKind { kPushButton, kDefaultPushButton, kCheckBox, kRadioButton, kStatic, kOther };
struct FontSpec {
  std::string face;
  int pixelHeight = 13;
  int weight = 400;
};
FontSpec TitleFont(const Dpi& dpi);
FontSpec FontForControl(ControlKind kind, const Dpi& dpi);

// 0 for 240x320, 1 for 320x240, 2 for 240x240, 3 for 480x640, 4 for
// 640x480, 5 for 480x480, -1 otherwise.
int GetScreenLayoutCode(int width, int height);
// DPI of an image from its pixels per metre (at least 3780, i.e. 96 DPI).
int DpiFromPixelsPerMetre(int32_t pixelsPerMetre);

// The table of translated texts. This program has no source of translations,
// so the table stays empty and every text passes unchanged.
class UiTranslator {
 public:
  void AddPair(const std::string& source, const std::string& translated);
  // Index of the first pair whose source equals the text (case-sensitive), -1.
  int Lookup(const std::string& text) const;
  // The translation, or "" when there is none.
  std::string Translate(const std::string& text) const;
  // The translation, or the text itself.
  std::string TranslateText(const std::string& text) const;

 private:
  std::vector<std::string> sources_, translations_;
};
UiTranslator& GetUiTranslator();

// The program's texts by string id (65002 "Vrn Zephyrholms Options" ...),
// translated; "" for an id the program does not have.
enum StringId : int {
  kStrOptionsTitle = 65002,
  kStrExceptionsTitle = 65003,
  kStrSaverOptionsTitle = 65004,
  kStrScreenSaverTab = 65030,
  kStrExceptionsTab = 65031,
  kStrSelectProgram = 65032,
  kStrGameTab = 65033,
  kStrSkinsTab = 65034,
};
std::string LoadTranslatedString(int id);

}  // namespace options
