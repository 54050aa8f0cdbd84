/*
 * Exercises the CInoFile record store and the program's named stores from outside. Local builders
 * (Put16, Record, Header, Cat) assemble byte images in the file's layout: a 24-byte header, then
 * records of a two-byte little-endian length, NUL-terminated key and value, a 0x0A, and padding to
 * an even length. The images are loaded from memory, which hands a malloc'd block to the store, or
 * from disk. Saved files are compared byte for byte with a golden image, plain and XOR-scrambled,
 * and the tests check the store's result codes, header and CRC refusal, parsing that stops at bad
 * records, read-only loaded sections, the document filter, hooked and concurrent saves, and which
 * description stores a program declares.
 */
#include "framework/core/ino_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/stores.h"
#include "framework/pack_test_util.h"
#include "platform/system/fifo.h"
#include "platform/system/files.h"
#include "platform/system/temp_home.h"

namespace {

using testutil::Bytes;
using testutil::TempDir;
using testutil::Wide;

// The tick value FixedTick hands the store, so a saved header is reproducible: kGolden carries it
// as 44 33 22 11, four times.
constexpr uint32_t kTick = 0x11223344;
uint32_t FixedTick() { return kTick; }

// --- Image builders -----------------------------------------------------------

void Put16(Bytes& b, uint32_t v) {
  // Low byte first, and only the low 16 bits of v survive: 0x0110 becomes 10 01.
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Record(const std::string& key, const std::string& value) {
  // The length counts the whole record: two length bytes, the key's NUL, the value's NUL and the
  // 0x0A make the 5. Key "Version" and value "1.0" give 7 + 3 + 5 = 15, which rounds to 16, the
  // 0x10 in kGolden.
  size_t length = key.size() + value.size() + 5;
  // Adds one only to an odd length, so every record spans an even number of bytes.
  length += length & 1;
  Bytes b;
  Put16(b, static_cast<uint32_t>(length));
  b.insert(b.end(), key.begin(), key.end());
  b.push_back(0);
  b.insert(b.end(), value.begin(), value.end());
  b.push_back(0);
  b.push_back(0x0A);
  // A pad zero is needed only when the length was rounded up; then the bytes written fall one
  // short of it.
  if (b.size() < length) b.push_back(0);
  return b;
}

// A section header is a record with no value part: "[name]", a NUL and 0x0A. For "main" that is 6
// + 4 = 10, already even, giving kGolden's 0x0A 0x00 with no pad.
Bytes Header(const std::string& name) {
  std::string key = "[" + name + "]";
  size_t length = key.size() + 4;
  length += length & 1;
  Bytes b;
  Put16(b, static_cast<uint32_t>(length));
  b.insert(b.end(), key.begin(), key.end());
  b.push_back(0);
  b.push_back(0x0A);
  if (b.size() < length) b.push_back(0);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A C-heap copy for LoadFromMemory, which adopts it.
void* HeapCopy(const Bytes& b) {
  // An empty image still gets a one-byte block, so the store receives a real allocation whose size
  // is passed as 0.
  void* p = std::malloc(b.empty() ? 1 : b.size());
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}

// Returns LoadFromMemory's code: the index of the new document (0, then 1 for a second load into
// the same store) or a negative refusal.
int LoadBytes(CInoFile& store, const Bytes& b) {
  return store.LoadFromMemory(HeapCopy(b), static_cast<int>(b.size()), u"mem");
}

Bytes ReadFile(const std::string& path) {
  Bytes b;
  // The read is capped at 64 << 20 bytes (64 MiB), well above any file these tests write.
  plat::ReadWholeFile(path, b, 64 << 20);
  return b;
}

void WriteFile(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion inside a void helper returns from WriteFile only; the calling test keeps
  // running.
  ASSERT_NE(f, nullptr);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// The example file: section "main" with Version = 1.0, ticks 0x11223344.
const Bytes kGolden = {
    0x18, 0x00, 0x2A, 0x10, 0x6C, 0xBB, 0x02, 0x14,                    // 24, tag, CRC-32
    0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11,                    // tick count x4
    0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11,                    //
    0x0A, 0x00, '[',  'm',  'a',  'i',  'n',  ']',  0x00, 0x0A,        // section header
    0x10, 0x00, 'V',  'e',  'r',  's',  'i',  'o',  'n',  0x00,        // record
    '1',  '.',  '0',  0x00, 0x0A, 0x00};

// Each test gets its own temporary folder, and PathOf names files in it.
class InoFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.path() + "/" + name; }

  // A new store with one document holding "main" / Version = 1.0.
  void MakeExample(CInoFile& store, int scramble) {
    // With the fixed tick the header's four tick words equal kTick, so a saved file can match
    // kGolden exactly.
    store.SetTickSource(FixedTick);
    // The argument is the document's scramble flag, 0 or 1; the new document's index is returned.
    int doc = store.NewDocument(scramble);
    int index = store.AddSection(doc, "main", 0);
    ASSERT_GE(index, 0);
    // SetValue answers 1 when the record was stored.
    ASSERT_EQ(store.GetSection(index)->SetValue("Version", "1.0"), 1);
  }

  TempDir dir_;
};

// --- The file format ----------------------------------------------------------

// The fixed key as the file format gives it, written out here: the code's own
// constant would agree with itself whatever it held.
constexpr char kFixedKey[] = "Uhsx iyurk rfovu knbe alok qqjxaaix hrwsm old fishermen mend nets by dawn";
// The scramble tests rely on this length: the example's i % key.size() and the 3 * 73 + 5 block in
// TheFixedKeyIsWholeAndRepeats.
static_assert(sizeof kFixedKey - 1 == 73, "the fixed key has 73 characters");

TEST_F(InoFileTest, ExampleFileIsByteExactPlainAndScrambled) {
  for (int scramble : {0, 1}) {
    SCOPED_TRACE(scramble);
    CInoFile store;
    MakeExample(store, scramble);
    std::string path = PathOf("example.ino");
    // SaveDocument answers 1 on success.
    ASSERT_EQ(store.SaveDocument(0, Wide(path).c_str()), 1);

    Bytes expected = kGolden;
    if (scramble) {
      const std::string key = kFixedKey;
      // The scrambled file is the plain image XORed byte by byte with the key from its first
      // character. kGolden is 50 bytes, so the key never wraps here.
      for (size_t i = 0; i < expected.size(); ++i) expected[i] ^= static_cast<uint8_t>(key[i % key.size()]);
    }
    EXPECT_EQ(ReadFile(path), expected);

    // The document in memory stays plain, and the file loads back.
    CInoFile loaded;
    // The loader has to be told the file is scrambled before LoadFile, or it reads the raw XORed
    // bytes.
    loaded.SetScramble(scramble);
    ASSERT_EQ(loaded.LoadFile(Wide(path).c_str()), 0);
    ASSERT_NE(loaded.FindSection("main"), nullptr);
    EXPECT_STREQ(loaded.FindSection("main")->FindValue("Version"), "1.0");
  }
}

// Without the 24-byte header, records before the first section header belong to no section and are
// dropped; "stray" in the second section is kept.
TEST_F(InoFileTest, FileWithoutHeaderLoadsAndIgnoresRecordsBeforeTheFirstSection) {
  Bytes image = Cat({Record("stray", "1"), Header("first"), Record("a", "x"), Record("b", "yy"),
                     Header("second"), Record("stray", "2")});
  CInoFile store;
  ASSERT_EQ(LoadBytes(store, image), 0);
  ASSERT_EQ(store.GetSectionCount(), 2);
  CInoSection* first = store.FindSection("first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FindValue("stray"), nullptr);
  EXPECT_STREQ(first->FindValue("a"), "x");
  EXPECT_STREQ(first->FindValue("b"), "yy");
  // Sections that come from a load are read-only; CopyFrom makes writable ones.
  EXPECT_FALSE(first->IsWritable());
  EXPECT_STREQ(store.FindSection("second")->FindValue("stray"), "2");

  // The records come back in stored order.
  std::vector<std::string> keys;
  // The offset is a cursor NextRecord advances; it starts at 0 and the call returns false past the
  // last record.
  uint32_t offset = 0;
  const char* key;
  const char* value;
  while (first->NextRecord(&offset, &key, &value)) keys.push_back(std::string(key) + "=" + value);
  EXPECT_EQ(keys, (std::vector<std::string>{"a=x", "b=yy"}));
}

TEST_F(InoFileTest, CrcMismatchIsRefusedPlainAndScrambled) {
  for (int scramble : {0, 1}) {
    SCOPED_TRACE(scramble);
    CInoFile store;
    MakeExample(store, scramble);
    std::string path = PathOf("crc.ino");
    ASSERT_EQ(store.SaveDocument(0, Wide(path).c_str()), 1);
    Bytes bytes = ReadFile(path);
    // In kGolden's layout bytes 24 to 33 are the "[main]" header, and byte 30 is its 'n'. Because
    // scrambling is an XOR, flipping the stored bit flips the same bit of the plain byte, so the
    // CRC fails in both modes.
    bytes[30] ^= 0x01;  // a byte of the section header
    WriteFile(path, bytes);

    CInoFile loaded;
    loaded.SetScramble(scramble);
    // -10 marks a damaged file, and nothing of it is kept as a document.
    EXPECT_EQ(loaded.LoadFile(Wide(path).c_str()), -10);
    EXPECT_EQ(loaded.GetDocumentCount(), 0);
    EXPECT_EQ(loaded.GetSectionCount(), 0);
  }
  CInoFile plain;
  // Only 20 of the header's 24 bytes are given, from memory, and they are refused the same way.
  EXPECT_EQ(LoadBytes(plain, Bytes(kGolden.begin(), kGolden.begin() + 20)), -10);  // short header
}

TEST_F(InoFileTest, ScrambledFileReadWithoutTheKeyDoesNotCrash) {
  CInoFile store;
  MakeExample(store, 1);
  std::string path = PathOf("s.ino");
  ASSERT_EQ(store.SaveDocument(0, Wide(path).c_str()), 1);
  // A store whose scramble flag is clear reads the XORed bytes as they are.
  CInoFile plain;
  // Read without the key the header is not there: a file of ours without
  // its header is damaged.
  EXPECT_EQ(plain.LoadFile(Wide(path).c_str()), -10);
  EXPECT_EQ(plain.GetDocumentCount(), 0);
}

// A file the store wrote loads only whole: damage to the header record must
// not turn the checksum off, and a record that does not parse must not cut
// the file short unnoticed (a saved island would lose its later sections).
struct DamagedFileCase {
  const char* name;
  // Changes a saved image in place before it is written back.
  void (*damage)(Bytes& bytes);
};

// Lets a failure report name the case instead of dumping the struct.
void PrintTo(const DamagedFileCase& c, std::ostream* os) { *os << c.name; }

class InoDamagedFileTest : public ::testing::TestWithParam<DamagedFileCase> {};

// A file of three sections, as the store writes it (plain).
Bytes SavedThreeSections(const std::string& path) {
  // Three sections, each with one "name" record, saved plain through the store itself, so the file
  // carries a real header and CRC.
  CInoFile store;
  const int doc = store.NewDocument(0);
  for (const char* name : {"main", "1_item", "2_item"}) {
    CInoSection* s = store.GetSection(store.AddSection(doc, name, 64));
    s->SetValue("name", name);
  }
  // A non-fatal check, so the bytes are still returned and the damage step still runs.
  EXPECT_EQ(store.SaveDocument(doc, Wide(path).c_str()), 1);
  return ReadFile(path);
}

// Each case damages a sound file differently; every one must give -10 and no sections at all, not
// a partial load.
TEST_P(InoDamagedFileTest, IsRefusedAsAWhole) {
  TempDir dir;
  const std::string path = dir.path() + "/saved.ino";
  Bytes bytes = SavedThreeSections(path);
  GetParam().damage(bytes);
  WriteFile(path, bytes);
  CInoFile loaded;
  EXPECT_EQ(loaded.LoadFile(Wide(path).c_str()), -10);
  EXPECT_EQ(loaded.GetSectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InoDamagedFileTest,
    ::testing::Values(
        DamagedFileCase{"HeaderTag", [](Bytes& b) { b[2] ^= 0xFF; }},
        DamagedFileCase{"HeaderLength", [](Bytes& b) { b[0] = 0; b[1] = 0; }},
        // Bytes 0..3 and a record: without the header it would parse as
        // header-less and stop at the broken record.
        DamagedFileCase{"HeaderAndARecord",
                        [](Bytes& b) {
                          // Bytes 0 to 3 are the header's length and tag.
                          for (int i = 0; i < 4; ++i) b[i] = 0x55;
                          // The last record, name=2_item, is 4 + 6 + 5 = 15, rounded to 16 bytes.
                          // Offsets size-10 and size-9 are its key's terminating NUL and the
                          // value's first byte.
                          b[b.size() - 10] = 0xFF;
                          b[b.size() - 9] = 0xFF;
                        }},
        DamagedFileCase{"CutShort", [](Bytes& b) { b.resize(b.size() - 3); }},
        DamagedFileCase{"HeaderOnly", [](Bytes& b) { b.resize(20); }}),
    [](const ::testing::TestParamInfo<DamagedFileCase>& info) { return std::string(info.param.name); });

// A file written by the store loads whole: 0 and all three sections.
TEST_F(InoFileTest, AWholeFileOfOursLoadsAndHeaderlessTextsStillLoadFromMemory) {
  TempDir dir;
  const std::string path = dir.path() + "/saved.ino";
  SavedThreeSections(path);
  CInoFile loaded;
  ASSERT_EQ(loaded.LoadFile(Wide(path).c_str()), 0);
  EXPECT_EQ(loaded.GetSectionCount(), 3);
  // The shipped description texts have no header and load from packages.
  CInoFile texts;
  // Images with no header still load from memory, as the packaged texts need.
  EXPECT_EQ(LoadBytes(texts, Cat({Header("a"), Record("k", "v")})), 0);
  EXPECT_STREQ(texts.FindSection("a")->FindValue("k"), "v");
}

// --- Damaged records ----------------------------------------------------------

struct BadRecordCase {
  const char* name;
  // The bytes placed between a good section and a later one.
  Bytes bad;
};

// Printed by the test's name when a case fails.
void PrintTo(const BadRecordCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over the malformed records listed in the suite below.
class InoBadRecordTest : public ::testing::TestWithParam<BadRecordCase> {};

// A bad record ends the parse, yet the load still answers 0. Sections before it stay, and
// everything after it, including the "after" section, is lost.
TEST_P(InoBadRecordTest, ParsingStopsAndKeepsTheSectionsBeforeIt) {
  const Bytes good = Cat({Header("good"), Record("k", "v")});
  const Bytes after = Cat({Header("after"), Record("x", "y")});
  CInoFile store;
  ASSERT_EQ(LoadBytes(store, Cat({good, GetParam().bad, after})), 0);
  EXPECT_EQ(store.GetSectionCount(), 1);
  ASSERT_NE(store.FindSection("good"), nullptr);
  EXPECT_STREQ(store.FindSection("good")->FindValue("k"), "v");
  EXPECT_EQ(store.FindSection("good")->FindValue("x"), nullptr);
  EXPECT_EQ(store.FindSection("after"), nullptr);
}

// Lengths as given: 0; 4, below the 6 that even an empty-key record needs (5, rounded up); odd 7;
// 0xFFFE, past the image; no NUL inside the stated length for the key or for the value; "[ab" or
// "[" with no closing bracket; and a single byte, too short for a length field.
INSTANTIATE_TEST_SUITE_P(
    Cases, InoBadRecordTest,
    ::testing::Values(
        BadRecordCase{"ZeroLength", {0x00, 0x00, 'a', 0, 'b', 0}},
        BadRecordCase{"ShorterThanSix", {0x04, 0x00, 0, 0}},
        BadRecordCase{"OddLength", {0x07, 0x00, 'a', 0, 'b', 0, 0x0A}},
        BadRecordCase{"PastTheEnd", {0xFE, 0xFF, 'a', 0, 'b', 0}},
        BadRecordCase{"KeyWithoutTerminator", {0x06, 0x00, 'a', 'b', 'c', 'd'}},
        BadRecordCase{"ValueWithoutTerminator", {0x08, 0x00, 'a', 0, 'b', 'c', 'd', 'e'}},
        BadRecordCase{"HeaderWithoutBracket", {0x08, 0x00, '[', 'a', 'b', 0, 0x0A, 0}},
        BadRecordCase{"LoneBracket", {0x06, 0x00, '[', 0, 0x0A, 0}},
        BadRecordCase{"OneByteLeft", {0x08}}),
    [](const ::testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.name); });

// --- Sections and records -----------------------------------------------------

TEST_F(InoFileTest, LoadedSectionsAreReadOnlyAndTheirCopiesAcceptValues) {
  CInoFile loaded;
  ASSERT_EQ(LoadBytes(loaded, kGolden), 0);
  CInoSection* main = loaded.FindSection("main");
  ASSERT_NE(main, nullptr);
  // -2 is the answer for any change to a read-only section, whether through the section or through
  // the store by index.
  EXPECT_EQ(main->SetValue("a", "b"), -2);
  EXPECT_EQ(main->DeleteKey("Version"), -2);
  EXPECT_EQ(main->Clear(), -2);
  EXPECT_EQ(loaded.SetValue(0, "a", "b"), -2);

  CInoFile copy;
  // CopyFrom answers the index of the document it adds: 0 in a fresh store.
  ASSERT_EQ(copy.CopyFrom(loaded), 0);
  CInoSection* writable = copy.FindSection("main");
  ASSERT_NE(writable, nullptr);
  EXPECT_TRUE(writable->IsWritable());
  // The copied section is given at least 1024 bytes of free space beyond its data.
  EXPECT_GE(writable->GetCapacity() - writable->GetDataSize(), 1024u);
  EXPECT_EQ(writable->SetValue("a", "b"), 1);
  EXPECT_STREQ(writable->FindValue("Version"), "1.0");
  EXPECT_STREQ(writable->FindValue("a"), "b");
  // The loaded original is untouched by writes to the copy.
  EXPECT_EQ(main->FindValue("a"), nullptr);

  // A store may copy itself: the copy takes the sections present at the start.
  ASSERT_EQ(copy.CopyFrom(copy), 1);
  EXPECT_EQ(copy.GetSectionCount(), 2);
  EXPECT_STREQ(copy.GetSection(1)->FindValue("a"), "b");
}

TEST_F(InoFileTest, RecordOperationsResultCodes) {
  CInoFile store;
  int doc = store.NewDocument(0);
  CInoSection* s = store.GetSection(store.AddSection(doc, "s", 0));
  ASSERT_NE(s, nullptr);
  // Null key is -4, null value -5, and deleting a key that is not there is -1.
  EXPECT_EQ(s->SetValue(nullptr, "v"), -4);
  EXPECT_EQ(s->SetValue("k", nullptr), -5);
  EXPECT_EQ(s->DeleteKey(nullptr), -4);
  EXPECT_EQ(s->DeleteKey("k"), -1);
  EXPECT_EQ(s->FindValue(nullptr), nullptr);

  // Setting a key twice keeps the first visible until it is deleted.
  EXPECT_EQ(s->SetValue("k", "first"), 1);
  EXPECT_EQ(s->SetValue("k", "second"), 1);
  EXPECT_EQ(s->SetValue("K", "other case"), 1);
  EXPECT_STREQ(s->FindValue("k"), "first");
  EXPECT_EQ(s->DeleteKey("k"), 1);
  EXPECT_STREQ(s->FindValue("k"), "second");
  EXPECT_STREQ(s->FindValue("K"), "other case");
  EXPECT_EQ(s->Clear(), 1);
  EXPECT_EQ(s->FindValue("k"), nullptr);
  EXPECT_EQ(s->GetDataSize(), 0u);

  // -2 for a null name or a document index that does not exist, for plain and copied sections
  // alike.
  EXPECT_EQ(store.AddSection(doc, nullptr, 0), -2);
  EXPECT_EQ(store.AddSection(doc + 1, "x", 0), -2);
  EXPECT_EQ(store.AddSectionCopy(doc, nullptr, "x", 0), -2);
}

// A key that begins with "[" would read back as a section header; "[x" (no
// closing bracket) used to end the parse and lose every later record and
// section while the load still succeeded. Such keys are refused; every other
// key, value and section name reads back exactly.
TEST_F(InoFileTest, KeysTheFormatCannotCarryBackAreRefused) {
  CInoFile store;
  store.SetTickSource(FixedTick);
  int doc = store.NewDocument(0);
  CInoSection* first = store.GetSection(store.AddSection(doc, "first", 0));
  ASSERT_EQ(first->SetValue("before", "1"), 1);
  for (const char* key : {"[x", "[", "[x]", "[first]"}) {
    // -7 for any key starting with '[', whether set through the section, through the store by
    // section index, or as an integer.
    EXPECT_EQ(first->SetValue(key, "v"), -7) << key;
    EXPECT_EQ(store.SetValue(0, key, "v"), -7) << key;
    EXPECT_EQ(first->SetInt(key, 5), -7) << key;
  }
  // Awkward but representable keys, values and section names.
  const std::vector<std::pair<std::string, std::string>> records = {
      {"after", "2"}, {"", "empty key"}, {"x[", "]"}, {"line\nfeed", "[value]\n"}, {"\xE4\xF6", ""}, {" [", "["}};
  for (const auto& [key, value] : records) ASSERT_EQ(first->SetValue(key.c_str(), value.c_str()), 1) << key;
  // Brackets are refused only at the start of keys; section names may hold them, and may be empty
  // or a lone newline.
  const std::vector<std::string> names = {"second", "", "a]b", "[x", "]", "x]", "[]", "\n"};
  for (const std::string& name : names) {
    CInoSection* section = store.GetSection(store.AddSection(doc, name.c_str(), 0));
    ASSERT_NE(section, nullptr) << name;
    ASSERT_EQ(section->SetValue("name", name.c_str()), 1);
  }

  const std::string path = PathOf("keys.ino");
  ASSERT_EQ(store.SaveDocument(doc, Wide(path).c_str()), 1);
  CInoFile loaded;
  ASSERT_EQ(loaded.LoadFile(Wide(path).c_str()), 0);
  // One "first" section plus one per name, all in saved order.
  ASSERT_EQ(loaded.GetSectionCount(), 1 + static_cast<int>(names.size()));
  const CInoSection* back = loaded.GetSection(0);
  EXPECT_STREQ(back->GetName(), "first");
  EXPECT_STREQ(back->FindValue("before"), "1");
  for (const auto& [key, value] : records) EXPECT_EQ(back->FindValue(key.c_str()), value) << key;
  for (size_t i = 0; i < names.size(); ++i) {
    const CInoSection* section = loaded.GetSection(static_cast<int>(i) + 1);
    EXPECT_EQ(section->GetName(), names[i]);
    EXPECT_EQ(section->FindValue("name"), names[i]);
  }
}

TEST_F(InoFileTest, ValuesLongerThanTheBufferAreStoredInFull) {
  CInoFile store;
  int doc = store.NewDocument(0);
  CInoSection* s = store.GetSection(store.AddSection(doc, "s", 0));
  ASSERT_EQ(s->SetValue("small", "1"), 1);
  const std::string big(5000, 'x');
  ASSERT_EQ(s->SetValue("big", big.c_str()), 1);
  EXPECT_EQ(s->FindValue("big"), big);
  EXPECT_STREQ(s->FindValue("small"), "1");

  // A value taken from the same section survives the buffer moving.
  while (s->GetCapacity() - s->GetDataSize() >= 5010) ASSERT_EQ(s->SetValue("fill", "0123456789"), 1);
  ASSERT_EQ(s->SetValue("copy", s->FindValue("big")), 1);
  EXPECT_EQ(s->FindValue("copy"), big);
}

TEST_F(InoFileTest, RecordsUpToTheLengthLimitRoundTripAndLongerOnesAreRefused) {
  CInoFile store;
  int doc = store.NewDocument(0);
  CInoSection* s = store.GetSection(store.AddSection(doc, "s", 16));
  // With key "k" a record is 1 + value + 5 bytes, so this value makes the record exactly
  // kMaxRecord; one character more is refused with -6.
  const std::string largest(CInoSection::kMaxRecord - 5 - 1, 'v');  // key "k"
  EXPECT_EQ(s->SetValue("k", (largest + "v").c_str()), -6);
  ASSERT_EQ(s->SetValue("k", largest.c_str()), 1);
  ASSERT_EQ(s->SetValue("next", "1"), 1);

  std::string path = PathOf("big.ino");
  ASSERT_EQ(store.SaveDocument(doc, Wide(path).c_str()), 1);
  CInoFile loaded;
  ASSERT_EQ(loaded.LoadFile(Wide(path).c_str()), 0);
  EXPECT_EQ(loaded.FindSection("s")->FindValue("k"), largest);
  EXPECT_STREQ(loaded.FindSection("s")->FindValue("next"), "1");
}

TEST_F(InoFileTest, DocumentFilterChoosesBetweenSectionsOfTheSameName) {
  CInoFile store;
  // The first load makes document 0 and the second document 1, both holding a "main".
  ASSERT_EQ(LoadBytes(store, Cat({Header("main"), Record("v", "1")})), 0);
  ASSERT_EQ(LoadBytes(store, Cat({Header("other"), Header("main"), Record("v", "2")})), 1);

  // Unfiltered, the name lookup finds the first document's "main".
  EXPECT_STREQ(store.FindSection("main")->FindValue("v"), "1");
  // Filtering on a document that does not exist answers 0.
  EXPECT_EQ(store.SetDocumentFilter(2), 0);
  ASSERT_EQ(store.SetDocumentFilter(1), 1);
  EXPECT_STREQ(store.FindSection("main")->FindValue("v"), "2");
  // Section 0 belongs to document 0, so under the filter it is neither returned nor deleted.
  EXPECT_EQ(store.GetSection(0), nullptr);  // hidden
  EXPECT_EQ(store.DeleteSection(0), 0);
  EXPECT_STREQ(store.FindValue(0, "v"), "1");  // the index forms ignore the filter

  CWideString name;
  std::vector<std::u16string> names;
  // The name walk yields section indices and ends at a negative one; under the filter only
  // document 1's sections appear.
  for (int i = store.GetFirstSectionName(name); i >= 0; i = store.GetNextSectionName(i, name))
    names.emplace_back(name.c_str());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"other", u"main"}));

  // -1 clears the filter, and section 0 can be deleted again.
  ASSERT_EQ(store.SetDocumentFilter(-1), 1);
  EXPECT_STREQ(store.FindSection("main")->FindValue("v"), "1");
  EXPECT_EQ(store.DeleteSection(0), 1);
  EXPECT_STREQ(store.FindSection("main")->FindValue("v"), "2");
}

TEST_F(InoFileTest, SerializeWritesOneDocumentInStoreOrder) {
  CInoFile store;
  store.SetTickSource(FixedTick);
  int a = store.NewDocument(0);
  int b = store.NewDocument(0);
  store.GetSection(store.AddSection(a, "one", 0))->SetValue("k", "1");
  store.GetSection(store.AddSection(b, "elsewhere", 0))->SetValue("k", "x");
  CInoFile source;
  ASSERT_EQ(LoadBytes(source, Cat({Header("two"), Record("k", "2"), Record("odd", "abc")})), 0);
  // The copied section is stored under the new name, with its records, padding and order as they
  // were.
  ASSERT_GE(store.AddSectionCopy(a, source.FindSection("two"), "renamed", 0), 0);
  ASSERT_EQ(store.SetDocumentFilter(b), 1);  // the filter does not matter

  uint8_t* image = nullptr;
  // Serialize allocates the image for the caller, who frees it with std::free.
  int size = store.Serialize(a, &image);
  ASSERT_GT(size, 0);
  Bytes body = Cat({Header("one"), Record("k", "1"), Header("renamed"), Record("k", "2"), Record("odd", "abc")});
  // A 24-byte header followed by document a's sections only, in the order they were added;
  // document b is left out despite the filter.
  ASSERT_EQ(static_cast<size_t>(size), 24 + body.size());
  EXPECT_EQ(Bytes(image + 24, image + size), body);
  EXPECT_TRUE(CInoFile::CheckHeader(image, size));
  std::free(image);
  // An unknown document is -1 from Serialize and -4 from SaveDocument.
  EXPECT_EQ(store.Serialize(5, &image), -1);
  EXPECT_EQ(store.SaveDocument(5, Wide(PathOf("none.ino")).c_str()), -4);
}

// --- Loading and saving -------------------------------------------------------

TEST_F(InoFileTest, LoadFailuresAddNoDocument) {
  CInoFile store;
  // -3 for a missing file, -11 for a folder or anything that is not a regular file, -5 for an
  // empty file.
  EXPECT_EQ(store.LoadFile(Wide(PathOf("missing.ino")).c_str()), -3);
  EXPECT_EQ(store.LoadFile(Wide(dir_.path()).c_str()), -11);  // a folder
  WriteFile(PathOf("empty.ino"), {});
  EXPECT_EQ(store.LoadFile(Wide(PathOf("empty.ino")).c_str()), -5);
  // Larger than the caller takes: refused from its size (the bound is the
  // caller's, the file otherwise sound).
  CInoFile sound;
  const int doc = sound.NewDocument(0);
  sound.GetSection(sound.AddSection(doc, "main", 64))->SetInt("n", 1);
  ASSERT_EQ(sound.SaveDocument(doc, Wide(PathOf("sound.ino")).c_str()), 1);
  const uint64_t size = std::filesystem::file_size(PathOf("sound.ino"));
  // The optional second argument is the largest size the caller accepts; one byte over gives -13
  // before the content is looked at.
  EXPECT_EQ(store.LoadFile(Wide(PathOf("sound.ino")).c_str(), size - 1), -13);
  EXPECT_EQ(store.LoadFile(Wide(PathOf("sound.ino")).c_str(), size), 0);
  // Drops the document just loaded, so the count at the end reflects only refusals.
  store.RemoveAll();
  std::filesystem::create_symlink(PathOf("loop.ino"), PathOf("loop.ino"));
  // A link that points to itself cannot be opened and gives -12.
  EXPECT_EQ(store.LoadFile(Wide(PathOf("loop.ino")).c_str()), -12);
  // A FIFO in a file's place is refused at once, not waited on.
  testutil::MakeFifo(PathOf("fifo.ino"));
  const auto load = [&] { EXPECT_EQ(store.LoadFile(Wide(PathOf("fifo.ino")).c_str()), -11); };
  EXPECT_TRUE(testutil::ReturnsWithoutAWriter(PathOf("fifo.ino"), load)) << "the load waited on the FIFO";
  // -1 for a null block or a size of zero or less.
  EXPECT_EQ(store.LoadFromMemory(nullptr, 10, u"mem"), -1);
  // An adopted block is freed even when it is refused (the leak checker
  // would report it otherwise).
  EXPECT_EQ(store.LoadFromMemory(std::malloc(8), 0, u"mem"), -1);
  EXPECT_EQ(store.LoadFromMemory(std::malloc(8), -5, u"mem"), -1);
  EXPECT_EQ(store.GetDocumentCount(), 0);
}

TEST_F(InoFileTest, FailedSaveKeepsTheOldFile) {
  struct Case {
    const char* name;
    int expected;
    void (*breakIt)(plat::SafeSaveHooks&);
  };
  // create failing gives -1, write -2 and rename -10; in each case the previous file must survive.
  const Case cases[] = {
      {"create", -1, [](plat::SafeSaveHooks& h) { h.create = [](const char*) { errno = EACCES; return -1; }; }},
      {"write", -2,
       [](plat::SafeSaveHooks& h) { h.write = [](int, const void*, size_t) -> long { errno = ENOSPC; return -1; }; }},
      {"rename", -10, [](plat::SafeSaveHooks& h) { h.rename = [](const char*, const char*) { errno = EXDEV; return -1; }; }},
  };
  const std::string path = PathOf("settings.ino");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInoFile store;
    MakeExample(store, 1);
    ASSERT_EQ(store.SaveDocument(0, Wide(path).c_str()), 1);
    const Bytes saved = ReadFile(path);

    store.FindSection("main")->SetValue("more", "data");
    plat::SafeSaveHooks hooks;
    int sleeps = 0;
    // Counts calls to the sleep hook without sleeping: one for a failed create or write, none for
    // a failed rename.
    hooks.sleep = [&sleeps](uint32_t) { ++sleeps; };
    c.breakIt(hooks);
    store.SetSaveHooks(hooks);
    EXPECT_EQ(store.SaveDocument(0, Wide(path).c_str()), c.expected);
    EXPECT_EQ(sleeps, c.expected == -10 ? 0 : 1);
    EXPECT_EQ(ReadFile(path), saved);
    // No temporary file is left beside the target.
    EXPECT_EQ(testutil::FolderEntries(dir_.path()), std::vector<std::string>{"settings.ino"});
  }
}

// One writer of the shared file: saves its own content again and again and,
// after each save, loads the file back. Returns 0 when every save succeeded
// and every load gave one writer's whole content; else bit 1 for a failed
// save, 2 for a failed load (empty or CRC-bad file), 4 for a foreign content.
int SaveAndLoadRepeatedly(const std::string& path, int writer, int writers, int saves) {
  // Each writer's body has its own length and letter: writer 2 writes 22000 'c'.
  auto body = [](int id) { return std::string(20000 + 1000 * id, static_cast<char>('a' + id)); };
  CInoFile store;
  int doc = store.NewDocument(1);
  CInoSection* section = store.GetSection(store.AddSection(doc, "writer", 0));
  section->SetInt("id", writer);
  section->SetValue("body", body(writer).c_str());
  int result = 0;
  for (int i = 0; i < saves; ++i) {
    if (store.SaveDocument(doc, Wide(path).c_str()) != 1) result |= 1;
    CInoFile loaded;
    loaded.SetScramble(1);
    if (loaded.LoadFile(Wide(path).c_str()) != 0 || loaded.FindSection("writer") == nullptr) {
      result |= 2;
      continue;
    }
    const CInoSection* back = loaded.FindSection("writer");
    int id = back->GetInt("id", -1);
    // The id is checked to be in range before its body is rebuilt for the comparison.
    if (id < 0 || id >= writers || back->FindValue("body") != body(id)) result |= 4;
  }
  return result;
}

// Programs saving one file at the same moment: every save succeeds, the file
// is always one writer's whole content, and no temporary file stays behind.
TEST_F(InoFileTest, ProcessesSavingOneFileAtOnceNeverLeaveABrokenFile) {
  constexpr int kWriters = 4;
  constexpr int kSaves = 100;
  const std::string path = PathOf("shared.ino");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ends with _exit and its result bits, skipping the test framework's teardown in the
    // forked copy.
    if (pid == 0) ::_exit(SaveAndLoadRepeatedly(path, w, kWriters, kSaves));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a save failed, 2: a load failed, 4: a foreign content";
  }
  // With all children done, one more save and load in the parent must still succeed.
  EXPECT_EQ(SaveAndLoadRepeatedly(path, 0, kWriters, 1), 0);
  EXPECT_EQ(testutil::FolderEntries(dir_.path()), std::vector<std::string>{"shared.ino"});
}

TEST_F(InoFileTest, LongPathsBeyond260CharactersLoadAndSave) {
  std::string folder = dir_.path() + "/" + std::string(200, 'd') + "/" + std::string(120, 'e');
  ASSERT_TRUE(plat::CreateDirectories(folder));
  // Folder names of 200 and 120 characters push the path past 330 UTF-16 units; \xC3\xBC is UTF-8
  // for ü.
  std::u16string path = plat::Utf8ToUtf16(folder + "/Einstellungen \xC3\xBC.ino");
  ASSERT_GT(path.size(), 330u);
  CInoFile store;
  MakeExample(store, 1);
  ASSERT_EQ(store.SaveDocument(0, path.c_str()), 1);
  CInoFile loaded;
  loaded.SetScramble(1);
  ASSERT_EQ(loaded.LoadFile(path.c_str()), 0);
  // The loaded document keeps the path exactly as given.
  EXPECT_EQ(std::u16string(loaded.GetDocument(0)->path.c_str()), path);
  EXPECT_STREQ(loaded.FindSection("main")->FindValue("Version"), "1.0");
}

// Zero bytes scrambled show the key itself: every one of its 73 characters,
// then the key again from its start (the example file is shorter than the
// key, so it cannot tell).
TEST(InoScrambleTest, TheFixedKeyIsWholeAndRepeats) {
  CInoFile store;
  store.SetScramble(1);
  // 224 zero bytes: three whole keys and five characters of a fourth, and XOR with zero leaves the
  // key bytes themselves.
  std::vector<uint8_t> block(3 * 73 + 5, 0);
  ASSERT_TRUE(store.ScrambleBuffer(block.data(), block.size()));
  const std::string key = kFixedKey;
  std::string expected;
  while (expected.size() < block.size()) expected += key;
  expected.resize(block.size());
  EXPECT_EQ(std::string(block.begin(), block.end()), expected);
}

TEST(InoScrambleTest, KeyIsCappedAndAnEmptyKeyChangesNothing) {
  CInoFile store;
  EXPECT_STREQ(store.GetScrambleKey(), CInoFile::kDefaultKey);
  uint8_t block[4] = {1, 2, 3, 4};
  // With the flag clear the call succeeds and leaves the data alone.
  EXPECT_TRUE(store.ScrambleBuffer(block, 4));  // flag clear: unchanged
  EXPECT_EQ(block[0], 1);
  // A null buffer or a zero size is refused with false.
  EXPECT_FALSE(store.ScrambleBuffer(nullptr, 4));
  EXPECT_FALSE(store.ScrambleBuffer(block, 0));

  store.SetScramble(1);
  // A 300-character key is cut to 129 characters.
  store.SetScrambleKey(std::string(300, 'k').c_str());
  EXPECT_EQ(std::strlen(store.GetScrambleKey()), 129u);
  store.SetScrambleKey("");
  EXPECT_TRUE(store.ScrambleBuffer(block, 4));
  EXPECT_EQ(block[3], 4);
  store.SetScrambleKey("ab");
  EXPECT_TRUE(store.ScrambleBuffer(block, 4));
  // Byte 2 is XORed with key[2 % 2], which is 'a'.
  EXPECT_EQ(block[2], 3 ^ 'a');
  // Unscrambling applies the same XOR, restoring 3.
  EXPECT_TRUE(store.UnscrambleBuffer(block, 4));
  EXPECT_EQ(block[2], 3);
}

// --- The program's stores ------------------------------------------------------

TEST(InoStoresTest, ProgramsDeclareWhichDescriptionStoresTheyLoad) {
  // After a reset only the GUI and buildings stores are declared; the user store is always
  // scrambled.
  ResetAllStores();
  EXPECT_EQ(GetDescStore("GUI"), &GuiStore());
  EXPECT_EQ(GetDescStore("buildings"), &BuildingsStore());
  EXPECT_EQ(GetDescStore("game"), nullptr);
  EXPECT_EQ(GetDescStore("unknown"), nullptr);
  EXPECT_EQ(GetDescStore(nullptr), nullptr);
  EXPECT_TRUE(UserStore().IsScrambled());

  DeclareDescStores({DescStoreId::kGui, DescStoreId::kGame, DescStoreId::kSound});
  // Names are matched without regard to case, and only declared stores are returned.
  EXPECT_EQ(GetDescStore("Game"), &GameStore());
  EXPECT_EQ(GetDescStore("landscape"), nullptr);
  EXPECT_STREQ(DescStoreName(DescStoreId::kHuman), "human");

  ASSERT_EQ(LoadBytes(GameStore(), kGolden), 0);
  // The reset empties the stores and drops the declaration, so "game" is unknown again.
  ResetAllStores();
  EXPECT_EQ(GameStore().GetDocumentCount(), 0);
  EXPECT_EQ(GetDescStore("game"), nullptr);
}

}  // namespace
