// Blitters and drawing primitives on RGB565 surfaces.
//
// Every operation draws into a destination surface and is clipped to that
// surface's clip rectangle (Surface::Clip()). Source rectangles are clipped to
// their source surface; a source rectangle of null means the whole surface.
// Nothing here takes a lock: callers serialise access to a surface (the
// application lock does so for the games), also to a source, which keeps the
// run lists of its pixels that let a keyed or alpha blit skip what it does
// not draw (made on the second blit of the same pixels, the one heap
// allocation of an ordinary blit; see surface.h for what counts as a change).
// Different surfaces may be drawn from different threads at once. Source and
// destination may be the same surface; overlapping areas are handled as if
// the source were copied first.
//
// Flags (a blit's `flags` word):
//   kBlitKeySrc    1      source pixels equal to the source's colour key
//                         (Surface::ColorKey(), magenta by default) are skipped
//   kBlitColorFill 2      colour effect: every drawn source pixel takes the
//                         colour fx.color (the text colour of the kit's text
//                         call: black glyphs drawn in any colour)
//   kBlitOpacity   4      the drawn pixels are blended over the destination
//                         with fx.opacity, 0 (nothing) .. 255 (opaque)
//   kBlitColorMod  8      colour effect: each channel of the source is scaled
//                         by the channel of fx.color (255 keeps it): a tint
//   kBlitRotate    0x100  stretched blits only: the stretched image is turned
//                         by fx.rotation hundredths of a degree around the
//                         centre of the destination rectangle, clockwise on
//                         the screen as the angle grows
// Flags 1 and 4 combine as 5 (keyed with opacity). Flags that do not apply
// are ignored; a blit with kBlitColorFill or kBlitColorMod or kBlitOpacity
// and no effects record uses BlitFx's defaults.
//
// Blending: channel weights are 0..256 (w = a + a / 128 for an 8-bit value a)
// and each RGB565 channel becomes d + ((s - d) * w >> 8), the shift rounding
// towards minus infinity; weight 256 gives the source, 0 the destination.
//
// Alpha images: an alpha mask is an ordinary RGB565 surface holding grey
// (the suite's "8GA" grey images and the alpha channel of PNG images load so,
// see image_io.h). The alpha of a pixel is its 6-bit green channel widened to
// 8 bits, (g << 2) | (g >> 4): 0x0000 is transparent, 0xFFFF opaque.
// With kBlitOpacity the mask's alpha is further scaled by the opacity.
//
// Colour values: BlitFx::color and the *ColorRef helpers use the system's
// colour value form 0x00BBGGRR (red in the low byte, as description texts and
// the eBM header give colours). Drawing primitives take RGB565 pixels.
#pragma once

#include <cstdint>

#include "platform/kit/surface.h"
#include "platform/system/types.h"

namespace plat {

constexpr uint32_t kBlitKeySrc = 0x1;
constexpr uint32_t kBlitColorFill = 0x2;
constexpr uint32_t kBlitOpacity = 0x4;
constexpr uint32_t kBlitColorMod = 0x8;
constexpr uint32_t kBlitRotate = 0x100;

// The effects record handed along with the flags. Word order follows the
// system's record: colour first, opacity second.
struct BlitFx {
  uint32_t color = 0;      // colour value 0x00BBGGRR for kBlitColorFill / kBlitColorMod
  uint32_t opacity = 255;  // for kBlitOpacity; values above 255 count as 255
  int32_t rotation = 0;    // for kBlitRotate: hundredths of a degree, clockwise
};

// Colour value (red in the low byte) -> RGB565:
// (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3.
constexpr uint16_t ColorRefTo565(uint32_t colorRef) {
  return static_cast<uint16_t>(((colorRef & 0xF8u) << 8) | ((colorRef >> 5) & 0x07E0u) |
                               ((colorRef >> 19) & 0x001Fu));
}
// RGB565 -> colour value with the low bits of each channel left 0, which is
// how the kit reports pixels: white 0xFFFF reads 0xF8FCF8, magenta 0xF800F8.
constexpr uint32_t Pixel565ToColorRef(uint16_t p) {
  return ((p >> 8) & 0xF8u) | (((p >> 5) & 0x3Fu) << 10) | ((p & 0x1Fu) << 19);
}
// The 8-bit alpha an alpha-mask pixel stands for (see above).
constexpr uint32_t MaskAlpha(uint16_t p) {
  return (((p >> 5) & 0x3Fu) << 2) | (((p >> 5) & 0x3Fu) >> 4);
}
// The grey RGB565 pixel of an 8-bit value v, as the "8GA" images store it:
// (v & 0xF8) << 8 | (v & 0xFC) << 3 | v >> 3. MaskAlpha(GreyPixel(v)) == v
// up to the two low bits.
constexpr uint16_t GreyPixel(uint32_t v) {
  return static_cast<uint16_t>(((v & 0xF8u) << 8) | ((v & 0xFCu) << 3) | ((v & 0xFFu) >> 3));
}

// Copies srcRect of src to (x, y) of dst with the flags (1, 2, 4, 8).
// Z_OK also when nothing is left after clipping; Z_E_INVALIDARG when either
// surface has no pixels.
ZRESULT Blit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect = nullptr,
             uint32_t flags = 0, const BlitFx* fx = nullptr);

// Blit through a separate alpha mask: the pixel at offset (i, j) of srcRect is
// drawn with the alpha of the pixel at the same offset of alphaRect (null:
// the mask's whole surface). The drawn area is the part that both rectangles
// cover. Flags 1, 2, 4, 8 as for Blit.
ZRESULT AlphaBlit(Surface& dst, int x, int y, const Surface& src, const Rect* srcRect,
                  const Surface& alpha, const Rect* alphaRect, uint32_t flags = 0,
                  const BlitFx* fx = nullptr);

// Stretches srcRect of src into dstRect of dst (nearest pixel, up or down,
// each destination pixel takes the source pixel under its centre). With
// kBlitRotate the stretched image is turned around dstRect's centre; the
// turned image may then reach beyond dstRect (it is clipped only by dst's
// clip rectangle). An empty dstRect or srcRect draws nothing.
ZRESULT StretchBlit(Surface& dst, const Rect& dstRect, const Surface& src, const Rect* srcRect,
                    uint32_t flags = 0, const BlitFx* fx = nullptr);

// StretchBlit through an alpha mask sampled at the same offsets as the source.
ZRESULT StretchAlphaBlit(Surface& dst, const Rect& dstRect, const Surface& src,
                         const Rect* srcRect, const Surface& alpha, const Rect* alphaRect,
                         uint32_t flags = 0, const BlitFx* fx = nullptr);

// Fills r (null: the whole clip) with an RGB565 colour at an opacity.
void FillRect(Surface& dst, const Rect* r, uint16_t color, uint32_t opacity = 255);

// A line from (x0, y0) to (x1, y1), both ends included, at an opacity. Along
// the major axis every step sets one pixel; the minor coordinate is the
// nearest one (halves round away from the start).
void DrawLine(Surface& dst, int x0, int y0, int x1, int y1, uint16_t color,
              uint32_t opacity = 255);

// The outline of r (right and bottom exclusive: the outline's right column is
// r.right - 1), each pixel drawn once.
void DrawRectOutline(Surface& dst, const Rect& r, uint16_t color, uint32_t opacity = 255);

// Reads the pixel at (x, y); false (and *out untouched) outside the surface
// or for a surface without pixels. Not clipped by the clip rectangle.
bool ReadPixel(const Surface& s, int x, int y, uint16_t* out);

// Writes one pixel, clipped (the same as Surface::SetPixel).
void WritePixel(Surface& s, int x, int y, uint16_t color);

}  // namespace plat
