// Font images for the tests: glyph runs of chosen widths on a separator row.
#pragma once

#include <vector>

#include "framework/gfx/bitmap_font.h"
#include "tests/framework/pack_test_util.h"

namespace testutil {

constexpr uint16_t kGlyphInk = 0x001F;  // every glyph pixel is blue

// A font image: a separator pixel, then for each run `width` white pixels and
// a separator; below each run (rows 1..height-1) the glyph is solid ink.
inline void MakeFontImage(plat::Surface& image, const std::vector<int>& runs, int height = 5) {
  int width = 1;
  for (int r : runs) width += r + 1;
  image.Create(width, height);
  image.Fill(plat::kColorKey565);
  int x = 1;
  for (int r : runs) {
    for (int i = 0; i < r; ++i) {
      image.SetPixel(x + i, 0, 0xFFFF);
      for (int y = 1; y < height; ++y) image.SetPixel(x + i, y, kGlyphInk);
    }
    x += r + 1;
  }
}

// The same layout with every glyph pixel fully opaque in an alpha image.
inline void MakeFontAlpha(plat::Surface& alpha, const plat::Surface& image) {
  alpha.Create(image.Width(), image.Height());
  alpha.Fill(0);
  for (int y = 1; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (image.GetPixel(x, y) == kGlyphInk) alpha.SetPixel(x, y, 0xFFFF);
}

// A font image as "eBM" bytes.
inline Bytes FontImageEbm(const std::vector<int>& runs, int height = 5) {
  plat::Surface s;
  MakeFontImage(s, runs, height);
  std::vector<uint16_t> px;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) px.push_back(s.GetPixel(x, y));
  return BuildEbm("565", s.Width(), s.Height(), Pixels565(px));
}

inline Bytes FontAlphaEbm(const std::vector<int>& runs, int height = 5) {
  plat::Surface s, a;
  MakeFontImage(s, runs, height);
  MakeFontAlpha(a, s);
  Bytes grey;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) grey.push_back(a.GetPixel(x, y) ? 255 : 0);
  return BuildEbm("8GA", a.Width(), a.Height(), grey);
}

// A font with the runs, an alpha image when asked, built with the list.
inline ZRESULT MakeFont(CBitmapFont& font, const std::vector<int>& runs, const WCHAR* list, bool alpha,
                        int height = 5) {
  MakeFontImage(font.Image(), runs, height);
  if (alpha) {
    MakeFontAlpha(*font.CreateAlphaImage(), font.Image());
  } else {
    font.DeleteAlphaImage();
  }
  return font.Build(list);
}

}  // namespace testutil
