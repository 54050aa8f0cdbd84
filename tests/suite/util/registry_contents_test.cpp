/*
 * Checks DeleteKeyContents on a registry under a temporary home: a key whose values and sub-keys
 * go three levels deep is removed whole while its sibling "Kept" stays, and deleting it again
 * returns false.
 */
#include "suite/util/registry_contents.h"

#include <gtest/gtest.h>

#include "platform/system/registry.h"
#include "platform/system/temp_home.h"

namespace {

TEST(DeleteKeyContents, RemovesValuesAndSubKeysAtEveryLevel) {
  testutil::TempHome home;
  const std::u16string base = u"SOFTWARE\\Test";
  for (const char16_t* sub : {u"\\Gone", u"\\Gone\\A", u"\\Gone\\B", u"\\Gone\\A\\Deep"}) {
    CRegistryKey k(RegRoot::kLocalMachine, (base + sub).c_str(), true);
    for (const char16_t* v : {u"x", u"y", u"z"}) k.SetDWord(v, 1);
  }
  CRegistryKey keep(RegRoot::kLocalMachine, (base + u"\\Kept").c_str(), true);
  keep.SetDWord(u"x", 1);

  CRegistryKey parent(RegRoot::kLocalMachine, base.c_str(), false);
  EXPECT_TRUE(DeleteKeyContents(parent, u"Gone"));
  EXPECT_FALSE(plat::OpenRegistryKey(base + u"\\Gone"));
  EXPECT_TRUE(plat::OpenRegistryKey(base + u"\\Kept"));
  // The key is already gone, so there is nothing to delete.
  EXPECT_FALSE(DeleteKeyContents(parent, u"Gone"));
}

}  // namespace
