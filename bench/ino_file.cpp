// Data-file load and save on a file of realistic size: 1,000 sections of 20
// records each (about 600 KB), plain and scrambled (argument 0 / 1).
//
// The heap keeps the memory a benchmark frees (mallopt in main): otherwise
// every iteration times glibc handing the pages of the last one back to the
// system and faulting new ones in, which swamps the work being measured.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_benchmarks.h"
#include "framework/core/ino_file.h"
#include "platform/system/text.h"

namespace {

constexpr int kSections = 1000;
constexpr int kRecords = 20;

// A temporary folder for the benchmark files, removed at exit.
struct BenchFolder {
  BenchFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/zeph-bench-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (const char* made = mkdtemp(buf.data())) path = made;
  }
  ~BenchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

void Fill(CInoFile& store, int scramble) {
  int doc = store.NewDocument(scramble);
  char name[32], key[32], value[64];
  for (int s = 0; s < kSections; ++s) {
    std::snprintf(name, sizeof name, "building_%d", s);
    CInoSection* section = store.GetSection(store.AddSection(doc, name, 1024));
    for (int r = 0; r < kRecords; ++r) {
      std::snprintf(key, sizeof key, "%d_res_name", r);
      std::snprintf(value, sizeof value, "%d %d %d %d", s, r, s * r, 480 - r);
      section->SetValue(key, value);
    }
  }
}

std::u16string PathFor(int scramble) {
  return plat::Utf8ToUtf16(Folder().path + (scramble ? "/scrambled.ino" : "/plain.ino"));
}

// Writes the file a load benchmark reads (once per variant).
const std::u16string& SavedFile(int scramble) {
  static std::u16string paths[2];
  if (paths[scramble].empty()) {
    CInoFile store;
    Fill(store, scramble);
    paths[scramble] = PathFor(scramble);
    if (store.SaveDocument(0, paths[scramble].c_str()) != 1) std::abort();
  }
  return paths[scramble];
}

// The file was just written, so it is read from the page cache: the figure is
// the read from memory and the parse, not a disk read.
void BM_LoadFileFromPageCache(benchmark::State& state) {
  const int scramble = static_cast<int>(state.range(0));
  const std::u16string& path = SavedFile(scramble);
  for (auto _ : state) {
    CInoFile store;
    store.SetScramble(scramble);
    if (store.LoadFile(path.c_str()) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(store.GetSectionCount());
  }
}
BENCHMARK(BM_LoadFileFromPageCache)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Load (from the page cache) and copy into writable sections, as a program
// opens its settings file. Freeing the two stores is left out of the time.
void BM_LoadAndCopy(benchmark::State& state) {
  const int scramble = static_cast<int>(state.range(0));
  const std::u16string& path = SavedFile(scramble);
  for (auto _ : state) {
    auto loaded = std::make_unique<CInoFile>();
    auto settings = std::make_unique<CInoFile>();
    loaded->SetScramble(scramble);
    loaded->LoadFile(path.c_str());
    benchmark::DoNotOptimize(settings->CopyFrom(*loaded));
    state.PauseTiming();
    loaded.reset();
    settings.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadAndCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Serialize(benchmark::State& state) {
  CInoFile store;
  Fill(store, 0);
  for (auto _ : state) {
    uint8_t* image = nullptr;
    benchmark::DoNotOptimize(store.Serialize(0, &image));
    std::free(image);
  }
}
BENCHMARK(BM_Serialize)->Unit(benchmark::kMicrosecond);

// Safe save including the flush to the disk.
void BM_SaveDocument(benchmark::State& state) {
  const int scramble = static_cast<int>(state.range(0));
  CInoFile store;
  Fill(store, scramble);
  const std::u16string path = PathFor(scramble) + u".save";
  for (auto _ : state) {
    if (store.SaveDocument(0, path.c_str()) != 1) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Looking up a key in the last section: the worst case of the linear search.
void BM_FindValueLastSection(benchmark::State& state) {
  CInoFile store;
  store.LoadFile(SavedFile(0).c_str());
  for (auto _ : state) {
    CInoSection* section = store.FindSection("building_999");
    benchmark::DoNotOptimize(section ? section->GetInt("19_res_name", 0) : -1);
  }
}
BENCHMARK(BM_FindValueLastSection);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);  // keep freed memory in the heap
  mallopt(M_MMAP_THRESHOLD, 64 << 20);   // and big blocks in it too
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int status = bench::RunBenchmarks();
  benchmark::Shutdown();
  return status;
}
