// Fonts described by the keys of a description section.
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"

// Turns a section's keys into a font: reads the image id, the alpha id and the optional character
// list, then hands them to CreateFontFromPack; CreateFontFromPrefix only derives the three key
// names from a prefix and calls it.
CBitmapFont* CreateFontFromSection(const CResPackList* packs, CBitmapFont* font, const CInoSection* section,
                                   const char* imageKey, const char* alphaKey, const char* listKey) {
  if (!section || !imageKey) return nullptr;
  CWideString chars;
  // A missing list key or value passes null, which CreateFontFromPack takes as "@EN".
  const bool hasChars = listKey && section->GetString(listKey, chars);
  // Without an alpha key the id is 0, so the font gets no alpha image.
  const uint32_t alphaId = alphaKey ? section->GetUInt(alphaKey, 0) : 0;
  const uint32_t imageId = section->GetUInt(imageKey, 0);
  return CreateFontFromPack(packs, font, imageId, alphaId, hasChars ? chars.c_str() : nullptr);
}

CBitmapFont* CreateFontFromPrefix(const CResPackList* packs, CBitmapFont* font, const CInoSection* section,
                                  const char* prefix) {
  if (!prefix) return nullptr;
  // With prefix "text" the keys are "text_font", "text_font_a" and "text_font_chars".
  const std::string image = std::string(prefix) + "_font";
  const std::string alpha = image + "_a";
  const std::string chars = image + "_chars";
  return CreateFontFromSection(packs, font, section, image.c_str(), alpha.c_str(), chars.c_str());
}
