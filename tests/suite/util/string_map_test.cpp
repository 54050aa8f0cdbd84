/*
 * Tests the string-keyed hash map's growth, replacement, walk and hash, and the property map's
 * parsing, typed getters and round trip through formatting.
 */
#include "suite/util/string_map.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Key(0) is "keyA" and Key(16) is "keyQ", one letter for each index.
std::u16string Key(int i) { return u"key" + std::u16string(1, static_cast<char16_t>(u'A' + i)); }

TEST(StringHashTable, TheSeventeenthKeyGrowsTheTableAndKeepsEveryKey) {
  CStringIntMap map;
  uint32_t v = 0;
  EXPECT_FALSE(map.Lookup(u"never", v));  // no storage yet
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(map.Insert(Key(i), static_cast<uint32_t>(i)));
  // Sixteen keys fit in 32 slots; the seventeenth doubles the table to 64, and every key must
  // survive the rehash.
  EXPECT_EQ(map.SlotCount(), 32u);
  ASSERT_TRUE(map.Insert(Key(16), 16));
  EXPECT_EQ(map.SlotCount(), 64u);
  EXPECT_EQ(map.GetCount(), 17u);
  for (int i = 0; i < 17; ++i) {
    ASSERT_TRUE(map.Lookup(Key(i), v)) << i;
    EXPECT_EQ(v, static_cast<uint32_t>(i));
  }
  // Replacing keeps the count.
  ASSERT_TRUE(map.Insert(Key(3), 99));
  EXPECT_EQ(map.GetCount(), 17u);
  ASSERT_TRUE(map.Lookup(Key(3), v));
  EXPECT_EQ(v, 99u);
  // The walk visits every pair once.
  uint32_t cursor = 1, seen = 0;
  std::u16string key;
  while (map.Next(cursor, key, v)) ++seen;
  // The cursor starts at 1, Next moves it one pair at a time, and it is 0 when the walk ends.
  EXPECT_EQ(seen, 17u);
  EXPECT_EQ(cursor, 0u);
}

TEST(StringHashTable, HashIsFiveTimesPlusThirtySevenTimesEachCodeUnit) {
  EXPECT_EQ(CStringIntMap::HashString(u""), 0u);
  EXPECT_EQ(CStringIntMap::HashString(u"a"), 97u * 37u);
  // The hash starts at 0 and takes h*5 + unit*37 per unit: "ab" gives 3589*5 + 3626 = 21571.
  EXPECT_EQ(CStringIntMap::HashString(u"ab"), 97u * 37u * 5u + 98u * 37u);
}

TEST(StringPropertyMap, ParsesItemsAndStopsAtAnItemWithoutSeparator) {
  struct Case {
    const char16_t* text;
    bool ok;
    uint32_t count;
  };
  const Case cases[] = {
      {u"a=1;b=2", true, 2},
      {u"a=1;;b=2", false, 1},  // the empty item ends the parse after a
      {u"a=1;b", false, 1},
      {u"", true, 0},
      {u"a==1", true, 1},  // the value is "=1"
  };
  for (const Case& c : cases) {
    CStringPropertyMap map;
    // A parse returns false at an item without the separator and keeps the pairs read before it;
    // empty text is zero items and parses true.
    EXPECT_EQ(map.ParseProperties(c.text, u';', u'='), c.ok);
    EXPECT_EQ(map.GetCount(), c.count);
  }
  CStringPropertyMap map;
  ASSERT_TRUE(map.ParseProperties(u"n=-42;big=9000000000;flag=1", u';', u'='));
  int32_t n = 0;
  int64_t big = 0;
  bool flag = false;
  EXPECT_TRUE(map.GetPropertyInt(u"n", n));
  EXPECT_EQ(n, -42);
  // 9000000000 is beyond int32, so it is read with the 64-bit getter.
  EXPECT_TRUE(map.GetPropertyInt64(u"big", big));
  EXPECT_EQ(big, 9000000000LL);
  EXPECT_TRUE(map.GetPropertyBool(u"flag", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(map.GetPropertyInt(u"missing", n));
}

TEST(StringPropertyMap, FormatsWhatItParses) {
  CStringPropertyMap map;
  map.SetPropertyUInt(u"u", 7);
  map.SetPropertyInt64(u"i", -5);
  CStringPropertyMap again;
  // Formatting with ';' and '=' and parsing that again gives back the unsigned value and the
  // negative 64-bit value.
  ASSERT_TRUE(again.ParseProperties(map.FormatProperties(u';', u'='), u';', u'='));
  uint32_t u = 0;
  int64_t i = 0;
  EXPECT_TRUE(again.GetPropertyUInt(u"u", u));
  EXPECT_EQ(u, 7u);
  EXPECT_TRUE(again.GetPropertyInt64(u"i", i));
  EXPECT_EQ(i, -5);
}

}  // namespace
