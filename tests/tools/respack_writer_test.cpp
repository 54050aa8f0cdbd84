/*
 * Tests ResPackWriter, which collects items by numeric id, name and type, compresses each with
 * zlib, and lays out a header, a directory of 92-byte entries in id order, and the data. The first
 * test checks that layout byte by byte. The second checks which items Add refuses. The third reads
 * a written file back through the runtime CResPack reader. The last checks ParseManifest's
 * messages and the syntax it accepts.
 */
#include "tools/respack_writer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/res_pack.h"
#include "platform/system/files.h"

namespace {

using ztools::Bytes;

// The bytes of s, without its terminating zero.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

std::string TempFile(const char* name) {
  // Adding the process id gives tests running in different processes different file names.
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))).string();
}

TEST(ResPackWriter, WritesTheDirectoryLayoutWithIdsAscending) {
  ztools::ResPackWriter w(u"sample");
  std::string err;
  // Items are added as 30, 10, 20, and the directory must list them as 10, 20, 30.
  ASSERT_TRUE(w.Add(30, u"third", u"WAV", Text("ccc"), &err)) << err;
  ASSERT_TRUE(w.Add(10, u"first", u"INO", Text("a"), &err)) << err;
  ASSERT_TRUE(w.Add(20, u"a-name-of-exactly-32-characters!", u"EBM", Text("bb"), &err)) << err;
  Bytes img = w.Build();

  // The header is 100 bytes, followed by one 92-byte entry per item.
  ASSERT_GE(img.size(), 100u + 3 * 92);
  EXPECT_EQ(ztools::GetLE32(&img[96]), 3u);
  EXPECT_EQ(ztools::GetLE16(&img[16]), u's');  // package name, UTF-16
  const uint32_t ids[] = {10, 20, 30};
  const char* data[] = {"a", "bb", "ccc"};
  for (int i = 0; i < 3; ++i) {
    // Entry layout: id at 0, data offset at 4, packed size at 8, unpacked size at 12, the
    // 32-character name at 20 and the 4-character type at 84. So 20 + 64 = 84 and 84 + 8 = 92.
    const uint8_t* e = &img[100 + 92 * i];
    EXPECT_EQ(ztools::GetLE32(e), ids[i]);
    uint32_t off = ztools::GetLE32(e + 4), packed = ztools::GetLE32(e + 8), size = ztools::GetLE32(e + 12);
    EXPECT_EQ(size, std::strlen(data[i]));
    ASSERT_LE(off + packed, img.size());
    // Every item is one zlib stream of exactly its unpacked size.
    Bytes out;
    ASSERT_TRUE(ztools::ZlibUncompress(&img[off], packed, size, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), data[i]);
  }
  // Name: 32 UTF-16 characters from byte 20 (no terminator when full);
  // type: 4 characters from byte 84, zero-padded.
  const uint8_t* second = &img[100 + 92];
  EXPECT_EQ(ztools::GetLE16(second + 20), u'a');
  // 62 = 31 x 2, so this is the 32nd name character, with no room left for a terminator.
  EXPECT_EQ(ztools::GetLE16(second + 20 + 62), u'!');
  EXPECT_EQ(ztools::GetLE16(second + 84), u'E');
  // Byte 84 + 6 is the fourth type character, zero because "EBM" has three.
  EXPECT_EQ(ztools::GetLE16(second + 84 + 6), 0);

  std::u16string name;
  std::vector<ztools::PackEntry> entries;
  ASSERT_TRUE(ztools::ParsePackage(img, name, entries, &err)) << err;
  EXPECT_EQ(name, u"sample");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].type, u"WAV");
  Bytes out;
  EXPECT_TRUE(ztools::InflateItem(img, entries[2], out, &err)) << err;
}

TEST(ResPackWriter, RefusesItemsTheGamesCannotRead) {
  ztools::ResPackWriter w;
  std::string err;
  // Refused in turn: id 0, a repeated id, empty data, a 33-character name and a 5-character type.
  // Only item 5 remains.
  EXPECT_FALSE(w.Add(0, u"zero", u"INO", Text("x"), &err));
  ASSERT_TRUE(w.Add(5, u"five", u"INO", Text("x"), &err));
  EXPECT_FALSE(w.Add(5, u"again", u"INO", Text("y"), &err));
  EXPECT_FALSE(w.Add(6, u"empty", u"INO", Bytes{}, &err));
  EXPECT_FALSE(w.Add(7, u"a-name-of-thirty-three-characters", u"INO", Text("x"), &err));
  EXPECT_FALSE(w.Add(8, u"type", u"LONGT", Text("x"), &err));
  EXPECT_EQ(w.Count(), 1u);
  // A writer with no items refuses to write a file.
  EXPECT_FALSE(ztools::ResPackWriter().WriteFile(TempFile("empty.pak"), &err));
}

TEST(ResPackWriter, PackagesReadBackThroughThePackageReader) {
  ztools::ResPackWriter w(u"roundtrip");
  std::string err;
  Bytes big(70000);
  // 70000 bytes is more than a 16-bit size can hold, and the varied pattern makes the compression
  // work on real content.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  ASSERT_TRUE(w.Add(1000, u"big", u"BIN", big, &err));
  ASSERT_TRUE(w.Add(1002, u"small", u"TXT", Text("hello"), &err));
  std::string path = TempFile("roundtrip.pak");
  ASSERT_TRUE(w.WriteFile(path, &err)) << err;

  std::u16string wpath(path.begin(), path.end());
  CResPack pack(wpath.c_str());
  ASSERT_TRUE(pack.IsOpen());
  uint32_t lo = 0, hi = 0;
  // GetIdRange reports the lowest and highest ids present.
  ASSERT_TRUE(pack.GetIdRange(&lo, &hi));
  EXPECT_EQ(lo, 1000u);
  EXPECT_EQ(hi, 1002u);
  void* block = nullptr;
  uint32_t size = 0;
  // ReadItemById hands back a heap block that the caller frees with std::free.
  ASSERT_TRUE(pack.ReadItemById(1000, &block, &size));
  ASSERT_EQ(size, big.size());
  EXPECT_EQ(std::memcmp(block, big.data(), size), 0);
  std::free(block);
  // "small" is at index 1, the second entry in id order.
  EXPECT_EQ(pack.FindIndexByName(u"small", u"TXT"), 1);
  EXPECT_EQ(pack.FindIndexById(1001), -1);
  pack.Close();
  plat::DeleteFile(path);
}

TEST(ResPackWriter, ManifestErrorsNameFileAndLine) {
  // The cases cover an id lower than the one before, too few fields, non-numeric and zero ids, an
  // overlong type and name, and a manifest with only comments.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"# c\n\n10 INO a a.ini\n9 INO b b.ini\n", "m.txt:4: item id 9 does not follow 10"},
      {"10 INO a\n", "m.txt:1: expected \"id type name path\""},
      {"ten INO a a.ini\n", "m.txt:1: bad item id \"ten\""},
      {"0 INO a a.ini\n", "m.txt:1: bad item id \"0\""},
      {"1 IMAGE a a.ebm\n", "m.txt:1: item type \"IMAGE\" is longer than 4 characters"},
      {"1 EBM a-name-of-thirty-three-characters a.ebm\n", "m.txt:1: item name"},
      {"# only comments\n", "m.txt: the manifest lists no items"},
  };
  for (const Case& c : cases) {
    std::vector<ztools::ManifestItem> items;
    std::string err;
    EXPECT_FALSE(ztools::ParseManifest(c.text, "m.txt", items, &err)) << c.text;
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << "got: " << err;
  }
  std::vector<ztools::ManifestItem> items;
  std::string err;
  // Accepted here: a hex id, runs of spaces, a path containing spaces with trailing blanks and CR
  // trimmed, and a last line with no newline.
  ASSERT_TRUE(ztools::ParseManifest("0x10 EBM pic  my pictures/a b.ebm \r\n32 INO t t.ini", "m", items, &err)) << err;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 16u);
  EXPECT_EQ(items[0].path, "my pictures/a b.ebm");
  // Line numbers count from 1.
  EXPECT_EQ(items[1].line, 2);
}

}  // namespace
