// CTextLabel: the toolkit's static text. A window that shows its text in a
// bitmap font, split into lines at the two-character escape backslash-n and,
// with style 0x2000, wrapped at blanks to its width; aligned left, right or
// centred; optionally in one colour; optionally (style 0x1000) growing or
// shrinking its height to the text. With style 0x4000 as well, a word wider
// than the label (a long file name) is broken over lines: after its last
// '.', '-', '/' or '_' that fits (in the line's second half), else after its
// last character that fits.
// Labels never take input.
//
// Unless its font draws with an alpha image, a label renders its text once
// into a cache surface of its size (magenta where there is no text) and
// blits that each frame (keyed when the window's keyed-blit style is set);
// a label whose font has an alpha image draws its lines every frame.
//
// Fonts: the owner's (the owner keeps it alive), one the label builds from a
// package image (CreateWithOwnFont; the label deletes it), or the toolkit's
// default font (g_pWndDefaultFont) when the label has none. The colour is a
// colour value (red in the low byte); 0 keeps the font's own colours, and
// the default font is always drawn in its own.
//
// Threads: changed only by its windows from the tree's passes, under the
// application lock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/image_surface.h"
#include "framework/ui/base_wnd.h"

// The display lines of a text.
using CWideStringArray = std::vector<CWideString>;

// Style bits of the label.
constexpr uint32_t kLabelStyleFitHeight = 0x1000;
constexpr uint32_t kLabelStyleWordWrap = 0x2000;
constexpr uint32_t kLabelStyleBreakWords = 0x4000;  // with kLabelStyleWordWrap

// Alignments (the create argument, masked with kLabelAlignMask).
constexpr uint32_t kLabelAlignMask = 0xF0000;
constexpr uint32_t kLabelAlignLeft = 0x10000;
constexpr uint32_t kLabelAlignRight = 0x20000;
constexpr uint32_t kLabelAlignCenter = 0x30000;

// Number of characters of a label's own font.
constexpr int kLabelFontChars = 161;

// The character list of the fonts labels build themselves: the printable
// ASCII characters 0x20..0x7E (the apostrophe's place holding a second
// backtick: such fonts have no apostrophe), then the 33 Cyrillic capitals
// А..Я with Ё after Е, then the 33 small letters а..я with ё after е.
const WCHAR* GetLabelCharList();

class CTextLabel : public CBaseWnd {
 public:
  CTextLabel();
  // Each runs the create operation of the same arguments.
  CTextLabel(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, const WCHAR* text,
             uint32_t alignment, uint32_t color);
  CTextLabel(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CBitmapFont* font,
             const WCHAR* text, uint32_t alignment, uint32_t color);
  CTextLabel(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, uint32_t fontImageId,
             const WCHAR* text, uint32_t alignment, uint32_t color);
  // Deletes a font the label built.
  ~CTextLabel() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // A cached label whose size changed renders again into a new cache.
  void Moved(const plat::Rect& previous) override;
  // 21 releases the cache surface, 22 makes a lost one again and renders
  // into it; every message answers 2 (24: 0). Nothing goes to the parent.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Builds the label's own font from the package image of the id (none for
  // 0), with GetLabelCharList. Z_E_OUTOFMEMORY without packages or when the
  // id is not found; the image loader's or font builder's code; else 0 (the
  // text is set only then).
  virtual ZRESULT CreateWithOwnFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                    uint32_t fontImageId, const WCHAR* text, uint32_t alignment,
                                    uint32_t color);
  // With the owner's font (null: the default font). 0.
  virtual ZRESULT CreateWithFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                 CBitmapFont* font, const WCHAR* text, uint32_t alignment, uint32_t color);
  // With the default font. 0.
  virtual ZRESULT CreateDefaultFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                    const WCHAR* text, uint32_t alignment, uint32_t color);

  // Sets the text and lays it out (null is ignored).
  void SetText(const WCHAR* text);
  void SetText(const CWideString& text);
  // A font with an alpha image makes the label draw directly (no cache);
  // any other font, or none, makes it cached. With render, renders.
  void SetFont(CBitmapFont* font, bool render);
  CBitmapFont* GetFont() const { return m_pFont; }
  void SetColor(uint32_t color) { m_dwColor = color; }

  // Pixel width of a text in the label's font, else the default font; 0
  // without a font.
  int MeasureText(const CWideString& text) const;
  // The distance of two lines: font height − 2; 0 without a font.
  int GetLineHeight() const;
  // Lines × GetLineHeight().
  int GetTextHeight() const;
  // Makes the height that of the text (style 0x1000 does it at every layout).
  void FitHeight();
  // Splits the text into lines (and wraps them), fits the height, renders.
  void Layout();
  // Draws the lines: a cached label into its cache (target, x and y are
  // then not used), else into target at (x, y).
  void Render(plat::Surface* target, int x, int y);

  const CWideStringArray& GetLines() const { return m_lines; }
  bool IsCached() const { return m_bCached != 0; }
  const CImageSurface& GetCache() const { return m_cache; }

  // --- Members (in the system's order) -----------------------------------------
  CImageSurface m_cache;
  uint32_t m_nAlign = kLabelAlignLeft;
  uint32_t m_dwColor = 0;
  CWideStringArray m_lines;
  CBitmapFont* m_pFont = nullptr;
  int32_t m_bOwnsFont = 0;
  int32_t m_bCached = 0;

 private:
  const CBitmapFont* DrawingFont() const;
  int MeasureView(std::u16string_view text) const;
  // A cache surface of the label's size; none for an empty size.
  void MakeCache();
  // The paragraph's lines as the label's width and style break it
  // (plat::WrapParagraph).
  void WrapParagraph(const WCHAR* text, int length);
  void DeleteOwnFont();
};
