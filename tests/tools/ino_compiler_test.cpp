/*
 * Tests the compiler that turns INI-style text into the binary section image that CInoFile reads.
 * Each compiled image is copied into a malloc block, loaded through LoadFromMemory, and then
 * queried by section and key. This checks results as the runtime reader sees them. One test pins
 * the exact bytes and CRC of a small image. Another feeds each listed malformed source and expects
 * a message that begins with file:line.
 */
#include "tools/ino_compiler.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/ino_file.h"

namespace {

using ztools::Bytes;

// Loads a compiled item the way the programs load description items.
int Load(CInoFile& store, const Bytes& image) {
  // LoadFromMemory gets its own heap copy of the image rather than the vector's storage. A return
  // of 0 means the load succeeded, which the tests assert.
  void* block = std::malloc(image.size());
  std::memcpy(block, image.data(), image.size());
  return store.LoadFromMemory(block, static_cast<int>(image.size()), u"mem");
}

TEST(InoCompiler, KeepsOrderDuplicatesAndTextAsWritten) {
  // The source covers # and ; comments, blank lines, trimming around unquoted values, a repeated
  // key, backslashes kept literal outside quotes, quoted values with escapes, an empty value, '='
  // inside a value, CRLF line ends, and UTF-8 text outside ASCII.
  const char* src =
      "# comment\n"
      "; another comment\n"
      "\n"
      "[main]\n"
      "  filter = 1.0  \n"
      "key=first\n"
      "key=second\n"
      "label=Two\\nlines stay literal\n"
      "spaced=\"  kept  \"\n"
      "escaped=\"a\\\"b\\\\c\\n\\x80\"\n"
      "empty=\n"
      "eq=a=b\n"
      "[other]\r\n"
      "caf\xC3\xA9=\xE2\x82\xAC 5\r\n";
  Bytes image;
  std::string err;
  ASSERT_TRUE(ztools::CompileInoText(src, "t.ini", image, &err)) << err;

  CInoFile store;
  ASSERT_EQ(Load(store, image), 0);
  CInoSection* main = store.FindSection("main");
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->FindValue("filter"), "1.0");
  EXPECT_STREQ(main->FindValue("key"), "first");  // the first of a repeated key
  EXPECT_STREQ(main->FindValue("label"), "Two\\nlines stay literal");
  EXPECT_STREQ(main->FindValue("spaced"), "  kept  ");
  EXPECT_STREQ(main->FindValue("escaped"), "a\"b\\c\n\x80");
  EXPECT_STREQ(main->FindValue("empty"), "");
  // Only the first '=' splits the key from the value.
  EXPECT_STREQ(main->FindValue("eq"), "a=b");
  // Records in source order, duplicates included.
  uint32_t off = 0;
  const char *k, *v;
  std::string keys;
  while (main->NextRecord(&off, &k, &v)) keys += std::string(k) + ",";
  EXPECT_EQ(keys, "filter,key,key,label,spaced,escaped,empty,eq,");
  // UTF-8 source becomes Windows-1252 text (e-acute 0xE9, euro sign 0x80).
  CInoSection* other = store.FindSection("other");
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->FindValue("caf\xE9"), "\x80 5");
}

TEST(InoCompiler, OutputIsTheStoresOwnImageAndReproducible) {
  Bytes a, b;
  std::string err;
  // Compiling the same text twice must give identical bytes, so the output holds nothing that
  // varies between runs.
  ASSERT_TRUE(ztools::CompileInoText("[main]\nVersion=1.0\n", "v.ini", a, &err)) << err;
  ASSERT_TRUE(ztools::CompileInoText("[main]\nVersion=1.0\n", "v.ini", b, &err)) << err;
  // Header (24), section header record (10), the record (16).
  ASSERT_EQ(a.size(), 50u);
  EXPECT_EQ(a, b);
  // The first 16-bit field equals the header size, 24.
  EXPECT_EQ(ztools::GetLE16(&a[0]), 24);
  EXPECT_EQ(ztools::GetLE16(&a[2]), 0x102A);
  // The CRC covers everything after the header: 26 = 50 - 24 bytes, the section record plus the
  // key record.
  EXPECT_EQ(ztools::GetLE32(&a[4]), ztools::Crc32(&a[24], 26));
  for (int i = 8; i < 24; ++i) EXPECT_EQ(a[i], 0) << "tick counts are zero";
  // The section record is 10 bytes: a 16-bit length of 10 that counts itself, "[main]", a zero and
  // a 0x0a byte.
  EXPECT_EQ(std::memcmp(&a[24], "\x0a\x00[main]\x00\x0a", 10), 0);
  // The key record is 16 bytes: 2 for the length, 8 for "Version\0", 4 for "1.0\0" and 2 for the
  // closing 0x0a and 0x00.
  EXPECT_EQ(std::memcmp(&a[34], "\x10\x00Version\x00" "1.0\x00\x0a\x00", 16), 0);
}

TEST(InoCompiler, BrokenSourcesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"key=value\n", "d.ini:1: \"key=value\" before the first section"},
      {"[main]\njust words\n", "d.ini:2: expected \"[section]\" or \"key=value\""},
      {"[main\n", "d.ini:1: a section header needs its closing \"]\""},
      {"[main] x\n", "d.ini:1: text after the section header"},
      {"[]\n", "d.ini:1: empty section name"},
      {"[a]\n[b]\n\n[a]\n", "d.ini:4: section [a] is already defined at line 1"},
      {"[[a]]\n[[a]]\n[a]\n[a]\n", "d.ini:4: section [a] is already defined at line 3"},
      {"[a]\n=value\n", "d.ini:2: empty key"},
      {"[a]\nk=\"open\n", "d.ini:2: a quoted value needs its closing quote"},
      {"[a]\nk=\"bad \\q\"\n", "d.ini:2: unknown escape \\q"},
      {"[a]\nk=\"\\x00\"\n", "d.ini:2: \\x takes two hexadecimal digits"},
      {"[a]\n\nk=\xD0\x96\n", "d.ini:3: character U+0416 has no Windows-1252 byte"},
      {"[a]\nk=\xFF\xFE\n", "d.ini:2: the line is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    Bytes out;
    std::string err;
    EXPECT_FALSE(ztools::CompileInoText(c.text, "d.ini", out, &err)) << c.text;
    // rfind(error, 0) == 0 checks that err starts with the expected text, so a message may carry
    // more after it.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << "got: " << err;
  }
  // The key "k" plus 65530 x's makes 65531 bytes, over the 65,529 the message names. This case
  // compares the whole message, not just its start.
  std::string big = "[a]\nk=" + std::string(65530, 'x') + "\n";
  Bytes out;
  std::string err;
  EXPECT_FALSE(ztools::CompileInoText(big, "d.ini", out, &err));
  EXPECT_EQ(err, "d.ini:2: key and value exceed 65,529 bytes");
}

}  // namespace
