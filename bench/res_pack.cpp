// Reading items from a resource package: the path every image, sound and
// description text takes at load time. A package of 400 items of game-like
// sizes (small description texts, 32 KiB and 150 KiB images) is written to a
// temporary file; the benchmarks read items by id through the reader and the
// package list, into new blocks and into a caller's block, and time the
// lookups alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "framework/core/res_pack.h"
#include "tests/framework/pack_writer.h"

namespace {

constexpr uint32_t kFirstId = 1000;
constexpr int kItems = 400;

uint32_t g_seed = 12345;
uint32_t Next() {
  g_seed = g_seed * 214013u + 2531011u;
  return (g_seed >> 16) & 0x7FFF;
}

// Item i: every 4th a 150 KiB image, every 4th + 1 a text, else 32 KiB.
size_t ItemSize(int i) { return i % 4 == 0 ? 150 * 1024 : i % 4 == 1 ? 600 : 32 * 1024; }

testutil::Bytes ItemBytes(int i) {
  testutil::Bytes b(ItemSize(i));
  // Image-like: runs of equal pixels with some noise, compressing about 3:1.
  uint16_t pixel = 0;
  for (size_t k = 0; k + 1 < b.size(); k += 2) {
    if (Next() % 8 == 0) pixel = static_cast<uint16_t>(Next() * 3);
    b[k] = static_cast<uint8_t>(pixel);
    b[k + 1] = static_cast<uint8_t>(pixel >> 8);
  }
  return b;
}

class Package {
 public:
  Package() {
    std::vector<testutil::PackItem> items;
    for (int i = 0; i < kItems; ++i) {
      testutil::PackItem it;
      it.id = kFirstId + 3 * static_cast<uint32_t>(i);
      it.data = ItemBytes(i);
      items.push_back(std::move(it));
    }
    testutil::Bytes file = testutil::BuildPack(items);
    char name[] = "/tmp/zeph-bench-pack-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
      if (::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) name[0] = 0;
      ::close(fd);
    }
    path_ = name;
    wide_ = std::u16string(path_.begin(), path_.end());
  }
  ~Package() { std::remove(path_.c_str()); }
  const char16_t* Path() const { return wide_.c_str(); }

 private:
  std::string path_;
  std::u16string wide_;
};

Package& ThePackage() {
  static Package p;
  return p;
}

uint32_t IdOf(int i) { return kFirstId + 3 * static_cast<uint32_t>(i); }

// Items of one size class, in a fixed shuffled order.
std::vector<uint32_t> Ids(int sizeClass) {
  std::vector<uint32_t> ids;
  for (int i = sizeClass; i < kItems; i += 4) ids.push_back(IdOf(i));
  for (size_t k = ids.size(); k > 1; --k) std::swap(ids[k - 1], ids[Next() % k]);
  return ids;
}

void BM_ReadItemNewBlock(benchmark::State& state) {
  CResPack pack(ThePackage().Path());
  const std::vector<uint32_t> ids = Ids(static_cast<int>(state.range(0)));
  size_t n = 0, bytes = 0;
  for (auto _ : state) {
    void* block = nullptr;
    uint32_t size = 0;
    if (!pack.ReadItemById(ids[n++ % ids.size()], &block, &size)) state.SkipWithError("read failed");
    bytes += size;
    std::free(block);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// 0: 150 KiB images, 1: 600-byte texts, 2: 32 KiB images
BENCHMARK(BM_ReadItemNewBlock)->Arg(0)->Arg(1)->Arg(2);

void BM_ReadItemCallerBlock(benchmark::State& state) {
  CResPack pack(ThePackage().Path());
  const std::vector<uint32_t> ids = Ids(2);
  std::vector<uint8_t> buffer(64 * 1024);
  size_t n = 0, bytes = 0;
  for (auto _ : state) {
    void* block = buffer.data();
    uint32_t size = static_cast<uint32_t>(buffer.size());
    if (!pack.ReadItemById(ids[n++ % ids.size()], &block, &size)) state.SkipWithError("read failed");
    bytes += 32 * 1024;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadItemCallerBlock);

void BM_ListReadItem(benchmark::State& state) {
  CResPackList list;
  list.AddPack(ThePackage().Path());
  const std::vector<uint32_t> ids = Ids(1);
  size_t n = 0;
  for (auto _ : state) {
    void* block = nullptr;
    uint32_t size = 0;
    if (!list.ReadItem(ids[n++ % ids.size()], &block, &size)) state.SkipWithError("read failed");
    std::free(block);
  }
}
BENCHMARK(BM_ListReadItem);

void BM_FindIndexById(benchmark::State& state) {
  CResPack pack(ThePackage().Path());
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint32_t> part = Ids(i);
    ids.insert(ids.end(), part.begin(), part.end());
  }
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pack.FindIndexById(ids[n++ % ids.size()]));
}
BENCHMARK(BM_FindIndexById);

void BM_OpenPackage(benchmark::State& state) {
  for (auto _ : state) {
    CResPack pack(ThePackage().Path());
    benchmark::DoNotOptimize(pack.GetItemCount());
  }
}
BENCHMARK(BM_OpenPackage);

// A package whose one item claims 3.75 GiB in 600 bytes: the read is
// refused at once, without reading, allocating or retrying.
void BM_RefuseALyingEntry(benchmark::State& state) {
  testutil::PackItem item;
  item.id = 5;
  item.data = testutil::Bytes(400, 7);
  item.rawStored = true;
  item.packedSize = 0xF0000000u;
  item.unpackedSize = 0xF0000000u;
  const testutil::Bytes file = testutil::BuildPack({item});
  char name[] = "/tmp/zeph-bench-liar-XXXXXX";
  const int fd = mkstemp(name);
  const bool written =
      fd >= 0 && ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  if (fd >= 0) ::close(fd);
  if (!written) {
    state.SkipWithError("the package cannot be written");
    std::remove(name);
    return;
  }
  const std::string path = name;
  CResPack pack(std::u16string(path.begin(), path.end()).c_str());
  for (auto _ : state) {
    void* block = nullptr;
    uint32_t size = 0;
    if (pack.ReadItemById(5, &block, &size)) state.SkipWithError("the lying entry was read");
    std::free(block);
  }
  std::remove(name);
}
BENCHMARK(BM_RefuseALyingEntry);

}  // namespace

ZEPH_BENCHMARK_MAIN()
