/*
 * Tests BuildPackage, which reads a manifest, finds each source (also in the given search
 * folders), turns it into a package item and returns the package image. The image is read back
 * with ParsePackage and InflateItem. Failure cases compare the exact error text, which puts the
 * manifest's file:line before the source's own message.
 */
#include "tools/pack_builder.h"

#include <string>

#include <gtest/gtest.h>

#include "tools/respack_writer.h"

namespace {

// Fixture paths come from the ZEPH_TEST_DIR macro, so the expected errors below contain full
// paths.
const std::string kDir = std::string(ZEPH_TEST_DIR) + "/fixtures/pack/";

TEST(PackBuilder, BuildsFromAManifestWithSearchFolders) {
  ztools::Bytes image;
  std::string err;
  ASSERT_TRUE(ztools::BuildPackage(kDir + "good.txt", {kDir + "extra"}, u"good", image, &err)) << err;
  std::u16string name;
  std::vector<ztools::PackEntry> entries;
  ASSERT_TRUE(ztools::ParsePackage(image, name, entries, &err)) << err;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, u"INO");
  ztools::Bytes raw;
  ASSERT_TRUE(ztools::InflateItem(image, entries[1], raw, &err));
  EXPECT_EQ(std::string(raw.begin(), raw.end()), "raw bytes");
}

TEST(PackBuilder, BrokenSourcesStopTheBuildNamingFileAndLine) {
  struct Case {
    const char* manifest;
    std::string error;
  } cases[] = {
      {"broken_text.txt", kDir + "broken.ini:4: expected \"[section]\" or \"key=value\""},
      {"wrong_type.txt", kDir + "wrong_type.txt:2: " + kDir + "main.ini: shorter than the eBM header"},
      {"missing.txt", kDir + "missing.txt:2: \"nowhere.bin\" not found"},
      {"junk.txt", kDir + "junk.txt:1: " + kDir + "junk.ino: not a data file with sections"},
  };
  for (const Case& c : cases) {
    ztools::Bytes image;
    std::string err;
    EXPECT_FALSE(ztools::BuildPackage(kDir + c.manifest, {}, u"x", image, &err)) << c.manifest;
    // The whole message must match here, not just its start.
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace
