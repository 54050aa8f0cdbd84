// The sky's objects on made-up images: packages written for the test (images
// by id, registered in the program's package list) and sections in the
// landscape store, both gone after the test.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/wide_string.h"
#include "island/core/game_clock.h"
#include "platform/system/temp_home.h"
#include "tools/ebm_writer.h"
#include "tools/respack_writer.h"

namespace sky_test {

class SkyTest : public ::testing::Test {
 protected:
  void SetUp() override { LandscapeStore().NewDocument(0); }
  void TearDown() override {
    for (const std::string& path : packs_) g_ResPackList.RemovePackByPath(CWideString::FromUtf8(path).c_str());
    ResetAllStores();
    g_GameClock.SetGameTime(0);
    g_GameClock.SetDisplayedTime(0);
  }

  // An RGB565 image (eBM "565", so alpha images can hold any raw pixel).
  void Image(uint32_t id, int w, int h, const std::function<uint16_t(int, int)>& pixel) {
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
    std::string error;
    ASSERT_TRUE(writer_.Add(id, u"img", u"EBM", ztools::EncodeEbm565(px.data(), w, h), &error)) << error;
  }
  void Solid(uint32_t id, int w, int h, uint16_t colour) {
    Image(id, w, h, [colour](int, int) { return colour; });
  }
  // Writes the images added so far as one package and registers it.
  void Publish() {
    const std::string path = home_.path() + "/sky" + std::to_string(packs_.size()) + ".pak";
    std::string error;
    ASSERT_TRUE(writer_.WriteFile(path, &error)) << error;
    ASSERT_GE(g_ResPackList.AddPack(CWideString::FromUtf8(path).c_str()), 0);
    packs_.push_back(path);
    writer_ = ztools::ResPackWriter();
  }
  CInoSection* Section(const char* name, std::initializer_list<std::pair<const char*, std::string>> keys) {
    CInoFile& store = LandscapeStore();
    CInoSection* s = store.GetSection(store.AddSection(store.GetDocumentCount() - 1, name, 512));
    for (const auto& [k, v] : keys) s->SetValue(k, v.c_str());
    return s;
  }
  // The game clock at an hour of day 1 (20:00 to 05:00 is night).
  static void SetHour(int hour) {
    const uint32_t t = CGameClock::SetHourOfDay(kGameDay, hour);
    g_GameClock.SetGameTime(t);
    g_GameClock.SetDisplayedTime(t);
  }

  testutil::TempHome home_;
  ztools::ResPackWriter writer_;
  std::vector<std::string> packs_;
};

}  // namespace sky_test
