/*
 * Computes, without a toolkit, the geometry and fonts the options dialogs share: the title strip's
 * text box and separator scaled by DPI, pen insetting per polyline segment, screen-size codes and
 * DPI from pixels per metre. A process-wide UiTranslator keeps parallel source and translation
 * lists, and LoadTranslatedString looks a string id up in a fixed table before passing its text
 * through that translator.
 */
#include "options/dialog_look.h"

#include <cstdlib>

namespace options {

TitleStrip LayoutTitleStrip(const Dpi& dpi, int clientWidth, int scrollOffset) {
  TitleStrip s;
  // At 144 DPI the text box starts at x 8*144/96 = 12, and its bottom and the line sit at
  // scrollOffset + 36.
  s.text = {ScaleX(8, dpi), scrollOffset, clientWidth, scrollOffset + ScaleY(24, dpi)};
  s.penWidth = ScaleY(1, dpi);
  // The line spans the client width: scaling the width again would draw it
  // twice as long as the window at 192 DPI.
  s.line[0] = {0, scrollOffset + ScaleY(24, dpi)};
  s.line[1] = {clientWidth, scrollOffset + ScaleY(24, dpi)};
  return s;
}

bool DrawInsetPolyline(const StripPoint* points, int count, int flags, int penWidth, const SegmentSink& segment) {
  if (count < 2) return true;
  // An even pen of 4 shifts by 2 right or down but by 1 left or up; an odd pen of 3 shifts by 1
  // either way.
  int dx = 0, dy = 0;
  if (flags & 0x10)
    dx = penWidth / 2;
  else if (flags & 0x20)
    dx = -((penWidth - 1) / 2);
  if (flags & 0x40)
    dy = penWidth / 2;
  else if (flags & 0x80)
    dy = -((penWidth - 1) / 2);
  for (int i = 0; i + 1 < count; ++i) {
    StripPoint a = points[i], b = points[i + 1];
    if (flags & 0xF0) {
      // A segment counts as horizontal only when its x span strictly exceeds its y span, so a
      // 45-degree segment is treated as vertical and gets dx.
      const bool horizontal = std::abs(b.y - a.y) < std::abs(b.x - a.x);
      if (horizontal) {
        a.y += dy;
        b.y += dy;
      } else {
        a.x += dx;
        b.x += dx;
      }
    }
    // The first refused segment stops the walk; no later segment reaches the sink.
    if (!segment(a, b)) return false;
  }
  return true;
}

FontSpec TitleFont(const Dpi& dpi) { return FontSpec{"Tahoma", ScaleY(13, dpi), 700}; }

FontSpec FontForControl(ControlKind kind, const Dpi& dpi) {
  const bool bold = kind == ControlKind::kPushButton || kind == ControlKind::kDefaultPushButton;
  return FontSpec{"Tahoma", ScaleY(13, dpi), bold ? 700 : 400};
}

int GetScreenLayoutCode(int width, int height) {
  struct Size {
    int w, h, code;
  };
  static const Size kSizes[] = {{240, 320, 0}, {320, 240, 1}, {240, 240, 2},
                                {480, 640, 3}, {640, 480, 4}, {480, 480, 5}};
  for (const Size& s : kSizes)
    if (s.w == width && s.h == height) return s.code;
  return -1;
}

int DpiFromPixelsPerMetre(int32_t pixelsPerMetre) {
  // Values below 3780 are raised to it, so the result is never under 96. Adding 1968, about half
  // of 3937, rounds the division: 3780 gives 379968/3937 = 96.
  const int64_t ppm = pixelsPerMetre < 3780 ? 3780 : pixelsPerMetre;
  return static_cast<int>((ppm * 100 + 1968) / 3937);
}

void UiTranslator::AddPair(const std::string& source, const std::string& translated) {
  sources_.push_back(source);
  translations_.push_back(translated);
}

// A linear search, so when a source was added twice the first pair wins.
int UiTranslator::Lookup(const std::string& text) const {
  for (size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i] == text) return static_cast<int>(i);
  return -1;
}

std::string UiTranslator::Translate(const std::string& text) const {
  const int i = Lookup(text);
  return i < 0 ? std::string() : translations_[static_cast<size_t>(i)];
}

std::string UiTranslator::TranslateText(const std::string& text) const {
  std::string t = Translate(text);
  // An empty translation cannot be told from a missing one, so both give back the original text.
  return t.empty() ? text : t;
}

UiTranslator& GetUiTranslator() {
  // A function-local static: built on first call and shared by every later caller.
  static UiTranslator translator;
  return translator;
}

std::string LoadTranslatedString(int id) {
  struct Entry {
    int id;
    const char* text;
  };
  static const Entry kStrings[] = {
      {kStrOptionsTitle, "Vrn Zephyrholms Options"},
      {kStrExceptionsTitle, "Screen Saver Exceptions"},
      {kStrSaverOptionsTitle, "Screen Saver Options"},
      {kStrScreenSaverTab, "Screen Saver"},
      {kStrExceptionsTab, "Exceptions"},
      {kStrSelectProgram, "Select Program"},
      {kStrGameTab, "Game"},
      {kStrSkinsTab, "Skins"},
  };
  // An unknown id returns "" at once, without going through the translator.
  for (const Entry& e : kStrings)
    if (e.id == id) return GetUiTranslator().TranslateText(e.text);
  return "";
}

}  // namespace options
