/*
 * Tests the system helpers: integer point rotation and distances, device family lookup from an OEM
 * string, plug-in executable lookup in the registry, file and folder checks, and time-based GUIDs.
 * Each test that reads or writes the registry or files first creates a `testutil::TempHome`, so
 * keys and files start absent and land in a scratch home.
 */
#include "framework/core/system_helpers.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/temp_home.h"
#include "platform/system/time.h"

namespace {

// Rotated coordinates are truncated toward zero. For example, (10,10) by pi/4 gives x = 10cos -
// 10sin ≈ 0 and y = 10sin + 10cos ≈ 14.14, so the result is {0, 14}.
TEST(SystemHelpers, Geometry) {
  const double pi = std::acos(-1.0);
  struct Case {
    int x, y;
    double angle;
    ZPoint expected;
  } cases[] = {
      {10, 0, pi / 2, {0, 10}},  // the residue of cos(pi/2) truncates away
      {10, 0, pi, {-10, 0}},
      {0, -20, pi / 2, {20, 0}},
      {7, 3, 0, {7, 3}},
      {10, 10, pi / 4, {0, 14}},
  };
  for (const Case& c : cases) {
    // Starting from {99,99} shows that RotatePoint overwrites both coordinates instead of adding
    // to them.
    ZPoint p{99, 99};
    RotatePoint(p, c.x, c.y, c.angle);
    EXPECT_EQ(p, c.expected) << c.x << "," << c.y << " by " << c.angle;
  }
  // The offsets 3 and 4 give a squared distance of 9 + 16 = 25 and a distance of 5.
  EXPECT_DOUBLE_EQ(GetDistance({1, 2}, {4, 6}), 5.0);
  EXPECT_EQ(GetSquaredDistance({1, 2}, {4, 6}), 25);
  EXPECT_EQ(Square(-7), 49);
}

TEST(SystemHelpers, DeviceFamilyFromTheOemString) {
  testutil::TempHome home;
  struct Case {
    const WCHAR* oem;
    int family;
  } cases[] = {
      {u"Dell Axim X50v", 51},
      {u"Dell Axim X51", 16},  // X5 but not X50
      {u"dell axim x30", 17},  // case is ignored
      {u"Mitac, Mio DigiWalker 168", 41},  // the later row of that prefix never wins
      {u"FUJITSU SIEMENS COMPUTERS Pocket LOOX 720", 48},
      {u"FUJITSU SIEMENS COMPUTERS Pocket LOOX 610", 13},
      {u"TOSHIBA e400", 49},
      {u"TOSHIBA e330", 12},
      {u"SAMSUNG SPH-i730", 57},
      {u"Compaq iPAQ H3900", 0},
      {u"Compaq iPAQ H5450", 5},
      {u"Dell Axim", -1},  // shorter than every Dell prefix
      {u"Linux", -1},
      {u"", -1},
      {nullptr, -1},
  };
  // The failure message copies each UTF-16 unit into a char, which reads correctly only for ASCII
  // OEM strings.
  for (const Case& c : cases)
    EXPECT_EQ(GetDeviceFamilyForOem(c.oem), c.family)
        << (c.oem ? std::string(c.oem, c.oem + plat::WideLen(c.oem)) : "(null)");
  // In this environment both the device family and the backlight call are expected to report the
  // neutral values -1 and 0.
  EXPECT_EQ(GetDeviceFamily(), -1);
  EXPECT_EQ(SetBacklightLevel(-1), 0);
  EXPECT_EQ(SetBacklightLevel(10), 0);
}

// The OEM prefix matches without regard to case, while the Platform `Name` value must match
// exactly. With no name the family is 19, AD716 gives 20 and AD730 gives 47.
TEST(SystemHelpers, AsusFamilyIsRefinedThroughThePlatformKey) {
  testutil::TempHome home;
  EXPECT_EQ(GetDeviceFamilyForOem(u"ASUS MyPal"), 19);  // the key is created when missing
  CRegistryKey platform(RegRoot::kLocalMachine, u"Platform", false);
  ASSERT_TRUE(platform.IsOpen());
  ASSERT_TRUE(platform.SetString(u"Name", u"AD716"));
  EXPECT_EQ(GetDeviceFamilyForOem(u"asus"), 20);
  ASSERT_TRUE(platform.SetString(u"Name", u"AD730"));
  EXPECT_EQ(GetDeviceFamilyForOem(u"ASUS"), 47);
  ASSERT_TRUE(platform.SetString(u"Name", u"ad730"));  // exact comparison
  EXPECT_EQ(GetDeviceFamilyForOem(u"ASUS"), 19);
}

TEST(SystemHelpers, FileAndFolderHelpers) {
  testutil::TempHome home;
  std::u16string base = plat::Utf8ToUtf16(home.path());
  std::string file = home.path() + "/f.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileExists((base + u"/f.txt").c_str()));
  // A directory does not count as a file.
  EXPECT_FALSE(FileExists(base.c_str()));  // a folder
  EXPECT_FALSE(FileExists((base + u"/none").c_str()));
  EXPECT_FALSE(FileExists(nullptr));

  // A '/' is appended only when the string does not already end in one, so an empty string becomes
  // "/".
  struct Case {
    const WCHAR* in;
    const WCHAR* out;
  } slashes[] = {{u"", u"/"}, {u"a", u"a/"}, {u"a/", u"a/"}, {u"/", u"/"}};
  for (const Case& c : slashes) {
    CWideString s(c.in);
    AddTrailingBackslash(s);
    EXPECT_EQ(s, c.out);
  }

  // A trailing separator goes before creating; the folder is made once.
  EXPECT_TRUE(CreateFolder((base + u"/saves/").c_str()));
  EXPECT_TRUE(plat::IsDirectory(home.path() + "/saves"));
  // CreateFolder fails for a folder that already exists and does not create missing parents.
  EXPECT_FALSE(CreateFolder((base + u"/saves").c_str()));  // exists already
  EXPECT_FALSE(CreateFolder((base + u"/no/parent").c_str()));
  EXPECT_FALSE(CreateFolder(nullptr));

  // Short relative paths: three characters lose the separator, two keep it.
  char cwd[4096];
  // The working directory is saved and restored so the relative paths resolve inside the scratch
  // home.
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(home.path().c_str()), 0);
  EXPECT_TRUE(CreateFolder(u"ab/"));
  EXPECT_TRUE(CreateFolder(u"c/"));
  EXPECT_EQ(::chdir(cwd), 0);
  EXPECT_TRUE(plat::IsDirectory(home.path() + "/ab"));
  EXPECT_TRUE(plat::IsDirectory(home.path() + "/c"));
}

TEST(SystemHelpers, PlugInExecutableComesFromTheRegistry) {
  testutil::TempHome home;
  CWideString name(u"Paddle");
  // A missing plug-in entry returns false, clears the name and leaves behind a sub-key with an
  // empty `exe`.
  EXPECT_FALSE(GetPlugInExecutable(name));
  EXPECT_TRUE(name.IsEmpty());
  // The sub-key and an empty `exe` were created.
  auto key = plat::OpenRegistryKey(u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\Paddle");
  ASSERT_NE(key, nullptr);
  std::u16string exe(u"x");
  ASSERT_TRUE(key->ReadString(u"exe", exe));
  EXPECT_EQ(exe, u"");

  std::u16string missing = plat::Utf8ToUtf16(home.path() + "/paddle");
  ASSERT_TRUE(key->SetString(u"exe", missing));
  // The name lookup ignores case. When `exe` names a missing file, the call returns false but
  // still replaces the name with that path.
  name = u"paddle";
  EXPECT_FALSE(GetPlugInExecutable(name));  // the file is not there
  EXPECT_EQ(name, missing.c_str());

  std::FILE* f = std::fopen((home.path() + "/paddle").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  name = u"PADDLE";
  EXPECT_TRUE(GetPlugInExecutable(name));
  EXPECT_EQ(name, missing.c_str());
}

// Reads two bytes as a little-endian 16-bit value.
uint32_t Group(const ZGuid& g, int at) { return static_cast<uint32_t>(g.bytes[at] | g.bytes[at + 1] << 8); }

TEST(SystemHelpers, TimeGuids) {
  uint64_t before = plat::SystemTimeAsFileTime();
  ZGuid a, b;
  ASSERT_EQ(CreateTimeGuid(&a), Z_OK);
  ASSERT_EQ(CreateTimeGuid(&b), Z_OK);
  uint64_t after = plat::SystemTimeAsFileTime();

  // The mask lets the counter wrap around. For example, 0xFFFF followed by 0x0000 gives (0 -
  // 0xFFFF) & 0xFFFF = 1.
  EXPECT_EQ((Group(b, 8) - Group(a, 8)) & 0xFFFF, 1u);  // the counter moves by one
  for (int i = 10; i < 16; ++i) EXPECT_EQ(a.bytes[i], b.bytes[i]) << i;  // chosen once
  uint64_t time = 0;
  // Bytes 0 to 5 hold the low 48 bits of the file time, least significant byte first.
  for (int i = 5; i >= 0; --i) time = time << 8 | a.bytes[i];
  EXPECT_GE(time, before & 0xFFFFFFFFFFFFull);
  EXPECT_LE(time, after & 0xFFFFFFFFFFFFull);
  // Bytes 6 and 7 hold the top 16 time bits with the low nibble replaced by 2. For example, 0x01DA
  // becomes 0x01D2.
  EXPECT_EQ(Group(a, 6), ((before >> 48) & 0xFFF0) | 2);
  EXPECT_EQ(CreateTimeGuid(nullptr), Z_E_INVALIDARG);

  ZGuid g;
  for (int i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(i * 17);
  // The first three groups print their bytes reversed and the last eight bytes print in order, all
  // as uppercase hex.
  EXPECT_EQ(FormatGuid(g), u"{33221100-5544-7766-8899-AABBCCDDEEFF}");
}

}  // namespace
