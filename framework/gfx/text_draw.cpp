/*
 * Draws text in one of two ways: through a font's own text call, or glyph by glyph with alpha
 * blits. DrawDefaultText turns a colour into the colour-fill effect for the default font.
 * DrawBitmapText converts the text to ANSI bytes, measures them when it must align, then walks
 * them and advances x by one step per byte.
 */
#include "framework/gfx/text_draw.h"

#include <string>

#include "platform/system/text.h"

ZRESULT DrawDefaultText(plat::Surface& target, int x, int y, const WCHAR* text, uint32_t color, uint32_t align,
                        uint32_t blitFlags, const plat::BlitFx* fx) {
  CBitmapFont* font = GetDefaultFont();
  if (!font) return ZE_FAIL;
  // The record is copied so the caller's effects record keeps its own colour.
  plat::BlitFx effects = fx ? *fx : plat::BlitFx{};
  effects.color = color;
  return font->DrawText(target, x, y, text, align, blitFlags | plat::kBlitColorFill, &effects);
}

ZRESULT DrawBitmapText(plat::Surface& target, int x, int y, const WCHAR* text, const CBitmapFont* font,
                       uint32_t align, uint32_t /*reserved*/, uint32_t blitFlags, const plat::BlitFx* fx) {
  if (!font) return Z_E_INVALIDARG;
  const CImageSurface* alpha = font->GetAlphaImage();
  if (!alpha) return font->DrawText(target, x, y, text, align, blitFlags, fx);
  if (font->GetAnsiGlyphCount() == 0) return Z_E_INVALIDARG;

  const std::string bytes = plat::WideToAnsi(text);
  // Empty text returns before the target is checked, so an invalid target with empty text still
  // gives Z_OK.
  if (bytes.empty()) return Z_OK;
  if (!target.IsValid()) return Z_E_INVALIDARG;

  if (align & (plat::kTextCenter | plat::kTextRight)) {
    int width = 0;
    for (unsigned char b : bytes) {
      if (const plat::Rect* g = font->GetAnsiGlyph(b)) width += g->Width();
    }
    // For example, glyphs summing to 40 wide at x = 100 start at 80 when centred and at 60 when
    // right-aligned.
    x -= (align & plat::kTextCenter) ? width / 2 : width;
  }

  // Colour and opacity effects need their record; without one the glyphs are
  // drawn as they are.
  if (!fx) blitFlags &= ~(plat::kBlitColorFill | plat::kBlitColorMod | plat::kBlitOpacity);
  for (unsigned char b : bytes) {
    // Zero bytes draw nothing and do not advance x.
    if (b == 0) continue;
    const plat::Rect* g = font->GetAnsiGlyph(b);
    if (g) plat::AlphaBlit(target, x, y, font->Image(), g, *alpha, g, blitFlags, fx);
    // A byte without a glyph still advances by the spacing, so unknown characters leave a gap.
    x += font->Spacing() + (g ? g->Width() : 0);
  }
  return Z_OK;
}
