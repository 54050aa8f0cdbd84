/*
 * Loads a CBitmapFont's glyph image, and optionally an alpha image, from memory, files or resource
 * packs, then builds its glyph runs through the kit. When an alpha image is present, each build
 * also fills 256-entry tables that map a character's ANSI code page byte to its glyph rectangle;
 * GetAnsiGlyph reads them back. Every loader ends in LoadFontImagesFromMemory, which takes
 * ownership of the data blocks and frees them. One process-wide default font is decompressed from
 * a module resource on first request and shared under a mutex until destroyed.
 */
#include "framework/gfx/bitmap_font.h"

#include <zlib.h>

#include <cstdlib>
#include <mutex>
#include <new>

#include "framework/core/res_pack.h"
#include "framework/gfx/module_resources.h"
#include "platform/system/text.h"

// --- CBitmapFont ---------------------------------------------------------------

CBitmapFont::CBitmapFont() = default;

CBitmapFont::~CBitmapFont() = default;

// The alpha surface is created only once; a failed allocation returns null, which LoadAlpha treats
// as having no alpha image.
CImageSurface* CBitmapFont::CreateAlphaImage() {
  if (!m_pAlpha) m_pAlpha.reset(new (std::nothrow) CImageSurface);
  return m_pAlpha.get();
}

void CBitmapFont::DeleteAlphaImage() { m_pAlpha.reset(); }

ZRESULT CBitmapFont::Build(const WCHAR* list, uint32_t separatorColor, uint32_t flags,
                           const plat::KitFontParams* params) {
  // The kit finds the runs on row 0; the ANSI tables take their rectangles
  // from it, so both agree on what each run is.
  ZRESULT r = plat::KitFont::Build(list, separatorColor, flags, params);
  // The ANSI tables are rebuilt only when an alpha image exists, and a null list falls back to the
  // English charset list. The kit's result is returned whatever the tables end up holding.
  if (m_pAlpha) BuildAnsiTables(list ? list : GetCharsetList(kCharsetEN));
  return r;
}

void CBitmapFont::BuildAnsiTables(const WCHAR* list) {
  // The tables are allocated once and reused by later builds; if either allocation fails, both are
  // dropped and GetAnsiGlyph finds no glyphs.
  if (!m_pGlyphRects) {
    m_pGlyphRects.reset(new (std::nothrow) plat::Rect[256]);
    m_pGlyphPresent.reset(new (std::nothrow) int[256]);
    if (!m_pGlyphRects || !m_pGlyphPresent) {
      m_pGlyphRects.reset();
      m_pGlyphPresent.reset();
      m_nGlyphCount = 0;
      return;
    }
  }
  for (int i = 0; i < 256; ++i) {
    m_pGlyphRects[i] = plat::Rect{};
    m_pGlyphPresent[i] = 0;
  }
  m_nGlyphCount = 0;
  // An unbuilt font leaves every table entry cleared and the count at 0.
  if (!IsBuilt()) return;
  for (const WCHAR* c = list; *c; ++c) {
    unsigned char code = 0;
    // Characters the code page cannot show count as code 0: their run is
    // dropped, the list goes on with the next run.
    if (!plat::WideToByte(*c, &code) || code == 0) continue;
    const plat::Rect* glyph = Glyph(*c);
    if (!glyph) continue;  // the list is longer than the runs
    m_pGlyphRects[code] = *glyph;
    m_pGlyphPresent[code] = 1;
    ++m_nGlyphCount;
  }
}

ZRESULT CBitmapFont::BuildWithCharset(uint32_t flag) { return Build(GetCharsetList(flag), plat::kColorKeyRGB, 0); }

// Null when no tables exist or the code got no glyph in the last build.
const plat::Rect* CBitmapFont::GetAnsiGlyph(uint8_t code) const {
  if (!m_pGlyphPresent || !m_pGlyphPresent[code]) return nullptr;
  return &m_pGlyphRects[code];
}

// --- Loaders -------------------------------------------------------------------

namespace {

// Loads the alpha image into the font; a failure leaves the font without one.
void LoadAlpha(CBitmapFont* font, const uint8_t* data, uint32_t size) {
  CImageSurface* alpha = font->CreateAlphaImage();
  if (!alpha || ZFailed(LoadImageData(data, size, *alpha))) font->DeleteAlphaImage();
}

ZRESULT BuildWithChars(CBitmapFont* font, const WCHAR* chars) {
  uint32_t charset = CharsetFromName(chars);
  return charset ? font->BuildWithCharset(charset) : font->Build(chars, plat::kColorKeyRGB, 0);
}

}  // namespace

// Frees image and alpha on every path, including a null font, so callers hand over both blocks and
// must not release them. Passing no alpha leaves the font's alpha image as it was; a failing alpha
// load removes it without failing the call.
ZRESULT LoadFontImagesFromMemory(CBitmapFont* font, uint32_t /*createFlags*/, void* image, uint32_t imageSize,
                                 void* alpha, uint32_t alphaSize) {
  ZRESULT r = Z_E_INVALIDARG;
  if (font) {
    r = image && imageSize ? LoadImageData(static_cast<const uint8_t*>(image), imageSize, font->Image())
                           : Z_E_INVALIDARG;
    if (ZSucceeded(r) && alpha) LoadAlpha(font, static_cast<const uint8_t*>(alpha), alphaSize);
  }
  std::free(image);
  std::free(alpha);
  return r;
}

ZRESULT LoadFontImagesFromFiles(CBitmapFont* font, uint32_t createFlags, const WCHAR* imagePath,
                                const WCHAR* alphaPath) {
  if (!font) return Z_E_INVALIDARG;
  void* image = nullptr;
  uint32_t imageSize = 0;
  ZRESULT r = ReadFileToBlock(imagePath, &image, &imageSize);
  if (ZFailed(r)) {
    // A failed image read also destroys the image the font already held.
    font->Image().Destroy();
    return r;
  }
  void* alpha = nullptr;
  uint32_t alphaSize = 0;
  // An unreadable alpha file is not an error: the font just goes on without an alpha image.
  if (alphaPath && ZFailed(ReadFileToBlock(alphaPath, &alpha, &alphaSize))) {
    font->DeleteAlphaImage();
    alpha = nullptr;
  }
  return LoadFontImagesFromMemory(font, createFlags, image, imageSize, alpha, alphaSize);
}

// Returns the caller's font on success and null on any failure; an alphaId of 0 means no alpha
// image.
CBitmapFont* CreateFontFromPack(const CResPackList* packs, CBitmapFont* font, uint32_t imageId, uint32_t alphaId,
                                const WCHAR* chars) {
  if (!packs || !font) return nullptr;
  void* image = nullptr;
  uint32_t imageSize = 0;
  if (!packs->ReadItem(imageId, &image, &imageSize)) return nullptr;
  void* alpha = nullptr;
  uint32_t alphaSize = 0;
  if (alphaId == 0 || !packs->ReadItem(alphaId, &alpha, &alphaSize)) {
    alpha = nullptr;
    font->DeleteAlphaImage();
  }
  // The blocks read from the packs now belong to LoadFontImagesFromMemory, which frees them.
  if (ZFailed(LoadFontImagesFromMemory(font, 0, image, imageSize, alpha, alphaSize))) return nullptr;
  return ZFailed(BuildWithChars(font, chars)) ? nullptr : font;
}

CBitmapFont* CreateFontFromFiles(const CResPackList* /*packs*/, CBitmapFont* font, const WCHAR* imagePath,
                                 const WCHAR* alphaPath, const WCHAR* chars) {
  if (!font) return nullptr;
  // Without an alpha path, an alpha image from an earlier load is removed, so the build below
  // skips the ANSI tables.
  if (!alphaPath) font->DeleteAlphaImage();
  if (ZFailed(LoadFontImagesFromFiles(font, 2, imagePath, alphaPath))) return nullptr;
  return ZFailed(BuildWithChars(font, chars)) ? nullptr : font;
}

// --- The built-in default font ----------------------------------------------------

namespace {

enum class DefaultFontState { kUntried, kFailed, kBuilt };

struct DefaultFont {
  std::mutex mutex;
  DefaultFontState state = DefaultFontState::kUntried;
  CBitmapFont* font = nullptr;
  ~DefaultFont() { delete font; }
};

// A function-local static, so its destructor deletes the font at program exit if
// DestroyDefaultFont never ran.
DefaultFont& TheDefaultFont() {
  static DefaultFont d;
  return d;
}

}  // namespace

// The state moves to kFailed before the attempt, so a failure is never retried: later calls return
// the null font at once. Once built, every call returns the same font.
CBitmapFont* CreateDefaultFont() {
  DefaultFont& d = TheDefaultFont();
  std::lock_guard<std::mutex> guard(d.mutex);
  if (d.state != DefaultFontState::kUntried) return d.font;

  d.state = DefaultFontState::kFailed;
  const ModuleResource* res = FindModuleResource(nullptr, kDefaultFontResourceId, kDefaultFontResourceType);
  if (!res || !res->data || res->size == 0) return nullptr;
  auto* image = static_cast<uint8_t*>(std::malloc(kDefaultFontInflateBuffer));
  if (!image) return nullptr;
  // length is the buffer size going in and the decompressed size coming out.
  uLongf length = kDefaultFontInflateBuffer;
  if (::uncompress(image, &length, res->data, res->size) != Z_OK) {
    std::free(image);
    return nullptr;
  }
  auto* font = new (std::nothrow) CBitmapFont;
  if (!font) {
    std::free(image);
    return nullptr;
  }
  // A font whose image or build fails is kept without glyphs: drawing with it
  // fails in the kit.
  if (ZSucceeded(LoadFontImagesFromMemory(font, 0, image, static_cast<uint32_t>(length), nullptr, 0))) {
    font->BuildWithCharset(kCharsetEN);
  }
  d.font = font;
  d.state = DefaultFontState::kBuilt;
  return font;
}

// Returns 1 only when a font was deleted; the state then returns to kUntried so the next
// CreateDefaultFont loads it again. After a failed load it returns 0 and the failed state stays.
int DestroyDefaultFont() {
  DefaultFont& d = TheDefaultFont();
  std::lock_guard<std::mutex> guard(d.mutex);
  if (!d.font) return 0;
  delete d.font;
  d.font = nullptr;
  d.state = DefaultFontState::kUntried;
  return 1;
}

// Any failure, not only a lack of memory, gives Z_E_OUTOFMEMORY.
ZRESULT EnsureDefaultFont() { return CreateDefaultFont() ? Z_OK : Z_E_OUTOFMEMORY; }

// Never loads; it stays null until CreateDefaultFont has succeeded.
CBitmapFont* GetDefaultFont() {
  DefaultFont& d = TheDefaultFont();
  std::lock_guard<std::mutex> guard(d.mutex);
  return d.font;
}
