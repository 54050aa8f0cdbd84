#include "framework/core/res_pack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/pack_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime calls these hooks on every malloc and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

using testutil::Bytes;
using testutil::BuildPack;
using testutil::PackItem;
using testutil::TempDir;
using testutil::ToBytes;
using testutil::Wide;

namespace {

std::string ReadAll(CResPack& pack, uint32_t id, bool* ok) {
  void* block = nullptr;
  uint32_t size = 0;
  *ok = pack.ReadItemById(id, &block, &size);
  std::string s = *ok ? std::string(static_cast<char*>(block), size) : std::string();
  std::free(block);
  return s;
}

std::string ReadFromList(const CResPackList& list, uint32_t id) {
  void* block = nullptr;
  uint32_t size = 0;
  if (!list.ReadItem(id, &block, &size)) return "<fail>";
  std::string s(static_cast<char*>(block), size);
  std::free(block);
  return s;
}

PackItem Item(uint32_t id, const std::string& text, std::u16string name = u"", std::u16string type = u"BIN") {
  PackItem it;
  it.id = id;
  it.data = ToBytes(text);
  it.name = std::move(name);
  it.type = std::move(type);
  return it;
}

// Collects the messages posted to the "main window" by the reader.
struct PostLog {
  static std::vector<plat::Message>& Messages() {
    static std::vector<plat::Message> m;
    return m;
  }
  static bool Poster(const plat::Message& msg) {
    Messages().push_back(msg);
    return true;
  }
  static bool Refuse(const plat::Message&) { return false; }
  // Takes the logged 1162 paths and frees them as the receiver does.
  static std::vector<std::u16string> TakePaths() {
    std::vector<std::u16string> paths;
    for (const plat::Message& m : Messages()) {
      EXPECT_EQ(m.id, plat::kMsgPackReadFailed);
      EXPECT_EQ(m.lParam, 0);
      auto* text = reinterpret_cast<WCHAR*>(m.wParam);
      paths.emplace_back(text);
      std::free(text);
    }
    Messages().clear();
    return paths;
  }
};

class ResPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscardOwnWindowMessages();
    PostLog::Messages().clear();
    SetOwnWindowPoster(PostLog::Poster);
  }
  void TearDown() override {
    SetOwnWindowPoster(nullptr);
    PostLog::TakePaths();
    DiscardOwnWindowMessages();
  }
  std::u16string WritePack(const std::string& name, const std::vector<PackItem>& items) {
    return Wide(dir_.Write(name, BuildPack(items)));
  }
  TempDir dir_;
};

TEST_F(ResPackTest, LooksUpByIdAndNeverFindsIdZero) {
  CResPack pack(WritePack("a.pak", {Item(0, "zero"), Item(5, "five"), Item(10, "ten"), Item(4000000000u, "big")}).c_str());
  ASSERT_TRUE(pack.IsOpen());
  EXPECT_EQ(pack.GetItemCount(), 4);

  EXPECT_EQ(pack.FindIndexById(0), -1);
  EXPECT_EQ(pack.FindIndexById(5), 1);
  EXPECT_EQ(pack.FindIndexById(10), 2);
  EXPECT_EQ(pack.FindIndexById(4000000000u), 3);  // unsigned order
  EXPECT_EQ(pack.FindIndexById(7), -1);
  EXPECT_EQ(pack.FindIndexById(0xFFFFFFFFu), -1);
  EXPECT_EQ(pack.GetItemId(2), 10u);
  EXPECT_EQ(pack.GetItemId(4), CResPack::kNoId);
  EXPECT_EQ(pack.GetItemId(-1), CResPack::kNoId);

  bool ok = false;
  EXPECT_EQ(ReadAll(pack, 10, &ok), "ten");
  EXPECT_TRUE(ok);
  ReadAll(pack, 0, &ok);
  EXPECT_FALSE(ok);

  uint32_t lo = 1, hi = 1;
  ASSERT_TRUE(pack.GetIdRange(&lo, &hi));
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 4000000000u);

  pack.Close();
  EXPECT_EQ(pack.FindIndexById(5), -1);
  EXPECT_FALSE(pack.GetIdRange(&lo, &hi));
  ASSERT_TRUE(pack.Open());  // reopens the stored path
  EXPECT_EQ(pack.FindIndexById(5), 1);
}

TEST_F(ResPackTest, SizeQueryCallerBlockAndZeroSizeItem) {
  PackItem empty = Item(3, "");
  CResPack pack(WritePack("s.pak", {Item(1, "hello world"), Item(2, "abc"), empty}).c_str());
  ASSERT_TRUE(pack.IsOpen());

  // Size query: no block pointer.
  uint32_t size = 0;
  EXPECT_TRUE(pack.ReadItemById(1, nullptr, &size));
  EXPECT_EQ(size, 11u);
  uint32_t packed = 0;
  EXPECT_EQ(pack.GetItemSizes(0, &packed), 11u);
  EXPECT_GT(packed, 0u);

  // A caller block that is too small fails and is left as it was.
  char small[4] = {'x', 'x', 'x', 'x'};
  void* block = small;
  size = sizeof small;
  EXPECT_FALSE(pack.ReadItemById(1, &block, &size));
  EXPECT_EQ(block, static_cast<void*>(small));
  EXPECT_EQ(std::string(small, 4), "xxxx");

  // A caller block that is large enough receives the item.
  char exact[3] = {};
  block = exact;
  size = sizeof exact;
  EXPECT_TRUE(pack.ReadItemById(2, &block, &size));
  EXPECT_EQ(block, static_cast<void*>(exact));
  EXPECT_EQ(std::string(exact, 3), "abc");

  // An item of unpacked size 0 cannot be read; its size reads 0.
  block = nullptr;
  size = 77;
  EXPECT_FALSE(pack.ReadItemById(3, &block, &size));
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(pack.ReadItemById(3, nullptr, &size));
  EXPECT_EQ(pack.GetItemSizeById(3), 0u);
}

TEST_F(ResPackTest, LooksUpByNameAndType) {
  CResPack pack(WritePack("n.pak", {Item(1, "one", u"title", u"PNG"), Item(2, "two", u"title", u"EBM"),
                                    Item(3, "three", std::u16string(32, u'x') + u"", u"WAV")})
                    .c_str());
  ASSERT_TRUE(pack.IsOpen());
  EXPECT_EQ(pack.FindIndexByName(u"title", nullptr), 0);
  EXPECT_EQ(pack.FindIndexByName(u"title", u"EBM"), 1);
  EXPECT_EQ(pack.FindIndexByName(u"title", u"WAV"), -1);
  EXPECT_EQ(pack.FindIndexByName(u"titl", nullptr), -1);
  // Only the first 32 characters of a name count.
  EXPECT_EQ(pack.FindIndexByName((std::u16string(32, u'x') + u"yz").c_str(), nullptr), 2);
  EXPECT_EQ(pack.GetItemIdByName(u"title", u"EBM"), 2u);
  EXPECT_EQ(pack.GetItemIdByName(u"nothing", nullptr), CResPack::kNoId);
  EXPECT_EQ(pack.GetItemSizeByName(u"title", u"EBM"), 3u);

  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(pack.ReadItemByName(u"title", u"EBM", &block, &size));
  EXPECT_EQ(std::string(static_cast<char*>(block), size), "two");
  std::free(block);

  WCHAR name[8];
  ASSERT_TRUE(pack.GetPackName(name, 8));
  EXPECT_EQ(std::u16string(name), u"test");
  WCHAR tiny[3];
  ASSERT_TRUE(pack.GetPackName(tiny, 3));
  EXPECT_EQ(std::u16string(tiny), u"te");
}

TEST_F(ResPackTest, BrokenFilesAndEntries) {
  // Header only, or not even that: the package does not open.
  CResPackList list;
  EXPECT_EQ(list.AddPack(Wide(dir_.Write("short.pak", Bytes(60, 0))).c_str()), -2);
  EXPECT_EQ(list.AddPack(Wide(dir_.path() + "/missing.pak").c_str()), -2);
  EXPECT_EQ(list.AddPack(nullptr), -2);
  // A package without items has no id range: not registered.
  EXPECT_EQ(list.AddPack(WritePack("empty.pak", {}).c_str()), -2);
  EXPECT_EQ(list.GetCount(), 0);

  // A directory cut short does not open, whether the file ends inside it or
  // the count claims more entries than the file holds (refused before
  // anything is allocated for it: 0x7FFFFFFF entries would be 197 GB).
  const Bytes whole = BuildPack({Item(1, "a"), Item(2, "b"), Item(3, "c")});
  const Bytes cutShort(whole.begin(), whole.begin() + 100 + 92 + 40);
  const Bytes lying = BuildPack({Item(1, "a"), Item(2, "b")}, u"x", 0x7FFFFFFF);
  const Bytes oneTooMany = BuildPack({Item(1, "a")}, u"x", 2);  // 1 entry, then 9 data bytes
  for (const auto& [name, bytes] : {std::pair<const char*, const Bytes&>{"cut.pak", cutShort},
                                    {"lying.pak", lying}, {"more.pak", oneTooMany}}) {
    SCOPED_TRACE(name);
    const std::u16string path = Wide(dir_.Write(name, bytes));
    EXPECT_EQ(list.AddPack(path.c_str()), -2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.FindPack(1), nullptr);
    CResPack pack(path.c_str());
    EXPECT_FALSE(pack.IsOpen());
    EXPECT_EQ(pack.GetItemCount(), 0);
  }
  EXPECT_EQ(list.AddPack(Wide(dir_.Write("whole.pak", whole)).c_str()), 0);

  // Entries whose stored data is not what the directory says fail the read,
  // leaving the caller's pointer alone: a corrupt stream, a stream that
  // inflates to less than the unpacked size, an unpacked size zlib could never
  // produce from the packed bytes.
  PackItem garbage = Item(1, "this is not zlib");
  garbage.rawStored = true;
  garbage.unpackedSize = 10;
  PackItem shortStream = Item(2, "abc");
  shortStream.unpackedSize = 8;
  PackItem huge = Item(3, "abc");
  huge.unpackedSize = 0xFFFFFFF0u;
  CResPack pack(WritePack("bad.pak", {garbage, shortStream, huge}).c_str());
  ASSERT_TRUE(pack.IsOpen());
  for (uint32_t id : {1u, 2u, 3u}) {
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(pack.ReadItemById(id, &block, &size)) << id;
    EXPECT_EQ(block, nullptr) << id;
  }
}

// Failing reads: recovery by reopening, and giving up with message 1162.
struct InjectedRead {
  int failuresLeft = 0;
  int reads = 0;
  std::vector<uint32_t> sleeps;
  bool password = false;
  bool pocketPc = false;

  ResPackRecovery Make() {
    ResPackRecovery r;
    r.read = [this](int fd, void* buffer, uint32_t count) {
      ++reads;
      if (failuresLeft > 0) {
        --failuresLeft;
        return false;
      }
      ssize_t n = ::read(fd, buffer, count);
      return n == static_cast<ssize_t>(count);
    };
    r.sleep = [this](uint32_t ms) { sleeps.push_back(ms); };
    r.isPowerOnPasswordSet = [this] { return password; };
    r.isPocketPc = [this] { return pocketPc; };
    return r;
  }
};

// Largest single allocation while `recording` is set (under the address
// sanitizer, which lets us watch every malloc; elsewhere nothing is seen).
struct AllocationWatch {
  static std::atomic<bool>& Recording() {
    static std::atomic<bool> on{false};
    return on;
  }
  static std::atomic<size_t>& Largest() {
    static std::atomic<size_t> largest{0};
    return largest;
  }
  static void OnMalloc(const volatile void*, size_t size) {
    if (!Recording().load(std::memory_order_relaxed)) return;
    size_t seen = Largest().load(std::memory_order_relaxed);
    while (size > seen && !Largest().compare_exchange_weak(seen, size)) {
    }
  }
  static void OnFree(const volatile void*) {}
  AllocationWatch() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
#endif
    Largest() = 0;
    Recording() = true;
  }
  ~AllocationWatch() { Recording() = false; }
  size_t largest() const { return Largest().load(); }
};

// Entries whose sizes the file cannot back fail at once: nothing is
// allocated or read for them, nothing is retried and the program is not told
// to end. The first is the fuzzer's find: a 600-byte package whose one item
// claims 3.75 GiB, which used to be allocated and then retried 20 times.
TEST_F(ResPackTest, EntriesThatLieAboutTheirSizesFailAtOnce) {
  std::string noise(400, 0);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
  struct Case {
    const char* what;
    int64_t packed, unpacked, offset;
    uint64_t fileSize = 0;  // the package made this large (sparse); 0: as built
  };
  const Case cases[] = {
      {"3.75 GiB packed and unpacked", 0xF0000000u, 0xF0000000u, -1},
      {"packed size one byte past the end", 401, 401, -1},
      {"data offset past the end", 10, 10, 100000},
      {"offset and size wrap around 4 GiB", 0x100, 0x100, 0xFFFFFF80u},
      {"unpacked beyond what deflate can make of 400 bytes", 400, 400 * 1032 + 100, -1},
      // The file backs it, but no item of a package is that large.
      {"an item of 48 MiB", 48 << 20, 48 << 20, -1, 49u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackItem item = Item(5, noise);
    item.rawStored = true;
    item.packedSize = c.packed;
    item.unpackedSize = c.unpacked;
    item.offset = c.offset;
    Bytes bytes = BuildPack({item});
    if (c.packed == 0xF0000000u) {
      EXPECT_EQ(bytes.size(), 592u);
    }
    const std::string file = dir_.Write("liar.pak", bytes);
    if (c.fileSize != 0) std::filesystem::resize_file(file, c.fileSize);
    CResPack pack(Wide(file).c_str());
    ASSERT_TRUE(pack.IsOpen());
    InjectedRead inject;
    pack.SetRecovery(inject.Make());

    // Nothing read, nothing large allocated, no pause: there is nothing the
    // refusal could take long over (bench_res_pack times it).
    void* block = nullptr;
    uint32_t size = 0;
    AllocationWatch watch;
    EXPECT_FALSE(pack.ReadItemById(5, &block, &size));
    EXPECT_LT(watch.largest(), 4096u);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(inject.reads, 0);
    EXPECT_TRUE(inject.sleeps.empty());
    EXPECT_TRUE(PostLog::TakePaths().empty());
    EXPECT_TRUE(pack.IsOpen());
    // The size query refuses it too, so no caller allocates for it.
    EXPECT_FALSE(pack.ReadItemById(5, nullptr, &size));
  }
}

TEST_F(ResPackTest, FirstRegisteredPackageAnswersOverlappingIds) {
  CResPackList list;
  EXPECT_EQ(list.AddPack(WritePack("first.pak", {Item(10, "first-10"), Item(30, "first-30")}).c_str()), 0);
  EXPECT_EQ(list.AddPack(WritePack("second.pak", {Item(10, "second-10"), Item(20, "second-20"), Item(35, "second-35")}).c_str()), 1);
  EXPECT_EQ(list.AddPack(WritePack("third.pak", {Item(40, "third-40")}).c_str()), 2);

  EXPECT_EQ(ReadFromList(list, 10), "first-10");
  // 20 lies in the first package's range but is not in it: no fallthrough.
  EXPECT_EQ(ReadFromList(list, 20), "<fail>");
  EXPECT_EQ(list.GetItemSize(20), 0u);
  EXPECT_EQ(ReadFromList(list, 35), "second-35");
  EXPECT_EQ(ReadFromList(list, 40), "third-40");
  EXPECT_EQ(ReadFromList(list, 41), "<fail>");
  EXPECT_EQ(ReadFromList(list, 5), "<fail>");
  EXPECT_EQ(list.FindPack(41), nullptr);
  EXPECT_EQ(list.FindPack(15), list.GetPack(0));
  EXPECT_EQ(list.GetItemSize(30), 8u);
  EXPECT_EQ(list.GetTotalItemCount(), 6u);

  // Removing by path ignores case; once the first is gone the second answers.
  std::u16string upper = Wide(dir_.path() + "/FIRST.PAK");
  EXPECT_EQ(list.RemovePackByPath(upper.c_str()), 1);
  EXPECT_EQ(list.RemovePackByPath(upper.c_str()), 0);
  EXPECT_EQ(ReadFromList(list, 10), "second-10");
  EXPECT_EQ(list.RemovePack(5), 0);
  EXPECT_EQ(list.RemovePack(-1), 0);
  EXPECT_EQ(list.RemovePack(1), 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetPack(1), nullptr);
  EXPECT_EQ(list.RemoveAll(), 1);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ResPackTest, RetriesFailedReads) {
  struct Case {
    const char* what;
    bool pocketPc;
    bool password;
    int failures;
    bool ok;
    size_t sleeps;
  };
  const Case cases[] = {
      {"no failure", false, false, 0, true, 0},
      {"handheld: 3 failed retries, the 4th succeeds", true, false, 4, true, 4},
      {"handheld: the budget allows 4 retries", true, false, 5, false, 4},
      {"desktop: the 20th retry succeeds", false, false, 20, true, 20},
      {"desktop: gives up after 20 retries", false, false, 21, false, 20},
      {"power-on password: gives up at once", false, true, 1, false, 0},
  };
  const std::u16string path = WritePack("r.pak", {Item(7, "payload")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CResPack pack(path.c_str());
    ASSERT_TRUE(pack.IsOpen());
    InjectedRead inject;
    inject.failuresLeft = c.failures;
    inject.pocketPc = c.pocketPc;
    inject.password = c.password;
    pack.SetRecovery(inject.Make());

    bool ok = false;
    std::string text = ReadAll(pack, 7, &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(text, "payload");
    }
    EXPECT_EQ(inject.sleeps.size(), c.sleeps);
    for (uint32_t ms : inject.sleeps) EXPECT_EQ(ms, 100u);

    std::vector<std::u16string> posted = PostLog::TakePaths();
    if (c.ok) {
      EXPECT_TRUE(posted.empty());
      EXPECT_TRUE(pack.IsOpen());
    } else {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0], path);
    }
  }
}

TEST_F(ResPackTest, FailureBeforeTheWindowExistsIsQueuedNotLost) {
  SetOwnWindowPoster(nullptr);
  const std::u16string path = WritePack("q.pak", {Item(7, "payload")});
  CResPack pack(path.c_str());
  InjectedRead inject;
  inject.failuresLeft = 1000;
  pack.SetRecovery(inject.Make());

  bool ok = true;
  ReadAll(pack, 7, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(PendingOwnWindowMessages(), 1u);
  EXPECT_TRUE(PostLog::Messages().empty());

  // The window appears: the queued message reaches it with the path.
  SetOwnWindowPoster(PostLog::Poster);
  EXPECT_EQ(PendingOwnWindowMessages(), 0u);
  std::vector<std::u16string> posted = PostLog::TakePaths();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], path);

  // A message the window refuses, or one still queued when it is dropped, has
  // its path freed (the leak checker would see it otherwise).
  SetOwnWindowPoster(PostLog::Refuse);
  ReadAll(pack, 7, &ok);
  SetOwnWindowPoster(nullptr);
  ReadAll(pack, 7, &ok);
  EXPECT_EQ(PendingOwnWindowMessages(), 1u);
  DiscardOwnWindowMessages();
  EXPECT_EQ(PendingOwnWindowMessages(), 0u);
}

TEST_F(ResPackTest, ThreadsReadOnePackageAtOnce) {
  std::vector<PackItem> items;
  for (uint32_t id = 1; id <= 40; ++id) items.push_back(Item(id, std::string(100 + id, char('a' + id % 26))));
  CResPack pack(WritePack("t.pak", items).c_str());
  ASSERT_TRUE(pack.IsOpen());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (uint32_t id = 1 + t; id <= 40; id += 3) {
          bool ok = false;
          std::string s = ReadAll(pack, id, &ok);
          if (!ok || s != std::string(100 + id, char('a' + id % 26))) ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
