#include "platform/system/registry.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/system/files.h"

namespace plat {

// One connection per database file, serialised by a mutex: a connection
// carries one transaction at a time, so two threads must not interleave
// statements on it.
struct Registry::Db {
  sqlite3* conn = nullptr;
  std::mutex mu;
  ~Db() {
    if (conn) sqlite3_close_v2(conn);
  }
};

namespace {

constexpr int kBusyTimeoutMs = 15000;

// A prepared statement, finalised on scope exit.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }

  void BindInt(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void BindName(int i, const RegName& n) {
    if (n.wide()) {
      auto t = n.u16();
      sqlite3_bind_text16(s_, i, t.data(), static_cast<int>(t.size() * sizeof(char16_t)),
                          SQLITE_TRANSIENT);
    } else {
      auto t = n.u8();
      sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
  }
  void BindBlob(int i, const void* data, size_t size) {
    // A null or empty blob would bind SQL NULL; store an empty blob instead.
    if (size == 0 || data == nullptr)
      sqlite3_bind_zeroblob(s_, i, 0);
    else
      sqlite3_bind_blob(s_, i, data, static_cast<int>(size), SQLITE_TRANSIENT);
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  bool Run() { return Step() == SQLITE_DONE; }

  int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
  std::u16string ColText16(int i) const {
    const void* p = sqlite3_column_text16(s_, i);
    int bytes = sqlite3_column_bytes16(s_, i);
    if (!p || bytes <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
    std::memcpy(&out[0], p, out.size() * sizeof(char16_t));
    return out;
  }
  std::vector<uint8_t> ColBlob(int i) const {
    const void* p = sqlite3_column_blob(s_, i);
    int bytes = sqlite3_column_bytes(s_, i);
    if (!p || bytes <= 0) return {};
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + bytes);
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One transaction; rolled back unless committed.
class Txn {
 public:
  Txn(sqlite3* db, bool write) : db_(db) {
    active_ = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~Txn() {
    if (active_) Exec(db_, "ROLLBACK");
  }
  bool active() const { return active_; }
  bool Commit() {
    if (!active_) return false;
    if (!Exec(db_, "COMMIT")) return false;  // the destructor rolls back
    active_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool active_ = false;
};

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

constexpr int64_t kRootId = 0;
constexpr int64_t kNoKey = -1;

int64_t FindChild(sqlite3* db, int64_t parent, const RegName& name) {
  Stmt s(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  if (!s.ok()) return kNoKey;
  s.BindInt(1, parent);
  s.BindName(2, name);
  return s.Step() == SQLITE_ROW ? s.ColInt(0) : kNoKey;
}

// Walks the path from the root; kNoKey when a component is missing.
int64_t ResolvePath(sqlite3* db, const RegName& path) {
  int64_t id = kRootId;
  for (const RegName& part : PathParts(path)) {
    id = FindChild(db, id, part);
    if (id == kNoKey) break;
  }
  return id;
}

bool KeyExists(sqlite3* db, int64_t id) {
  if (id == kRootId) return true;
  Stmt s(db, "SELECT 1 FROM keys WHERE id = ?1");
  if (!s.ok()) return false;
  s.BindInt(1, id);
  return s.Step() == SQLITE_ROW;
}

bool Upsert(sqlite3* db, int64_t key, const RegName& name, RegType type, const void* data,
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

void PutDword(uint32_t value, uint8_t b[4]) {
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

bool InitSchema(sqlite3* db) {
  Txn t(db, true);
  if (!t.active()) return false;
  // Row ids are never reused (AUTOINCREMENT): a handle to a deleted key must
  // not come to name a key created later, and value ids give creation order.
  if (!Exec(db,
            "CREATE TABLE IF NOT EXISTS keys ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " parent INTEGER NOT NULL,"
            " name TEXT NOT NULL COLLATE NOCASE,"
            " UNIQUE (parent, name));"
            "CREATE TABLE IF NOT EXISTS vals ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " key INTEGER NOT NULL,"
            " name TEXT NOT NULL COLLATE NOCASE,"
            " type INTEGER NOT NULL,"
            " data BLOB NOT NULL,"
            " UNIQUE (key, name));"))
    return false;
  return t.Commit();
}

std::mutex g_cacheMu;
std::map<std::string, std::weak_ptr<Registry>>& Cache() {
  static auto* cache = new std::map<std::string, std::weak_ptr<Registry>>();
  return *cache;
}

// The suite home's database stays open between keys (programs open and
// close keys all the time); replaced when the home changes.
std::shared_ptr<Registry>& LastHome() {
  static std::shared_ptr<Registry> last;  // closed at exit
  return last;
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

std::shared_ptr<Registry> Registry::OpenFile(const std::string& dbFile) {
  std::lock_guard<std::mutex> lock(g_cacheMu);
  auto& cache = Cache();
  auto it = cache.find(dbFile);
  if (it != cache.end()) {
    // A connection to a file that has been removed meanwhile is not reused.
    auto live = it->second.lock();
    if (live && FileExists(dbFile)) return live;
  }
  auto db = std::make_unique<Db>();
  int rc = sqlite3_open_v2(dbFile.c_str(), &db->conn,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db->conn, kBusyTimeoutMs);
  // WAL lets readers go on while one program writes; where the file system
  // cannot do WAL the rollback journal stays, which is just as safe.
  Exec(db->conn, "PRAGMA journal_mode=WAL");
  Exec(db->conn, "PRAGMA synchronous=FULL");
  if (!InitSchema(db->conn)) return nullptr;  // not a database, or unusable: keep the file as it is
  std::shared_ptr<Registry> reg(new Registry(dbFile, std::move(db)));
  cache[dbFile] = reg;
  return reg;
}

std::shared_ptr<Registry> Registry::Home() {
  auto reg = OpenFile(JoinPath(SuiteHome(), "registry.db"));
  std::lock_guard<std::mutex> lock(g_cacheMu);
  LastHome() = reg;
  return reg;
}

std::unique_ptr<RegistryKey> Registry::OpenKey(RegName path) {
  std::lock_guard<std::mutex> lock(db_->mu);
  Txn t(db_->conn, false);
  if (!t.active()) return nullptr;
  int64_t id = ResolvePath(db_->conn, path);
  if (id == kNoKey) return nullptr;
  return std::unique_ptr<RegistryKey>(new RegistryKey(shared_from_this(), id));
}

std::unique_ptr<RegistryKey> Registry::CreateKey(RegName path, bool* createdNew) {
  if (createdNew) *createdNew = false;
  std::lock_guard<std::mutex> lock(db_->mu);
  Txn t(db_->conn, true);
  if (!t.active()) return nullptr;
  int64_t id = kRootId;
  bool made = false;
  for (const RegName& part : PathParts(path)) {
    int64_t child = FindChild(db_->conn, id, part);
    if (child == kNoKey) {
      Stmt s(db_->conn, "INSERT INTO keys (parent, name) VALUES (?1, ?2)");
      if (!s.ok()) return nullptr;
      s.BindInt(1, id);
      s.BindName(2, part);
      if (!s.Run()) return nullptr;
      child = sqlite3_last_insert_rowid(db_->conn);
      made = true;
    } else {
      made = false;
    }
    id = child;
  }
  if (!t.Commit()) return nullptr;
  if (createdNew) *createdNew = made;
  return std::unique_ptr<RegistryKey>(new RegistryKey(shared_from_this(), id));
}

bool Registry::DeleteKey(RegName path) {
  std::lock_guard<std::mutex> lock(db_->mu);
  Txn t(db_->conn, true);
  if (!t.active()) return false;
  int64_t id = ResolvePath(db_->conn, path);
  if (id == kNoKey || id == kRootId) return false;
  static const char* const kSql[] = {
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
      " DELETE FROM vals WHERE key IN sub",
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
      " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
      " DELETE FROM keys WHERE id IN sub",
  };
  for (const char* sql : kSql) {
    Stmt s(db_->conn, sql);
    if (!s.ok()) return false;
    s.BindInt(1, id);
    if (!s.Run()) return false;
  }
  return t.Commit();
}

// ------------------------------------------------------------- RegistryKey

RegistryKey::RegistryKey(std::shared_ptr<Registry> registry, int64_t id)
    : registry_(std::move(registry)), id_(id) {}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::Query(RegName name, RegValue& out) const {
  Registry::Db& db = *registry_->db_;
  std::lock_guard<std::mutex> lock(db.mu);
  Txn t(db.conn, false);
  if (!t.active()) return false;
  Stmt s(db.conn, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  if (!s.ok()) return false;
  s.BindInt(1, id_);
  s.BindName(2, name);
  if (s.Step() != SQLITE_ROW) return false;
  out.type = static_cast<RegType>(static_cast<uint32_t>(s.ColInt(0)));
  out.data = s.ColBlob(1);
  return true;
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
  Registry::Db& db = *registry_->db_;
  std::lock_guard<std::mutex> lock(db.mu);
  Txn t(db.conn, true);
  if (!t.active() || !KeyExists(db.conn, id_)) return false;
  if (!Upsert(db.conn, id_, name, type, data, size)) return false;
  return t.Commit();
}

bool RegistryKey::SetDword(RegName name, uint32_t value) {
  uint8_t b[4];
  PutDword(value, b);
  return SetValue(name, RegType::kDword, b, sizeof b);
}

bool RegistryKey::SetString(RegName name, std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return SetValue(name, RegType::kString, bytes.data(), bytes.size());
}

bool RegistryKey::SetBinary(RegName name, const std::vector<uint8_t>& data) {
  return SetValue(name, RegType::kBinary, data.data(), data.size());
}

bool RegistryKey::DeleteValue(RegName name) {
  Registry::Db& db = *registry_->db_;
  std::lock_guard<std::mutex> lock(db.mu);
  Txn t(db.conn, true);
  if (!t.active()) return false;
  Stmt s(db.conn, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
  if (!s.ok()) return false;
  s.BindInt(1, id_);
  s.BindName(2, name);
  if (!s.Run() || sqlite3_changes(db.conn) == 0) return false;
  return t.Commit();
}

bool RegistryKey::ValueNameAt(int index, std::u16string& name) const {
  if (index < 0) return false;
  Registry::Db& db = *registry_->db_;
  std::lock_guard<std::mutex> lock(db.mu);
  Txn t(db.conn, false);
  if (!t.active()) return false;
  Stmt s(db.conn, "SELECT name FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  if (!s.ok()) return false;
  s.BindInt(1, id_);
  s.BindInt(2, index);
  if (s.Step() != SQLITE_ROW) return false;
  name = s.ColText16(0);
  return true;
}

namespace {

std::vector<std::u16string> Names(Registry::Db& db, const char* sql, int64_t id) {
  std::vector<std::u16string> names;
  std::lock_guard<std::mutex> lock(db.mu);
  Txn t(db.conn, false);
  if (!t.active()) return names;
  Stmt s(db.conn, sql);
  if (!s.ok()) return names;
  s.BindInt(1, id);
  while (s.Step() == SQLITE_ROW) names.push_back(s.ColText16(0));
  return names;
}

}  // namespace

std::vector<std::u16string> RegistryKey::ValueNames() const {
  return Names(*registry_->db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY id", id_);
}

std::vector<std::u16string> RegistryKey::SubkeyNames() const {
  return Names(*registry_->db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id", id_);
}

bool RegistryKey::AddDword(RegName name, int32_t delta, uint32_t valueWhenAbsent,
                           uint32_t* result) {
  Registry::Db& db = *registry_->db_;
  std::lock_guard<std::mutex> lock(db.mu);
  // The write lock is taken before the read, so no other writer can slip in
  // between reading the old number and storing the new one.
  Txn t(db.conn, true);
  if (!t.active() || !KeyExists(db.conn, id_)) return false;
  uint32_t value = valueWhenAbsent;
  {
    Stmt s(db.conn, "SELECT data FROM vals WHERE key = ?1 AND name = ?2");
    if (!s.ok()) return false;
    s.BindInt(1, id_);
    s.BindName(2, name);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
      RegValue v;
      v.data = s.ColBlob(0);
      if (v.data.size() <= 4) value = v.AsDword();
    } else if (rc != SQLITE_DONE) {
      return false;
    }
  }
  value += static_cast<uint32_t>(delta);
  uint8_t b[4];
  PutDword(value, b);
  if (!Upsert(db.conn, id_, name, RegType::kDword, b, sizeof b) || !t.Commit()) return false;
  if (result) *result = value;
  return true;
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
