// The default data the build made: every package opens, every item reads and
// holds what its type says, every description text parses, and the package
// descriptions name items that exist. Also the built-in default font.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/data_seed.h"
#include "framework/core/default_font_data.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

#include <zlib.h>

namespace {

const std::string kDataDir = std::string(ZEPH_BINARY_DIR) + "/data";
const std::set<std::string> kStores = {"gui", "landscape", "buildings", "terrain", "human", "addon", "sound", "game"};

// Keys whose values are resource ids of items that must exist.
bool IsIdKey(const std::string& k) {
  static const char* kSuffixes[] = {"_ID", "_AID", "_font", "_font_a", "RCID", "press_sound"};
  static const std::set<std::string> kExact = {"image",  "image_a", "spriteID", "maskID", "levDescID",
                                               "font",   "font_a",  "track",    "track_a", "knob",
                                               "knob_a", "back",    "back_a",   "fill",    "fill_a"};
  if (kExact.count(k)) return true;
  for (const char* s : kSuffixes) {
    size_t n = std::strlen(s);
    if (k.size() >= n && k.compare(k.size() - n, n, s) == 0) return true;
  }
  return false;
}

// A level text of the paddle game: levels of 27 rows of 16 characters, each
// row closed by CR LF, and one padding byte at the end.
bool IsLevelText(const std::vector<uint8_t>& d) {
  if (d.size() < 487 || (d.size() - 1) % 486 != 0 || d[0] == 0) return false;
  for (size_t i = 0; i + 1 < d.size(); i += 18) {
    for (size_t j = 0; j < 16; ++j)
      if (d[i + j] < 0x20 || d[i + j] > 0x7E) return false;
    if (d[i + 16] != '\r' || d[i + 17] != '\n') return false;
  }
  return true;
}

struct Item {
  uint32_t id;
  std::vector<uint8_t> data;
};

class DataPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes;
    std::string listPath = kDataDir + "/" + kDataListFile;
    ASSERT_TRUE(plat::ReadWholeFile(listPath, bytes, 64 << 20)) << listPath << " missing: build the zeph_data target";
    std::string err;
    ASSERT_TRUE(ParseDataPackageList(std::string(bytes.begin(), bytes.end()), listPath, list_, &err)) << err;
    ASSERT_FALSE(list_.keys.empty());
  }
  DataPackageList list_;
};

TEST_F(DataPackages, EveryItemReadsAndEveryDescriptionParses) {
  CResPackList packs;
  std::map<uint32_t, std::u16string> allIds;  // id -> package path
  std::map<std::string, int> storeDocs;
  for (const DataKeyEntry& key : list_.keys) {
    uint32_t lastMax = 0;
    for (const DataPackageEntry& p : key.packages) {
      SCOPED_TRACE(p.file);
      std::u16string path = plat::Utf8ToUtf16(kDataDir + "/" + p.file);
      ASSERT_GE(packs.AddPack(path.c_str()), 0);
      CResPack* pack = packs.GetPack(packs.GetCount() - 1);
      uint32_t lo = 0, hi = 0;
      ASSERT_TRUE(pack->GetIdRange(&lo, &hi));
      EXPECT_GT(lo, lastMax) << "id ranges of the packages overlap";
      lastMax = hi;

      std::vector<Item> items;
      for (int i = 0; i < pack->GetItemCount(); ++i) {
        void* block = nullptr;
        uint32_t size = 0;
        uint32_t id = pack->GetItemId(i);
        ASSERT_TRUE(pack->ReadItemAt(i, &block, &size)) << "item " << id;
        const uint8_t* b = static_cast<const uint8_t*>(block);
        items.push_back(Item{id, std::vector<uint8_t>(b, b + size)});
        std::free(block);
        EXPECT_TRUE(allIds.emplace(id, path).second) << "id " << id << " in two packages";
      }
      // Every item holds what its type says.
      for (size_t i = 0; i < items.size(); ++i) {
        const std::vector<uint8_t>& d = items[i].data;
        SCOPED_TRACE("item " + std::to_string(items[i].id));
        if (d.size() >= 4 && std::memcmp(d.data(), "eBM", 4) == 0) {
          uint32_t w = d[8] | d[9] << 8 | d[10] << 16, h = d[12] | d[13] << 8 | d[14] << 16;
          bool grey = std::memcmp(d.data() + 4, "8GA", 4) == 0;
          EXPECT_EQ(d.size(), 48 + w * h * (grey ? 1 : 2));
        } else if (d.size() >= 4 && std::memcmp(d.data(), "RIFF", 4) == 0) {
          EXPECT_EQ(std::memcmp(d.data() + 8, "WAVE", 4), 0);
          EXPECT_EQ(d[24] | d[25] << 8, 22050);
        } else if (d.size() > 1084 && std::memcmp(d.data() + 1080, "M.K.", 4) == 0) {
          EXPECT_EQ(d[951], 0) << "the module restarts from its first pattern";
        } else if (IsLevelText(d)) {
          // A paddle game's level text: whole levels and the padding byte.
        } else {
          CInoFile doc;
          void* copy = std::malloc(d.size());
          std::memcpy(copy, d.data(), d.size());
          ASSERT_EQ(doc.LoadFromMemory(copy, static_cast<int>(d.size()), u"mem"), 0);
          EXPECT_GT(doc.GetSectionCount(), 0);
        }
      }
      // The smallest id is the description: filter, store type and its texts.
      CInoFile desc;
      void* copy = std::malloc(items[0].data.size());
      std::memcpy(copy, items[0].data.data(), items[0].data.size());
      ASSERT_EQ(desc.LoadFromMemory(copy, static_cast<int>(items[0].data.size()), u"mem"), 0);
      CInoSection* main = desc.FindSection("main");
      ASSERT_NE(main, nullptr);
      ASSERT_NE(main->FindValue("filter"), nullptr);
      EXPECT_STREQ(main->FindValue("filter"), key.filter.c_str());
      ASSERT_NE(main->FindValue("type"), nullptr);
      std::string type = main->FindValue("type");
      EXPECT_TRUE(kStores.count(type)) << type;
      int count = main->GetInt("count", 0);
      EXPECT_GT(count, 0);
      for (int i = 1; i <= count; ++i) {
        uint32_t id = main->GetUInt(std::to_string(i).c_str(), 0);
        auto it = std::find_if(items.begin(), items.end(), [&](const Item& x) { return x.id == id; });
        ASSERT_NE(it, items.end()) << "description text " << id << " is not in the package";
        storeDocs[type]++;
      }
    }
  }
  // The stores the main program refuses to start without.
  for (const char* s : {"gui", "landscape", "buildings", "terrain", "human"}) EXPECT_GT(storeDocs[s], 0) << s;

  // Every id a description text names is an item of some package.
  for (const auto& [id, path] : allIds) {
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(packs.ReadItem(id, &block, &size));
    bool isText = size > 24 && static_cast<uint8_t*>(block)[2] == 0x2A;
    if (isText) {
      CInoFile doc;
      ASSERT_EQ(doc.LoadFromMemory(block, static_cast<int>(size), u"mem"), 0);
      // A game store's levels name objects ("en_%d_ID", "prz_%d_ID"): each
      // is the "ID" of one of its "enemy" sections, not a package item.
      std::set<uint32_t> objects;
      for (int s = 0; s < doc.GetSectionCount(); ++s)
        if (std::strcmp(doc.GetSection(s)->GetName(), "enemy") == 0) objects.insert(doc.GetSection(s)->GetUInt("ID", 0));
      for (int s = 0; s < doc.GetSectionCount(); ++s) {
        CInoSection* sec = doc.GetSection(s);
        const bool level = std::strcmp(sec->GetName(), "level") == 0;
        uint32_t off = 0;
        const char *k, *v;
        while (sec->NextRecord(&off, &k, &v)) {
          if (level && IsIdKey(k)) {
            uint32_t object = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
            EXPECT_TRUE(object == 0 || objects.count(object)) << "[level] " << k << "=" << v << " names no object";
            continue;
          }
          if (!IsIdKey(k)) continue;
          uint32_t ref = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
          EXPECT_TRUE(ref == 0 || allIds.count(ref))
              << "[" << sec->GetName() << "] " << k << "=" << v << " names no item";
        }
      }
    } else {
      std::free(block);
    }
  }
}

TEST(DefaultFont, InflatesToThe565FontImage) {
  std::vector<uint8_t> img(100000);
  uLongf len = static_cast<uLongf>(img.size());
  ASSERT_EQ(uncompress(img.data(), &len, g_DefaultFontData, g_DefaultFontDataSize), Z_OK);
  ASSERT_EQ(len, kDefaultFontImageSize);
  EXPECT_EQ(std::memcmp(img.data(), "eBM\0" "565\0", 8), 0);
  auto le32 = [&](size_t at) { return img[at] | img[at + 1] << 8 | img[at + 2] << 16 | img[at + 3] << 24; };
  EXPECT_EQ(le32(8), 2740);
  EXPECT_EQ(le32(12), 18);
  EXPECT_EQ(le32(16), 2740 * 18 * 2);
  EXPECT_EQ(le32(20), 1);
  EXPECT_EQ(le32(28), 0xFF00FF);
  // Row 0: 161 white runs of 8 pixels, 17 apart, on magenta.
  int runs = 0;
  for (int x = 0; x < 2740; ++x) {
    uint16_t p = static_cast<uint16_t>(img[48 + 2 * x] | img[49 + 2 * x] << 8);
    bool inRun = x < 161 * 17 && x % 17 < 8;
    EXPECT_EQ(p, inRun ? 0xFFFF : 0xF81F) << x;
    runs += x % 17 == 0 && inRun;
  }
  EXPECT_EQ(runs, 161);
}

// Our texts as a player reads them: misspellings once mended in our data
// do not come back, and the economy report, written in the first minutes of
// a day, speaks of that day as beginning.
TEST(DataTexts, MendedWordingStays) {
  const std::string dataDir = std::string(ZEPH_SOURCE_DIR) + "/data";
  const char* const kWrong[] = {"stockv", "exchage", "don`t", "stood at the end of #D"};
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir)) {
    const std::string name = entry.path().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plat::ReadWholeFile(name, bytes, 64 << 20)) << name;
    const std::string text(bytes.begin(), bytes.end());
    ++files;
    for (const char* wrong : kWrong) EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << " in " << name;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
