#include "platform/system/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/registry_db.h"

namespace plat {

namespace {

using registry::Db;
using registry::Held;
using registry::Operation;
using registry::Stmt;
using registry::Transact;

// Splits a key path at backslashes, skipping empty components.
template <typename Ch>
std::vector<std::basic_string_view<Ch>> SplitPath(std::basic_string_view<Ch> path) {
  std::vector<std::basic_string_view<Ch>> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(Ch('\\'), start);
    if (end == std::basic_string_view<Ch>::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<RegName> PathParts(const RegName& path) {
  std::vector<RegName> parts;
  if (path.wide()) {
    for (auto p : SplitPath(path.u16())) parts.emplace_back(p);
  } else {
    for (auto p : SplitPath(path.u8())) parts.emplace_back(p);
  }
  return parts;
}

// The path's names, kept as they were given.
std::vector<RegistryKey::PathName> OwnedParts(const RegName& path) {
  std::vector<RegistryKey::PathName> parts;
  for (const RegName& part : PathParts(path)) {
    RegistryKey::PathName owned;
    owned.wide = part.wide();
    if (owned.wide)
      owned.u16 = std::u16string(part.u16());
    else
      owned.u8 = std::string(part.u8());
    parts.push_back(std::move(owned));
  }
  return parts;
}

constexpr int64_t kRootId = 0;
constexpr int64_t kNoKey = -1;

int64_t FindChild(Db& db, int64_t parent, const RegName& name) {
  Stmt s(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  if (!s.ok()) return kNoKey;
  s.BindInt(1, parent);
  s.BindName(2, name);
  return s.Step() == SQLITE_ROW ? s.ColInt(0) : kNoKey;
}

// Walks the path from the root; kNoKey when a component is missing.
int64_t ResolvePath(Db& db, const RegName& path) {
  int64_t id = kRootId;
  for (const RegName& part : PathParts(path)) {
    id = FindChild(db, id, part);
    if (id == kNoKey) break;
  }
  return id;
}

bool KeyExists(Db& db, int64_t id) {
  if (id == kRootId) return true;
  Stmt s(db, "SELECT 1 FROM keys WHERE id = ?1");
  if (!s.ok()) return false;
  s.BindInt(1, id);
  return s.Step() == SQLITE_ROW;
}

bool Upsert(Db& db, int64_t key, const RegName& name, RegType type, const void* data,
            size_t size) {
  // An existing value keeps its row, and so its place in the enumeration.
  Stmt s(db,
         "INSERT INTO vals (key, name, type, data) VALUES (?1, ?2, ?3, ?4)"
         " ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!s.ok()) return false;
  s.BindInt(1, key);
  s.BindName(2, name);
  s.BindInt(3, static_cast<int64_t>(type));
  s.BindBlob(4, data, size);
  return s.Run();
}

// Reads one value (inside a transaction): SQLITE_ROW when it is there,
// SQLITE_DONE when absent, else the error.
int SelectValue(Db& db, int64_t key, const RegName& name, RegValue& out) {
  Stmt s(db, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  if (!s.ok()) return SQLITE_ERROR;
  s.BindInt(1, key);
  s.BindName(2, name);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    out.type = static_cast<RegType>(static_cast<uint32_t>(s.ColInt(0)));
    out.data = s.ColBlob(1);
  }
  return rc;
}

void PutDword(uint32_t value, uint8_t b[4]) {
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

bool PathTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::mutex g_cacheMu;
std::map<std::string, std::weak_ptr<Registry>>& Cache() {
  static auto* cache = new std::map<std::string, std::weak_ptr<Registry>>();
  return *cache;
}

// The suite home's database stays open between keys (programs open and
// close keys all the time); replaced when the home changes or the file was
// replaced (every Home() goes through OpenFile's look at the path).
std::shared_ptr<Registry>& LastHome() {
  static std::shared_ptr<Registry> last;  // closed at exit
  return last;
}

// Whether this process may create and replace files in the folder.
bool FolderWritable(const std::string& dir, std::string& why) {
  if (!IsDirectory(dir)) {
    why = PathTaken(dir) ? "it is not a folder" : "it does not exist and cannot be created";
    return false;
  }
  if (!MayWriteIn(dir)) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

uint32_t RegValue::AsDword() const {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!data.empty()) std::memcpy(b, data.data(), data.size() < 4 ? data.size() : 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::u16string RegValue::AsString() const {
  std::u16string out;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- Registry

Registry::Registry(std::string file, std::unique_ptr<Db> db)
    : file_(std::move(file)), db_(std::move(db)) {}

Registry::~Registry() = default;

std::shared_ptr<Registry> Registry::OpenFile(const std::string& dbFile, std::string* error) {
  std::unique_lock<std::mutex> lock(g_cacheMu);
  auto& cache = Cache();
  auto it = cache.find(dbFile);
  if (it != cache.end()) {
    // One object a path, which follows what the path leads to: a registry
    // that another program kept aside (or removed) and replaced is opened
    // anew, never read or written where it was put. Looked at without the
    // cache's lock: another thread may hold the connection for a while (a
    // batch, a wait for another program).
    if (auto live = it->second.lock()) {
      lock.unlock();
      std::string why;
      Held using_(*live->db_);
      if (!using_) {
        if (error) *error = dbFile + ": " + RegistryLastFailure();
        return nullptr;
      }
      Operation operation(*live->db_);
      if (registry::OpenAgainIfStale(*live->db_, false, &why)) return live;
      if (error) *error = why;
      return nullptr;
    }
  }
  auto db = std::make_unique<Db>(dbFile);
  std::string why;
  {
    std::lock_guard<std::recursive_timed_mutex> opening(db->mu);
    Operation operation(*db);
    if (!registry::OpenOrReplace(*db, why)) {
      if (error) *error = why;
      return nullptr;
    }
  }
  std::shared_ptr<Registry> reg(new Registry(dbFile, std::move(db)));
  cache[dbFile] = reg;
  return reg;
}

std::shared_ptr<Registry> Registry::Home(std::string* error) {
  const std::string home = SuiteHome();
  std::string why;
  std::shared_ptr<Registry> reg;
  if (!FolderWritable(home, why)) {
    if (error) *error = "the suite home " + home + " cannot be written: " + why;
  } else {
    reg = OpenFile(JoinPath(home, kRegistryFileName), error);
  }
  std::lock_guard<std::mutex> lock(g_cacheMu);
  // A home's registry that could not be had now (another thread held it
  // past the wait) stays open for the next call; another home's goes.
  if (reg || (LastHome() && LastHome()->file() != JoinPath(home, kRegistryFileName))) LastHome() = reg;
  return reg;
}

std::unique_ptr<RegistryKey> Registry::OpenKey(RegName path, bool* failed) {
  int64_t id = kNoKey;
  uint64_t generation = 0;
  const bool read = Transact(*db_, false, [&] {
    const int err = db_->err;
    id = ResolvePath(*db_, path);
    generation = db_->generation;
    return db_->err == err;
  });
  if (failed) *failed = !read;
  if (!read || id == kNoKey) return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(shared_from_this(), id, OwnedParts(path), generation));
}

std::unique_ptr<RegistryKey> Registry::CreateKey(RegName path, bool* createdNew) {
  if (createdNew) *createdNew = false;
  // A key that is there is opened by a read: programs open their keys all
  // the time, and a write would wait for every other program's writer.
  if (std::unique_ptr<RegistryKey> there = OpenKey(path)) return there;
  int64_t id = kRootId;
  uint64_t generation = 0;
  bool made = false;
  bool ok = Transact(*db_, true, [&] {
    id = kRootId;
    made = false;
    for (const RegName& part : PathParts(path)) {
      int64_t child = FindChild(*db_, id, part);
      made = child == kNoKey;
      if (made) {
        Stmt s(*db_, "INSERT INTO keys (parent, name) VALUES (?1, ?2)");
        if (!s.ok()) return false;
        s.BindInt(1, id);
        s.BindName(2, part);
        if (!s.Run()) return false;
        child = sqlite3_last_insert_rowid(db_->conn);
      }
      id = child;
    }
    generation = db_->generation;
    return true;
  });
  if (!ok) return nullptr;
  if (createdNew) *createdNew = made;
  return std::unique_ptr<RegistryKey>(new RegistryKey(shared_from_this(), id, OwnedParts(path), generation));
}

namespace {

// Deletes the key of the id with every key and value below it; inside a
// write transaction.
bool DeleteTree(Db& db, int64_t id) {
  static const char* const kSql[] = {
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
      " DELETE FROM vals WHERE key IN sub",
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
      " DELETE FROM keys WHERE id IN sub",
  };
  for (const char* sql : kSql) {
    Stmt s(db, sql);
    if (!s.ok()) return false;
    s.BindInt(1, id);
    if (!s.Run()) return false;
  }
  return true;
}

}  // namespace

bool Registry::DeleteKey(RegName path) {
  return Transact(*db_, true, [&] {
    int64_t id = ResolvePath(*db_, path);
    if (id == kNoKey || id == kRootId) return false;
    return DeleteTree(*db_, id);
  });
}

bool Registry::AllOrNone(const std::function<bool()>& body) {
  Db& db = *db_;
  Held held(db);
  if (!held) return false;
  Operation operation(db);
  struct End {
    Db& db;
    ~End() { registry::EndBatch(db); }  // rolls back what was not committed
  };
  if (!registry::StartBatch(db)) {
    // Inside the thread's batch: this body is a part of it.
    End end{db};
    if (!body()) registry::FailBatch(db, "a part of it could not be written");
    return !registry::BatchOf(db)->failed;
  }
  End end{db};
  registry::Written written;
  for (int attempt = 0;; ++attempt) {
    registry::BatchOf(db)->failed = false;
    if (!registry::OpenBatch(db)) return false;
    // The path leads to a file this body was committed to again.
    if (written.Holds(db)) return true;
    if (!body()) return false;
    switch (registry::CommitBatch(db)) {
      case registry::Committed::kKept:
        return true;
      case registry::Committed::kMoved:
        written.Add(db.batch.file);
        if (written.count() <= registry::kMovedWrites) continue;
        registry::NoteFailure(db, "its file left the path at every write");
        return false;
      case registry::Committed::kFailed:
        break;
    }
    // Failed in the body or at the commit: another try only when the
    // registry was busy and the wait may go on.
    if (!registry::IsBusy(db.err) || registry::WaitIsOver(db)) return false;
    registry::WaitABit(attempt);
  }
}

// ----------------------------------------------------------- RegistryBatch

RegistryBatch::RegistryBatch(std::shared_ptr<Registry> registry) : registry_(std::move(registry)) {
  if (!registry_) return;
  // Without it the thread's writes are made one by one.
  Held held(*registry_->db_);
  if (!held) return;
  made_ = true;
  outer_ = registry::StartBatch(*registry_->db_);
}

RegistryBatch::~RegistryBatch() {
  if (!made_ || ended_) return;
  // The batch's owner holds the connection while its transaction is open;
  // otherwise another thread holds it only for its own bounded wait.
  std::lock_guard<std::recursive_timed_mutex> held(registry_->db_->mu);
  registry::EndBatch(*registry_->db_);
}

bool RegistryBatch::Commit() {
  if (!made_) return true;
  if (ended_) return false;
  ended_ = true;
  Db& db = *registry_->db_;
  std::lock_guard<std::recursive_timed_mutex> held(db.mu);
  Operation operation(db);
  const registry::ThreadBatch* batch = registry::BatchOf(db);
  bool kept = batch && !batch->failed;
  if (outer_ && kept) {
    kept = registry::CommitBatch(db) == registry::Committed::kKept;
    if (!kept && !batch->failed) registry::NoteFailure(db, "its file left the path while it was written");
  }
  registry::EndBatch(db);
  return kept;
}

bool RegistryBatch::OpenOnThisThread(const Registry& registry) { return registry::InBatch(*registry.db_); }

// ------------------------------------------------------------- RegistryKey

RegistryKey::RegistryKey(std::shared_ptr<Registry> registry, int64_t id, std::vector<PathName> path,
                         uint64_t generation)
    : registry_(std::move(registry)), path_(std::move(path)), id_(id), generation_(generation) {}

std::function<int64_t()> RegistryKey::ThisKey() const {
  return [this] { return IdIn(*registry_->db_); };
}

int64_t RegistryKey::IdIn(Registry::Db& db) const {
  if (generation_ == db.generation) return id_;
  // The registry opened another file: the key's row there, by its path (a
  // key that is not there is one deleted). Looked up again next time when
  // the file could not be read.
  const int err = db.err;
  int64_t id = kRootId;
  for (const PathName& part : path_) {
    id = FindChild(db, id, part.wide ? RegName(part.u16) : RegName(part.u8));
    if (id == kNoKey) break;
  }
  if (db.err != err) return kNoKey;
  id_ = id;
  generation_ = db.generation;
  return id_;
}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::Query(RegName name, RegValue& out) const {
  Db& db = *registry_->db_;
  return Transact(db, false, [&] { return SelectValue(db, IdIn(db), name, out) == SQLITE_ROW; });
}

bool RegistryKey::ReadDword(RegName name, uint32_t& out) const {
  RegValue v;
  if (!Query(name, v) || v.data.size() > 4) return false;
  out = v.AsDword();
  return true;
}

bool RegistryKey::ReadString(RegName name, std::u16string& out) const {
  RegValue v;
  if (!Query(name, v)) return false;
  out = v.AsString();
  return true;
}

bool RegistryKey::SetValue(RegName name, RegType type, const void* data, size_t size) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    return KeyExists(db, IdIn(db)) && Upsert(db, IdIn(db), name, type, data, size);
  });
}

bool RegistryKey::SetDword(RegName name, uint32_t value) {
  uint8_t b[4];
  PutDword(value, b);
  return SetValue(name, RegType::kDword, b, sizeof b);
}

namespace {

// A string value's bytes: UTF-16LE and a terminating zero character.
std::vector<uint8_t> StringBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

}  // namespace

bool RegistryKey::SetString(RegName name, std::u16string_view text) {
  const std::vector<uint8_t> bytes = StringBytes(text);
  return SetValue(name, RegType::kString, bytes.data(), bytes.size());
}

bool RegistryKey::ReplaceWithStrings(const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    if (!KeyExists(db, IdIn(db))) return false;
    Stmt del(db, "DELETE FROM vals WHERE key = ?1");
    if (!del.ok()) return false;
    del.BindInt(1, IdIn(db));
    if (!del.Run()) return false;
    for (const auto& v : values) {
      const std::vector<uint8_t> bytes = StringBytes(v.second);
      if (!Upsert(db, IdIn(db), RegName(v.first), RegType::kString, bytes.data(), bytes.size())) return false;
    }
    return true;
  });
}

bool RegistryKey::SetBinary(RegName name, const std::vector<uint8_t>& data) {
  return SetValue(name, RegType::kBinary, data.data(), data.size());
}

bool RegistryKey::DeleteValue(RegName name) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    Stmt s(db, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    if (!s.ok()) return false;
    s.BindInt(1, IdIn(db));
    s.BindName(2, name);
    return s.Run() && sqlite3_changes(db.conn) != 0;
  });
}

namespace {

// The name of the index-th row (in creation order) that `sql` selects for
// the key: its values, or its sub-keys.
template <typename KeyId>
bool NameAt(Db& db, const char* sql, const KeyId& key, int index, std::u16string& name) {
  if (index < 0) return false;
  return Transact(db, false, [&] {
    Stmt s(db, sql);
    if (!s.ok()) return false;
    s.BindInt(1, key());
    s.BindInt(2, index);
    if (s.Step() != SQLITE_ROW) return false;
    name = s.ColText16(0);
    return true;
  });
}

}  // namespace

bool RegistryKey::ValueNameAt(int index, std::u16string& name) const {
  return NameAt(*registry_->db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2", ThisKey(), index,
                name);
}

bool RegistryKey::SubkeyNameAt(int index, std::u16string& name) const {
  return NameAt(*registry_->db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2", ThisKey(),
                index, name);
}

std::unique_ptr<RegistryKey> RegistryKey::OpenSubkey(RegName name) const {
  Db& db = *registry_->db_;
  int64_t id = kNoKey;
  uint64_t generation = 0;
  if (!Transact(db, false, [&] {
        if (!KeyExists(db, IdIn(db))) return false;
        id = FindChild(db, IdIn(db), name);
        generation = db.generation;
        return id != kNoKey;
      }))
    return nullptr;
  std::vector<PathName> path = path_;
  std::vector<PathName> last = OwnedParts(name);
  path.insert(path.end(), last.begin(), last.end());
  return std::unique_ptr<RegistryKey>(new RegistryKey(registry_, id, std::move(path), generation));
}

bool RegistryKey::DeleteSubkey(RegName name) {
  Db& db = *registry_->db_;
  return Transact(db, true, [&] {
    const int64_t id = FindChild(db, IdIn(db), name);
    return id != kNoKey && DeleteTree(db, id);
  });
}

namespace {

// The names the query gives, in one transaction; false (none) when it
// could not be read.
template <typename KeyId>
bool Names(Db& db, const char* sql, const KeyId& key, std::vector<std::u16string>& names) {
  bool ok = Transact(db, false, [&] {
    names.clear();
    Stmt s(db, sql);
    if (!s.ok()) return false;
    s.BindInt(1, key());
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) names.push_back(s.ColText16(0));
    return rc == SQLITE_DONE;
  });
  if (!ok) names.clear();
  return ok;
}

template <typename KeyId>
std::vector<std::u16string> Names(Db& db, const char* sql, const KeyId& key) {
  std::vector<std::u16string> names;
  Names(db, sql, key, names);
  return names;
}

constexpr char kSubkeyNamesSql[] = "SELECT name FROM keys WHERE parent = ?1 ORDER BY id";

}  // namespace

std::vector<std::u16string> RegistryKey::ValueNames() const {
  return Names(*registry_->db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY id", ThisKey());
}

bool RegistryKey::Values(std::vector<std::pair<std::u16string, RegValue>>& out) const {
  Db& db = *registry_->db_;
  const bool ok = Transact(db, false, [&] {
    out.clear();
    Stmt s(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    if (!s.ok()) return false;
    s.BindInt(1, IdIn(db));
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      RegValue v;
      v.type = static_cast<RegType>(static_cast<uint32_t>(s.ColInt(1)));
      v.data = s.ColBlob(2);
      out.emplace_back(s.ColText16(0), std::move(v));
    }
    return rc == SQLITE_DONE;
  });
  if (!ok) out.clear();
  return ok;
}

std::vector<std::pair<std::u16string, RegValue>> RegistryKey::Values() const {
  std::vector<std::pair<std::u16string, RegValue>> values;
  Values(values);
  return values;
}

std::vector<std::u16string> RegistryKey::SubkeyNames() const {
  return Names(*registry_->db_, kSubkeyNamesSql, ThisKey());
}

bool RegistryKey::SubkeyNames(std::vector<std::u16string>& out) const {
  return Names(*registry_->db_, kSubkeyNamesSql, ThisKey(), out);
}

bool RegistryKey::AddDword(RegName name, int32_t delta, uint32_t valueWhenAbsent,
                           uint32_t* result) {
  Db& db = *registry_->db_;
  uint32_t value = valueWhenAbsent;
  // A write transaction holds the write lock from its start, so no other
  // writer can slip in between reading the old number and storing the new.
  bool ok = Transact(db, true, [&] {
    if (!KeyExists(db, IdIn(db))) return false;
    RegValue old;
    const int rc = SelectValue(db, IdIn(db), name, old);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    value = rc == SQLITE_ROW && old.data.size() <= 4 ? old.AsDword() : valueWhenAbsent;
    value += static_cast<uint32_t>(delta);
    uint8_t b[4];
    PutDword(value, b);
    return Upsert(db, IdIn(db), name, RegType::kDword, b, sizeof b);
  });
  if (ok && result) *result = value;
  return ok;
}

// --------------------------------------------------------------- shortcuts

std::unique_ptr<RegistryKey> OpenRegistryKey(RegName path) {
  auto reg = Registry::Home();
  return reg ? reg->OpenKey(path) : nullptr;
}

std::unique_ptr<RegistryKey> CreateRegistryKey(RegName path, bool* createdNew) {
  if (createdNew) *createdNew = false;
  auto reg = Registry::Home();
  return reg ? reg->CreateKey(path, createdNew) : nullptr;
}

bool DeleteRegistryKey(RegName path) {
  auto reg = Registry::Home();
  return reg ? reg->DeleteKey(path) : false;
}

}  // namespace plat
