/*
 * Implements the bitmap-font text label. Creation picks a font: the caller's, one built from a
 * package image, or the default. SetText stores the text, and Layout splits it at backslash-n
 * escapes, optionally word-wraps each paragraph to the window width, fits the height and renders.
 * A cached label renders all lines once into m_cache, and Draw only blits the visible part of it.
 * An uncached label renders straight into the target on every Draw. Any size change must be
 * followed by MakeCache, so FitHeight, Moved and the surface-restore message rebuild it before
 * rendering again.
 */
#include "framework/ui/text_label.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "framework/core/res_pack.h"
#include "framework/gfx/char_lists.h"
#include "framework/gfx/text_draw.h"
#include "framework/ui/state_image.h"
#include "platform/kit/blit.h"
#include "platform/system/text.h"

const WCHAR* GetLabelCharList() {
  // Built on the first call and never changed afterwards, so the returned pointer stays valid for
  // the rest of the program, and every own-font label shares this one list.
  static const std::u16string list = [] {
    std::u16string s = GetCharsetList(kCharsetENRU);
    // There is no apostrophe glyph: its place holds a second backtick.
    std::replace(s.begin(), s.end(), u'\'', u'`');
    return s;
  }();
  return list.c_str();
}

CTextLabel::CTextLabel() = default;

CTextLabel::CTextLabel(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, const WCHAR* text,
                       uint32_t alignment, uint32_t color) {
  CTextLabel::CreateDefaultFont(id, rect, parent, style, text, alignment, color);
}

CTextLabel::CTextLabel(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CBitmapFont* font,
                       const WCHAR* text, uint32_t alignment, uint32_t color) {
  CTextLabel::CreateWithFont(id, rect, parent, style, font, text, alignment, color);
}

CTextLabel::CTextLabel(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                       uint32_t fontImageId, const WCHAR* text, uint32_t alignment, uint32_t color) {
  CTextLabel::CreateWithOwnFont(id, rect, parent, style, fontImageId, text, alignment, color);
}

CTextLabel::~CTextLabel() { DeleteOwnFont(); }

void CTextLabel::DeleteOwnFont() {
  // Frees the font only when the label built it, but clears the pointer either way, so the label
  // falls back to the default font until another one is set.
  if (m_bOwnsFont) delete m_pFont;
  m_pFont = nullptr;
  m_bOwnsFont = 0;
}

// --- Creation -------------------------------------------------------------------------

ZRESULT CTextLabel::CreateWithOwnFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                      uint32_t fontImageId, const WCHAR* text, uint32_t alignment,
                                      uint32_t color) {
  // The disabled style bit is always added, which is what keeps labels from taking input.
  CBaseWnd::Create(id, rect, parent, style | kWndStyleDisabled);
  m_nAlign = alignment & kLabelAlignMask;
  // An id of 0 keeps whatever font the label already has, which is the default font on a fresh
  // label.
  if (fontImageId != 0) {
    DeleteOwnFont();
    m_pFont = new CBitmapFont;
    // Ownership is marked before loading, so when loading or building fails and the function
    // returns early, the destructor still deletes the partly built font; the text then stays
    // unset.
    m_bOwnsFont = 1;
    if (g_pWndPackList == nullptr) return Z_E_OUTOFMEMORY;
    void* block = nullptr;
    uint32_t size = 0;
    if (!g_pWndPackList->ReadItem(fontImageId, &block, &size)) return Z_E_OUTOFMEMORY;
    ZRESULT r = LoadFontImagesFromMemory(m_pFont, 0, block, size, nullptr, 0);
    if (ZFailed(r)) return r;
    // Glyphs are assigned in the order of the shared character list, with the RGB colour key as
    // transparency.
    r = m_pFont->Build(GetLabelCharList(), plat::kColorKeyRGB);
    if (ZFailed(r)) return r;
  }
  // This path marks the label cached directly and makes the cache before SetText, so Layout
  // already has a surface to render into.
  m_bCached = 1;
  m_dwColor = color;
  MakeCache();
  SetText(text);
  return Z_OK;
}

ZRESULT CTextLabel::CreateWithFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                   CBitmapFont* font, const WCHAR* text, uint32_t alignment, uint32_t color) {
  CBaseWnd::Create(id, rect, parent, style | kWndStyleDisabled);
  // Drops a font built by an earlier CreateWithOwnFont before the caller's font is taken.
  DeleteOwnFont();
  m_nAlign = alignment & kLabelAlignMask;
  // No render is requested here because SetText's Layout renders a cached label anyway.
  SetFont(font, false);
  m_dwColor = color;
  SetText(text);
  return Z_OK;
}

ZRESULT CTextLabel::CreateDefaultFont(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                      const WCHAR* text, uint32_t alignment, uint32_t color) {
  return CreateWithFont(id, rect, parent, style, nullptr, text, alignment, color);
}

// --- Text and font ----------------------------------------------------------------------

void CTextLabel::SetText(const WCHAR* text) {
  // Null leaves the current text and lines untouched.
  if (text == nullptr) return;
  m_text = text;
  Layout();
}

void CTextLabel::SetText(const CWideString& text) {
  m_text = text;
  Layout();
}

void CTextLabel::SetFont(CBitmapFont* font, bool render) {
  // Passing the label's own font again keeps ownership; any other font, or null, frees the owned
  // one first.
  if (m_bOwnsFont && font != m_pFont) DeleteOwnFont();
  m_pFont = font;
  if (font != nullptr && font->GetAlphaImage() != nullptr) {
    // Soft-edged glyphs are blended onto what lies below: no cache.
    m_bCached = 0;
    m_cache.Destroy();
  } else {
    m_bCached = 1;
    MakeCache();
  }
  // With a null target, Render only draws into the cache; for an uncached label it does nothing.
  if (render) Render(nullptr, 0, 0);
}

const CBitmapFont* CTextLabel::DrawingFont() const {
  return m_pFont != nullptr ? m_pFont : g_pWndDefaultFont;
}

int CTextLabel::MeasureText(const CWideString& text) const {
  return MeasureView(std::u16string_view(text.c_str(), static_cast<size_t>(text.GetLength())));
}

int CTextLabel::MeasureView(std::u16string_view text) const {
  const CBitmapFont* font = DrawingFont();
  if (font == nullptr) return 0;
  const int width = font->MeasureText(text);
  // Negative widths from the font are reported as 0.
  return width > 0 ? width : 0;
}

int CTextLabel::GetLineHeight() const {
  const CBitmapFont* font = DrawingFont();
  // Lines are placed two pixels closer than the font height, so a 16-pixel font gives a step of
  // 14.
  return font != nullptr ? font->Height() - 2 : 0;
}

// Three lines of a 16-pixel font give 3 × 14 = 42 pixels.
int CTextLabel::GetTextHeight() const { return static_cast<int>(m_lines.size()) * GetLineHeight(); }

void CTextLabel::MakeCache() {
  const int width = m_rcWindow.Width(), height = m_rcWindow.Height();
  // An empty label (an empty text with a fitted height) has no cache.
  if (width <= 0 || height <= 0 || !m_cache.Create(width, height)) {
    m_cache.Destroy();
    return;
  }
  // Pixels left in the key colour carry no text, so a keyed blit can skip them.
  m_cache.Fill(plat::kColorKey565);
}

void CTextLabel::FitHeight() {
  const int height = GetTextHeight();
  // Only the bottom edge moves; the top stays put.
  if (m_rcWindow.Height() == height) return;
  m_rcWindow.bottom = m_rcWindow.top + height;
  // The cache must match the new size before the next render.
  if (m_bCached) MakeCache();
}

// --- Layout -------------------------------------------------------------------------------

void CTextLabel::WrapParagraph(const WCHAR* text, int length) {
  const std::u16string_view paragraph(text, static_cast<size_t>(length));
  // Measures the slice [from, to) of the paragraph, which is the callback the wrapping routine
  // uses to test candidate line widths.
  const auto measure = [&](int from, int to) {
    return MeasureView(paragraph.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  };
  // Each returned pair is a half-open character range of the paragraph and becomes one display
  // line.
  for (const auto& [from, to] :
       plat::WrapParagraph(paragraph, m_rcWindow.Width(), measure, (m_dwStyle & kLabelStyleBreakWords) != 0)) {
    CWideString line;
    line.AssignCopy(to - from, text + from);
    m_lines.push_back(std::move(line));
  }
}

void CTextLabel::Layout() {
  m_lines.clear();
  const WCHAR* text = m_text.c_str();
  const int length = m_text.GetLength();
  if (length > 0) {
    int start = 0;
    // The loop runs one step past the text (i == length) so that the last paragraph is emitted
    // there. For "ab\ncd" (backslash, n), the escape at 2 yields "ab", scanning resumes at 4, and
    // i == 6 yields "cd". A trailing escape, as in "ab\n", yields a final empty line.
    for (int i = 0;; ++i) {
      const bool escape = i + 1 < length && text[i] == u'\\' && text[i + 1] == u'n';
      if (!escape && i < length) continue;
      const int end = i < length ? i : length;
      if (m_dwStyle & kLabelStyleWordWrap) {
        WrapParagraph(text + start, end - start);
      } else {
        CWideString line;
        line.AssignCopy(end - start, text + start);
        m_lines.push_back(std::move(line));
      }
      if (!escape) break;
      start = i + 2;  // scanning goes on after the escape
      // Set one before start, because the loop's increment moves it onto start.
      i = start - 1;
    }
  }
  // Height is fitted before rendering so the cache already has its final size.
  if (m_dwStyle & kLabelStyleFitHeight) FitHeight();
  if (m_bCached) Render(nullptr, 0, 0);
}

// --- Drawing --------------------------------------------------------------------------------

void CTextLabel::Render(plat::Surface* target, int x, int y) {
  const int width = m_rcWindow.Width(), height = m_rcWindow.Height();
  plat::Rect clip;
  // A cached label always draws into its own cache at the origin, cleared to the key colour first;
  // the caller's target and position are ignored.
  if (m_bCached) {
    if (!m_cache.IsValid()) return;
    m_cache.Fill(plat::kColorKey565, nullptr);
    target = &m_cache;
    x = 0;
    y = 0;
  }
  if (target == nullptr) return;
  const plat::Rect saved = target->Clip();
  // The clip is the whole cache, else the label's rectangle at (x, y), else only its visible part
  // offset by (x, y); the target's previous clip is restored at the end.
  if (m_bCached) {
    clip = target->Bounds();
  } else if (m_rcVisible.IsEmpty()) {
    clip = plat::Rect{x, y, x + width, y + height};
  } else {
    clip = plat::Rect{x + m_rcVisible.left, y + m_rcVisible.top, x + m_rcVisible.right, y + m_rcVisible.bottom};
  }
  target->SetClip(&clip);

  const CBitmapFont* font = DrawingFont();
  if (font != nullptr) {
    uint32_t flags = 0;
    plat::BlitFx fx;
    // Testing m_pFont rather than the drawing font keeps the default font in its own colours.
    if (m_pFont != nullptr && m_dwColor != 0) {
      flags = plat::kBlitColorFill;
      fx.color = m_dwColor;
    }
    const int step = GetLineHeight();
    for (size_t k = 0; k < m_lines.size(); ++k) {
      // Line k starts k line steps below y; with a 14-pixel step, the third line (k = 2) is at y +
      // 28.
      const int lineY = y + static_cast<int>(k) * step;
      const WCHAR* line = m_lines[k].c_str();
      switch (m_nAlign) {
        case kLabelAlignLeft:
          DrawBitmapText(*target, x, lineY, line, font, plat::kTextLeft, 0, flags, &fx);
          break;
        case kLabelAlignCenter:
          // Centred text is anchored at the middle of the width and right-aligned text at the
          // right edge; the drawing routine aligns the line around that x.
          DrawBitmapText(*target, x + width / 2, lineY, line, font, plat::kTextCenter, 0, flags, &fx);
          break;
        case kLabelAlignRight:
          DrawBitmapText(*target, x + width, lineY, line, font, plat::kTextRight, 0, flags, &fx);
          break;
        default:
          break;  // any other alignment draws nothing
      }
    }
  }
  target->SetClip(&saved);
}

ZRESULT CTextLabel::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible) return Z_OK;
  // For the cached blit, a negative left or top is clamped to 0, and m_rcVisible, passed as the
  // source rectangle, chooses which part of the cache is copied.
  const int ox = x + std::max(m_rcWindow.left, 0);
  const int oy = y + std::max(m_rcWindow.top, 0);
  if (!m_bCached) {
    // Drawn in place, keeping to the part the draw pass found visible: a
    // label half scrolled out of a view moves with it and shows only what
    // lies inside.
    Render(&target, x + m_rcWindow.left, y + m_rcWindow.top);
    return Z_OK;
  }
  if (!m_cache.IsValid()) return Z_OK;
  plat::BlitFx fx;
  const uint32_t flags = WndBlitFlags(*this, &fx);
  plat::Blit(target, ox, oy, m_cache, &m_rcVisible, flags, &fx);
  return Z_OK;
}

void CTextLabel::Moved(const plat::Rect& previous) {
  if (!m_bCached) return;
  // A pure move keeps the cache, since Draw blits it at the current position; only a size change
  // needs a new surface and a fresh render.
  if (previous.Width() == m_rcWindow.Width() && previous.Height() == m_rcWindow.Height()) return;
  MakeCache();
  Render(nullptr, 0, 0);
}

intptr_t CTextLabel::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  // When the base handler answers 0, the label adds no handling of its own.
  if (base == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    m_cache.Destroy();
  } else if (type == kWndMsgRestoreSurfaces && m_bCached && !m_cache.IsValid()) {
    MakeCache();
    Render(nullptr, 0, 0);
  }
  return kWndAnswer;
}
