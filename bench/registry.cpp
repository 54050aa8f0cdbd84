// The registry's two everyday operations, each against raw SQLite doing the
// same work on a file of the same layout and against the least the disk and
// the kernel must do:
//
// - read/*: one dword from a key opened once (the services host reads its
//   settings so every second). `ours`: RegistryKey::ReadDword. `peer`: a
//   prepared SELECT of the value's data inside BEGIN / COMMIT (prepared
//   statements, bound by name as a caller names the value). `floor`: a pread
//   of one 4 KiB page of a file in the page cache: a value that other
//   programs change must come from the kernel at each read, whatever locks
//   a scheme takes around it (and the floor stays the same whatever journal
//   the registry uses).
// - write/*: one dword, its own transaction. `ours`: RegistryKey::SetDword.
//   `peer`: BEGIN IMMEDIATE, the same upsert, COMMIT. Each side's reads
//   and, after its writes, a read outside the timing must give the value it
//   wrote last, or the case ends with an error. `floor`: a 4 KiB
//   pwrite and fdatasync of a file beside them: one durable write.
//
// The registry lives in a suite home of the benchmark's own, in a temporary
// folder on a disk ($TMPDIR, /tmp or /var/tmp: the first that is no tmpfs or
// ramfs, where an fsync costs nothing), made with its peer's file and the
// floor's file before anything is timed and removed at the end. The peer's
// file is made by the registry's own code with the same keys and values,
// then closed, and opened by raw SQLite in the journal mode the registry's
// files have (read from the file, and from what a write of the registry
// leaves beside its file), with synchronous=FULL as the registry's.
//
// Only the public API of the registry is used, so that this file builds
// against other commits of the suite (bench/against.sh).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/disk_folder.h"
#include "bench/run_benchmarks.h"
#include "platform/system/registry.h"

namespace {

// The key and value the cases read and write, among the others a player's
// registry holds (a few dozen settings over several keys).
constexpr char16_t kKeyPath[] = u"Software\\Bench\\Saver";
constexpr const char* kKeyNames[] = {"Software", "Bench", "Saver"};
constexpr char16_t kValue[] = u"Timeout";
constexpr char kValueU8[] = "Timeout";
constexpr uint32_t kFirstValue = 300;

// Fills a registry as a player's looks: 6 keys of 8 values (dwords and
// short texts), the benchmark's value among them.
bool Seed(plat::Registry& registry) {
  static const char16_t* const kKeys[] = {
      u"Software\\Bench\\Island", u"Software\\Bench\\Saver",   u"Software\\Bench\\Tessel",
      u"Software\\Bench\\Caromix", u"Software\\Bench\\Orbello", u"Software\\Bench\\Paths"};
  for (const char16_t* path : kKeys) {
    auto key = registry.CreateKey(path);
    if (!key) return false;
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i);
      if (!key->SetDword("Setting" + n, 100u * static_cast<uint32_t>(i)) ||
          !key->SetString("Text" + n, u"/home/player/.local/share/zephyrholms/a value of its own"))
        return false;
    }
  }
  auto saver = registry.OpenKey(kKeyPath);
  return saver && saver->SetDword(kValue, kFirstValue);
}

std::string SqliteError(sqlite3* db, const std::string& what) {
  return what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// Everything the cases use, made once before the first is timed.
class Setup {
 public:
  static Setup& Get() {
    static Setup setup;
    return setup;
  }

  ~Setup() {
    for (sqlite3_stmt* s : {begin_, beginImmediate_, commit_, select_, upsert_}) sqlite3_finalize(s);
    sqlite3_close(peer_);
    key_.reset();
    registry_.reset();  // closed before its folder goes
    if (floorFd_ >= 0) ::close(floorFd_);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  const std::string& error() const { return error_; }
  const std::string& folderLabel() const { return folderLabel_; }
  const std::string& journalMode() const { return journalMode_; }

  plat::RegistryKey& key() { return *key_; }
  uint32_t oursValue = kFirstValue;
  uint32_t peerValue = kFirstValue;

  // The peer's read: the value's data, or an error.
  bool PeerRead(uint32_t& out, std::string& why) {
    bool ok = Step(begin_, SQLITE_DONE);
    if (ok) {
      sqlite3_bind_int64(select_, 1, peerKey_);
      sqlite3_bind_text(select_, 2, kValueU8, sizeof kValueU8 - 1, SQLITE_STATIC);
      ok = sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_bytes(select_, 0) == 4;
      if (ok) std::memcpy(&out, sqlite3_column_blob(select_, 0), 4);
      ok = sqlite3_reset(select_) == SQLITE_OK && ok;
    }
    ok = Step(commit_, SQLITE_DONE) && ok;
    if (!ok) why = SqliteError(peer_, "the peer's read");
    return ok;
  }

  // The peer's write of the value, its own transaction.
  bool PeerWrite(uint32_t value, std::string& why) {
    bool ok = Step(beginImmediate_, SQLITE_DONE);
    if (ok) {
      sqlite3_bind_int64(upsert_, 1, peerKey_);
      sqlite3_bind_text(upsert_, 2, kValueU8, sizeof kValueU8 - 1, SQLITE_STATIC);
      sqlite3_bind_blob(upsert_, 3, &value, sizeof value, SQLITE_TRANSIENT);
      ok = Step(upsert_, SQLITE_DONE) && Step(commit_, SQLITE_DONE);
    }
    if (!ok) {
      why = SqliteError(peer_, "the peer's write");
      sqlite3_exec(peer_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return ok;
  }

  int floorFd() const { return floorFd_; }

 private:
  Setup() {
    folder_ = bench::MakeDiskFolder("zeph-bench-registry", error_);
    if (folder_.empty()) return;
    folderLabel_ = bench::FolderLabel(folder_);
    if (!MakeRegistry() || !MakePeer() || !MakeFloor()) return;
  }

  // The suite home's registry, seeded, and the key the cases use.
  bool MakeRegistry() {
    const std::string home = folder_ + "/home";
    ::setenv("ZEPHYRHOLMS_HOME", home.c_str(), 1);
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    std::string why;
    registry_ = plat::Registry::OpenFile(home + "/" + plat::kRegistryFileName, &why);
    if (!registry_ || !Seed(*registry_) || !(key_ = registry_->OpenKey(kKeyPath))) {
      error_ = "the registry in " + home + " cannot be made: " + why;
      return false;
    }
    // What a write leaves beside the file tells the rollback journal's
    // kinds apart (the file itself says only whether it is in WAL mode).
    struct stat st;
    const std::string journal = registry_->file() + "-journal";
    if (::stat(journal.c_str(), &st) != 0)
      journalKind_ = "delete";
    else
      journalKind_ = st.st_size == 0 ? "truncate" : "persist";
    return true;
  }

  // The peer's file, made and seeded by the registry's code and closed
  // again, then opened by raw SQLite; its statements prepared.
  bool MakePeer() {
    const std::string file = folder_ + "/peer/" + plat::kRegistryFileName;
    std::error_code ec;
    std::filesystem::create_directories(folder_ + "/peer", ec);
    {
      std::string why;
      auto made = plat::Registry::OpenFile(file, &why);
      if (!made || !Seed(*made)) {
        error_ = "the peer's file " + file + " cannot be made: " + why;
        return false;
      }
    }
    if (sqlite3_open_v2(file.c_str(), &peer_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      error_ = SqliteError(peer_, "cannot open " + file);
      return false;
    }
    journalMode_ = Text("PRAGMA journal_mode");
    if (journalMode_ != "wal") journalMode_ = Text(("PRAGMA journal_mode=" + journalKind_).c_str());
    if (journalMode_.empty() || sqlite3_exec(peer_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
      error_ = SqliteError(peer_, "the peer's journal mode");
      return false;
    }
    // The key's row, walked down from the root as the registry does.
    sqlite3_stmt* child = Prepare("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    peerKey_ = 0;
    for (const char* name : kKeyNames) {
      if (!child) break;
      sqlite3_bind_int64(child, 1, peerKey_);
      sqlite3_bind_text(child, 2, name, -1, SQLITE_STATIC);
      peerKey_ = sqlite3_step(child) == SQLITE_ROW ? sqlite3_column_int64(child, 0) : -1;
      sqlite3_reset(child);
      if (peerKey_ < 0) break;
    }
    sqlite3_finalize(child);
    if (!child || peerKey_ < 0) {
      error_ = SqliteError(peer_, "the peer's key");
      return false;
    }
    begin_ = Prepare("BEGIN");
    beginImmediate_ = Prepare("BEGIN IMMEDIATE");
    commit_ = Prepare("COMMIT");
    select_ = Prepare("SELECT data FROM vals WHERE key = ?1 AND name = ?2");
    upsert_ = Prepare(
        "INSERT INTO vals (key, name, type, data) VALUES (?1, ?2, 4, ?3)"
        " ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!begin_ || !beginImmediate_ || !commit_ || !select_ || !upsert_) {
      error_ = SqliteError(peer_, "the peer's statements");
      return false;
    }
    return true;
  }

  // A file of one 4 KiB page beside them, on the disk and in the page cache.
  bool MakeFloor() {
    const std::string file = folder_ + "/floor";
    floorFd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    char page[4096] = {1};
    if (floorFd_ < 0 || ::pwrite(floorFd_, page, sizeof page, 0) != sizeof page || ::fsync(floorFd_) != 0) {
      error_ = "the floor's file " + file + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v3(peer_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return s;
  }

  // A statement's one text answer; "" on failure.
  std::string Text(const char* sql) {
    sqlite3_stmt* s = Prepare(sql);
    std::string out;
    if (s && sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }

  static bool Step(sqlite3_stmt* s, int want) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == want;
  }

  std::string error_;
  std::string folder_;
  std::string folderLabel_;
  std::string journalKind_;
  std::string journalMode_;
  std::shared_ptr<plat::Registry> registry_;
  std::unique_ptr<plat::RegistryKey> key_;
  sqlite3* peer_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* beginImmediate_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  int64_t peerKey_ = -1;
  int floorFd_ = -1;
};

// The set-up, or null when the case ended with its error.
Setup* Ready(benchmark::State& state) {
  Setup& setup = Setup::Get();
  if (!setup.error().empty()) {
    state.SkipWithError(setup.error().c_str());
    return nullptr;
  }
  return &setup;
}

void BM_ReadOurs(benchmark::State& state) {
  Setup* s = Ready(state);
  if (!s) return;
  for (auto _ : state) {
    uint32_t value = 0;
    if (!s->key().ReadDword(kValue, value) || value != s->oursValue) {
      state.SkipWithError("the registry's read failed or gave another value");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
}

void BM_ReadPeer(benchmark::State& state) {
  Setup* s = Ready(state);
  if (!s) return;
  state.SetLabel(s->journalMode());
  std::string why;
  for (auto _ : state) {
    uint32_t value = 0;
    if (!s->PeerRead(value, why) || value != s->peerValue) {
      state.SkipWithError(why.empty() ? "the peer read another value" : why.c_str());
      break;
    }
    benchmark::DoNotOptimize(value);
  }
}

void BM_ReadFloor(benchmark::State& state) {
  Setup* s = Ready(state);
  if (!s) return;
  state.SetLabel(s->folderLabel());
  char page[4096];
  for (auto _ : state) {
    if (::pread(s->floorFd(), page, sizeof page, 0) != sizeof page) {
      state.SkipWithError("the floor's pread failed");
      break;
    }
    benchmark::DoNotOptimize(page);
  }
}

void BM_WriteOurs(benchmark::State& state) {
  Setup* s = Ready(state);
  if (!s) return;
  for (auto _ : state) {
    if (!s->key().SetDword(kValue, s->oursValue + 1)) {
      state.SkipWithError("the registry's write failed");
      break;
    }
    ++s->oursValue;
  }
  uint32_t stored = 0;
  if (!state.error_occurred() && (!s->key().ReadDword(kValue, stored) || stored != s->oursValue))
    state.SkipWithError("the registry's writes did not keep the last value");
}

void BM_WritePeer(benchmark::State& state) {
  Setup* s = Ready(state);
  if (!s) return;
  state.SetLabel(s->journalMode());
  std::string why;
  for (auto _ : state) {
    if (!s->PeerWrite(s->peerValue + 1, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    ++s->peerValue;
  }
  uint32_t stored = 0;
  if (!state.error_occurred() && (!s->PeerRead(stored, why) || stored != s->peerValue))
    state.SkipWithError("the peer's writes did not keep the last value");
}

void BM_WriteFloor(benchmark::State& state) {
  Setup* s = Ready(state);
  if (!s) return;
  state.SetLabel(s->folderLabel());
  char page[4096] = {};
  for (auto _ : state) {
    ++page[0];
    if (::pwrite(s->floorFd(), page, sizeof page, 0) != sizeof page || ::fdatasync(s->floorFd()) != 0) {
      state.SkipWithError("the floor's write failed");
      break;
    }
  }
}

BENCHMARK(BM_ReadOurs)->Name("read/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPeer)->Name("read/peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFloor)->Name("read/floor")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteOurs)->Name("write/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePeer)->Name("write/peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFloor)->Name("write/floor")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

ZEPH_BENCHMARK_MAIN();
