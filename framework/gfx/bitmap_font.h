// Bitmap fonts: `CBitmapFont`, the kit's bitmap font with an optional alpha
// image for soft edges, and the loaders that build one from resource
// packages, files or a window's description keys.
//
// Font image: row 0 is the separator row; every run of non-separator pixels
// on it closed by a separator pixel is one glyph, drawn from row 1 down (the
// layout of kit_font.h). The n-th run is the n-th character of the font's
// character list: a literal text, or one of the built-in lists "@EN", "@ENRU"
// and "@RU" (char_lists.h).
//
// A font without an alpha image is drawn by the kit's text call (UTF-16
// text, the kit's own glyph table). A font with an alpha image is drawn glyph
// by glyph with alpha blits (DrawBitmapText in text_draw.h), from a 256-entry
// table indexed by the character's byte in the ANSI code page (Windows-1252):
// list characters the code page cannot show have no entry in that table, and
// their runs are skipped while the list still advances, so run n stays
// character n.
//
// Ownership: a font owns its image, its alpha image and its tables. Threads:
// one thread at a time builds a font; a built font may be drawn from several.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/gfx/char_lists.h"
#include "framework/gfx/image_surface.h"
#include "platform/kit/kit_font.h"
#include "platform/system/types.h"

class CResPackList;
class CInoSection;

class CBitmapFont : public plat::KitFont {
 public:
  CBitmapFont();
  ~CBitmapFont() override;

  // Builds the ANSI glyph tables (fonts with an alpha image), then the kit's
  // font, from the image and the list (null: the 95 ASCII characters) with the
  // separator colour (a colour value), the kit flags and parameters. Z_OK,
  // Z_E_INVALIDARG for an empty list, ZE_NOSECTION when the image has no
  // pixels.
  ZRESULT Build(const WCHAR* list, uint32_t separatorColor = plat::kColorKeyRGB, uint32_t flags = 0,
                const plat::KitFontParams* params = nullptr);
  // Build with the list of kCharsetEN, kCharsetENRU or kCharsetRU (any other
  // flag: no list), separator magenta, flags 0.
  ZRESULT BuildWithCharset(uint32_t flag);

  // The alpha image, or null for a font without soft edges.
  CImageSurface* GetAlphaImage() const { return m_pAlpha.get(); }
  CImageSurface* CreateAlphaImage();  // the existing one, or a new empty one
  void DeleteAlphaImage();

  // The glyph rectangle of an ANSI byte from the last build's tables; null
  // when the byte has no glyph or the font has no tables.
  const plat::Rect* GetAnsiGlyph(uint8_t code) const;
  // Glyphs stored in the tables by the last build (0 without an alpha image).
  int GetAnsiGlyphCount() const { return m_nGlyphCount; }

 private:
  void BuildAnsiTables(const WCHAR* list);

  std::unique_ptr<CImageSurface> m_pAlpha;
  std::unique_ptr<plat::Rect[]> m_pGlyphRects;  // 256, allocated at the first build
  std::unique_ptr<int[]> m_pGlyphPresent;       // 256
  int m_nGlyphCount = 0;
};

// Loads the font's image from a block and, when an alpha block is given, its
// alpha image (created when the font has none). Blocks come from the C heap
// and are always freed. A failing alpha image is deleted and still counts as
// success. Z_OK or the image's error; Z_E_INVALIDARG without a font.
ZRESULT LoadFontImagesFromMemory(CBitmapFont* font, uint32_t createFlags, void* image, uint32_t imageSize,
                                 void* alpha, uint32_t alphaSize);
// The same from files (alpha path may be null).
ZRESULT LoadFontImagesFromFiles(CBitmapFont* font, uint32_t createFlags, const WCHAR* imagePath,
                                const WCHAR* alphaPath);

// Reads the image (and, when alphaId is not 0, the alpha image: a missing one
// leaves the font without) from the packages, loads them and builds with the
// list chosen from `chars`: "@ENRU", "@EN", "@RU" name the built-in lists, any
// other text is the list itself, null means "@EN". The font, or null on any
// failure. The caller owns the font either way.
CBitmapFont* CreateFontFromPack(const CResPackList* packs, CBitmapFont* font, uint32_t imageId, uint32_t alphaId,
                                const WCHAR* chars);
// The same from image files (the package list is not used), with kit create
// flags 2.
CBitmapFont* CreateFontFromFiles(const CResPackList* packs, CBitmapFont* font, const WCHAR* imagePath,
                                 const WCHAR* alphaPath, const WCHAR* chars);
// From a description section: the image id and alpha id are unsigned values
// (default 0), the list a string (absent: "@EN"). Null without a section or an
// image key, or when the font cannot be made.
CBitmapFont* CreateFontFromSection(const CResPackList* packs, CBitmapFont* font, const CInoSection* section,
                                   const char* imageKey, const char* alphaKey, const char* listKey);
// From the keys "<prefix>_font", "<prefix>_font_a" and "<prefix>_font_chars"
// of a section (e.g. prefix "text").
CBitmapFont* CreateFontFromPrefix(const CResPackList* packs, CBitmapFont* font, const CInoSection* section,
                                  const char* prefix);

// The built-in default font, built from the program's embedded image with the
// "@EN" list at the first call; later calls return the first call's result
// (null when the image could not be inflated).
CBitmapFont* CreateDefaultFont();
// Deletes the default font (a later CreateDefaultFont builds it again); 1, or
// 0 when there is none.
int DestroyDefaultFont();

// Creates the built-in default font once (CreateDefaultFont); Z_OK, or
// Z_E_OUTOFMEMORY when it cannot be created.
ZRESULT EnsureDefaultFont();
// The default font when it has been created, else null (never creates it).
CBitmapFont* GetDefaultFont();

// Size of the buffer the default font's image is inflated into.
constexpr uint32_t kDefaultFontInflateBuffer = 100000;
