// Text drawing: with the built-in default font and with bitmap fonts.
//
// Alignment flags (both calls): kTextCenter (2) centres the text on x,
// kTextRight (4) ends it at x; anything else starts it at x. Blit flags and
// the effects record are those of the kit's blits (platform/kit/blit.h).
//
// Threads: drawing runs under the application lock; the default font is made
// once (EnsureDefaultFont, bitmap_font.h) before the first frame.
#pragma once

#include <cstdint>

#include "framework/gfx/bitmap_font.h"
#include "platform/kit/blit.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

// Draws with the default font in a colour (a colour value, red in the low
// byte): the colour becomes the colour-fill effect of the kit's blit (the
// effects record is copied, its colour replaced, and kBlitColorFill added to
// the flags). ZE_FAIL when the default font does not exist.
ZRESULT DrawDefaultText(plat::Surface& target, int x, int y, const WCHAR* text, uint32_t color,
                        uint32_t align = plat::kTextLeft, uint32_t blitFlags = 0,
                        const plat::BlitFx* fx = nullptr);

// Draws with a bitmap font. A font without an alpha image goes to the kit's
// text call as it is. A font with one draws each character's glyph (by its
// byte in the ANSI code page) with an alpha blit through the alpha image,
// advancing by the glyph's width plus the font's spacing; for alignment the
// width is the sum of the glyph widths, without the spacing. Opacity
// (kBlitOpacity) and colour (kBlitColorFill, kBlitColorMod) take effect when
// an effects record is given. `reserved` is not used.
// Z_OK; Z_E_INVALIDARG without a font, or for a font with an alpha image but
// no glyphs.
ZRESULT DrawBitmapText(plat::Surface& target, int x, int y, const WCHAR* text, const CBitmapFont* font,
                       uint32_t align = plat::kTextLeft, uint32_t reserved = 0, uint32_t blitFlags = 0,
                       const plat::BlitFx* fx = nullptr);
