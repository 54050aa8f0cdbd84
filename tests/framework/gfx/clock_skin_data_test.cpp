// The clock skins the build installs: every folder below TimeSkins/ makes a
// font of the island's clock glyphs ("time_clock_skin" "font_chars" of the
// gui description), and its plate and night look load with their alpha.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/gfx/bitmap_font.h"
#include "platform/kit/image_io.h"
#include "platform/kit/surface.h"
#include "platform/system/text.h"

namespace {

// The clock's glyph list as the island's gui description names it.
std::string ClockFontChars() {
  std::ifstream in(std::string(ZEPH_SOURCE_DIR) + "/data/gui/gui.ini");
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inSection = line == "[time_clock_skin]";
    if (inSection && line.rfind("font_chars=", 0) == 0) return line.substr(11);
  }
  return "";
}

TEST(ClockSkinData, EverySkinMakesTheClockFontAndItsPlates) {
  const std::string chars = ClockFontChars();
  ASSERT_FALSE(chars.empty());
  const std::filesystem::path root = std::string(ZEPH_BINARY_DIR) + "/data/TimeSkins";
  int skins = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    SCOPED_TRACE(entry.path().string());
    ++skins;
    const std::string dir = entry.path().string() + "/";
    auto font = std::make_unique<CBitmapFont>();
    ASSERT_NE(nullptr, CreateFontFromFiles(nullptr, font.get(), plat::Utf8ToUtf16(dir + "Time_font.bmp").c_str(),
                                           plat::Utf8ToUtf16(dir + "Time_font.png").c_str(),
                                           plat::Utf8ToUtf16(chars).c_str()));
    EXPECT_EQ(static_cast<int>(chars.size()), font->GetAnsiGlyphCount());
    for (const char* plate : {"Time_back.png", "Time_night.png"}) {
      plat::Surface image, alpha;
      EXPECT_EQ(0, plat::LoadImageFromFile(dir + plate, image, &alpha)) << plate;
      EXPECT_EQ(200, image.Width());
      EXPECT_TRUE(alpha.IsValid()) << plate;
    }
  }
  EXPECT_GE(skins, 1);
}

}  // namespace
