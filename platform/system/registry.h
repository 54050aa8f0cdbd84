// The registry: keys and typed values in one SQLite database ("registry.db")
// in the suite home, shared by every program of the suite at once.
//
// Keys are backslash paths below the implied local-machine root, e.g.
// u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\Res". Empty path components are
// skipped ("A\\\\B\\" is "A\\B"); the empty path is the root itself. Key and
// value names compare without regard to ASCII case and keep the spelling they
// were created with. Values enumerate in the order they were first created;
// writing an existing value keeps its place.
//
// Value data are raw bytes, readable whatever the type. A string value holds
// the text's UTF-16LE bytes followed by two zero bytes; a DWORD value holds 4
// little-endian bytes.
//
// Thread and process safety: every operation runs as one SQLite transaction
// (write transactions take the write lock up front), so several threads and
// several processes may use the same registry at once and see each other's
// committed changes. An operation that finds the database busy waits for it
// and, where SQLite gives up at once, runs again; it fails when the database
// stays locked past the calling thread's wait limit (RegistryWaitLimit:
// about 2 s in the suite's programs, whose windows must not freeze behind a
// program stopped inside a transaction), or at once when the thread is told
// to stop. One connection is shared per database file within a process and
// serialised by a mutex, waited for within the same limit; RegistryKey
// objects may be used from any thread. A key deleted while another handle
// to it is open makes that handle's operations fail. Read-modify-write
// sequences of several calls are not atomic; AddDword is the one atomic
// update, and a RegistryBatch or Registry::AllOrNone makes several
// operations one transaction.
//
// The file is the registry: a write that returns is in "registry.db" itself
// and stays there through a power cut (SQLite's rollback journal, the file
// and the folder synced at each commit, the journal's removal too). Nothing
// beside the file holds anything between writes; a journal left by a
// program killed in the middle of a write is rolled back by the next program
// that reads. No connection holds the file between operations, so readers
// never keep a writer of another program waiting longer than their own read.
// A registry an earlier build left in SQLite's write-ahead log's mode is
// converted, its log folded in, by the first program that opens it alone;
// until then SQLite's rules for that mode hold, and a connection to it is
// let go after each operation so that it never keeps the file from being
// converted.
//
// A registry is read where its path leads, whatever happened there since
// it was opened: a registry that another program replaces while this one
// runs (kept aside and made anew, another file put at its path, its link
// led elsewhere, a copy put back) is followed before the next operation, by
// every object and key of every copy of this code in the process (a key
// finds its row in the new file by its path; a key that is not there is
// one deleted). A write whose file left the path while it ran is run again
// on the file there now, when that is another file than the one it was
// written to (a path that led away and back leads to a write already made).
// No removed file stays open.
//
// A program keeps SQLite's locks on the registry while it has a transaction
// under way: nothing here opens the file outside SQLite (closing any
// descriptor of a file drops every POSIX lock the process holds on it). An
// operation that cannot have a connection on what the path leads to fails
// rather than read where no other program writes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/kept_aside.h"

namespace plat {

// The registry database's file in a suite home (Registry::Home).
constexpr char kRegistryFileName[] = "registry.db";

// Value types, numbered as the device numbers them.
enum class RegType : uint32_t {
  kNone = 0,
  kString = 1,
  kBinary = 3,
  kDword = 4,
};

// A value as stored: its type and its bytes.
struct RegValue {
  RegType type = RegType::kNone;
  std::vector<uint8_t> data;

  // The first 4 bytes as a little-endian number (missing bytes read as 0).
  uint32_t AsDword() const;
  // The bytes as UTF-16LE text up to the first zero character (an odd last
  // byte is ignored).
  std::u16string AsString() const;
};

// A key or value name given as UTF-16 or as UTF-8 text. Only a view: the
// text must outlive the call it is passed to.
class RegName {
 public:
  RegName(const char16_t* s) : u16_(s ? s : u""), wide_(true) {}
  RegName(std::u16string_view s) : u16_(s), wide_(true) {}
  RegName(const std::u16string& s) : u16_(s), wide_(true) {}
  RegName(const char* s) : u8_(s ? s : ""), wide_(false) {}
  RegName(std::string_view s) : u8_(s), wide_(false) {}
  RegName(const std::string& s) : u8_(s), wide_(false) {}

  bool wide() const { return wide_; }
  std::u16string_view u16() const { return u16_; }
  std::string_view u8() const { return u8_; }

 private:
  std::u16string_view u16_;
  std::string_view u8_;
  bool wide_;
};

// How long a registry operation of the calling thread waits for other
// programs, and for other threads of this one, that hold the registry (a
// write under way, a program stopped in the middle of one), before it fails:
// the thread's RegistryWaitLimit while one lives, else the process's
// (SetRegistryWaitLimit), else kRegistryDefaultWait.
constexpr std::chrono::milliseconds kRegistryDefaultWait{30000};
// The limit of the process's threads that set none. Any thread.
void SetRegistryWaitLimit(std::chrono::milliseconds limit);

// The calling thread's limit while the object lives (a scope on one
// thread), and what ends its waits early: once `stop` reads true, a wait
// ends within about 20 ms and its operation fails, so that a thread told to
// stop is never held by another program's lock. The limit holds for each
// operation's waits (kEach), or for the waits of every operation while the
// object lives together (kTogether: a window's opening, whose many reads
// must not wait the limit each; only the time spent waiting counts, not
// the work between): once it is spent, an operation that finds
// the registry held fails at once. Within an enclosing limit, the shorter
// holds.
class RegistryWaitLimit {
 public:
  enum class Counts { kEach, kTogether };
  explicit RegistryWaitLimit(std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr,
                             Counts counts = Counts::kEach);
  ~RegistryWaitLimit();
  RegistryWaitLimit(const RegistryWaitLimit&) = delete;
  RegistryWaitLimit& operator=(const RegistryWaitLimit&) = delete;

  // The calling thread's limit for one operation now (its own, else the
  // process's), as a scope would name it.
  static std::chrono::milliseconds OfThisThread();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;  // the thread's limit before this one
};

// Why the calling thread's last registry operation that failed in the
// database failed, in words for the user ("another program kept the
// settings database busy for 2 s", an I/O error in SQLite's words); "" when
// none has.
std::string RegistryLastFailure();

class RegistryKey;

// Where a registry database at `file` is opened, and whether what stands
// there may be used at all: the one decision on a registry's place, taken
// before SQLite opens anything (and again by a program that waited for
// another to replace it).
//
// - Nothing there: the file is made there (`mayCreate`).
// - A regular file the program can read: used.
// - A link that leads to such a file (a registry the player put elsewhere):
//   used where it leads, never made there.
// - Anything else is damage (`damage` says what): a link that leads
//   nowhere (the database is never made where it points), loops or leads
//   to a folder, a FIFO, a socket or a device; a folder, FIFO, socket or
//   device in its place. So is a companion SQLite keeps beside the file it
//   opens ("-wal", "-journal", "-shm") that is not a regular file (a link,
//   a folder, a socket, a device).
// - A file, or a companion, that this user may not read (its owner or mode
//   shuts the program out) is no damage: it is left as it is, and nothing is
//   opened (`refused` says why and what to do).
struct RegistryPlace {
  std::string open;        // the file SQLite opens, links resolved; "" when damaged or refused
  bool mayCreate = false;  // nothing is there yet: SQLite makes it
  bool noLinks = false;    // `open` holds no link: SQLite refuses one put there meanwhile
  std::string damage;      // why what stands there is no usable registry; "" when it is
  std::string refused;     // why this user may not use what stands there; "" when it may
  std::string shutOut;     // the file itself (links resolved) when its owner or mode, or a
                           // folder's on the way, shuts this user out; "" otherwise
};
RegistryPlace ExamineRegistryPlace(const std::string& file);

// One registry database. Get one through Registry::Home() (the suite home's
// database) or Registry::OpenFile(); objects are shared per file in a process.
class Registry : public std::enable_shared_from_this<Registry> {
 public:
  // The database "registry.db" in the current suite home (created on first
  // use). Null when it cannot be opened; `error` (when given) then says what
  // and where, e.g. that the suite home cannot be written.
  static std::shared_ptr<Registry> Home(std::string* error = nullptr);
  // The database in the given file (created on first use). Null on failure,
  // with `error` (when given) naming the file and SQLite's reason. The
  // object of an earlier call for the path is given again, opened anew on
  // the file the path leads to now when that is another. A file that cannot
  // be read now (a read error, another program's lock held too long) is
  // not damage: the call fails and the file stays.
  //
  // A damaged file (SQLite finds it damaged, or not a registry's: not a
  // database, cut short, overwritten; a folder in its place, anything
  // ExamineRegistryPlace finds damaged; a link is moved, not what it leads
  // to) is moved aside to "<file>.corrupt-<local time YYYYMMDD-HHMMSS>",
  // with its journal or log ("-journal", "-wal") under the same name only
  // when it holds something (an index "-shm" and an empty one are removed);
  // stderr reports them with SQLite's reason, and a fresh, empty database
  // takes its place: what the damaged one held is lost to the programs, and
  // their first-run seeding fills the new one again. Programs that find it
  // damaged at the same time replace it once. A file this user may not read
  // is no damaged one: the call fails saying so, and the file stays.
  static std::shared_ptr<Registry> OpenFile(const std::string& dbFile,
                                            std::string* error = nullptr);

  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Opens an existing key; null when the key does not exist or on failure.
  // `failed` (when given) tells the two apart: true when the registry could
  // not be read, false when it holds no such key.
  std::unique_ptr<RegistryKey> OpenKey(RegName path, bool* failed = nullptr);
  // Opens the key, creating it and every missing parent. createdNew (when
  // given) tells whether the key itself was new. Null on failure.
  std::unique_ptr<RegistryKey> CreateKey(RegName path, bool* createdNew = nullptr);
  // Deletes a key with all its subkeys and values. False when the key does
  // not exist, for the root, or on failure.
  bool DeleteKey(RegName path);

  // Runs `body` as one transaction: every operation the calling thread
  // makes on this registry inside it (through any key or shortcut) is kept
  // together, or none is. None is kept when body returns false or an
  // operation inside failed in the database. A body that met a busy
  // registry, or whose file left the path before the commit (kept aside, a
  // copy put back), is run again from its start, on the file at the path,
  // within the thread's wait limit: it must only read and write the
  // registry and note what it found. Inside a batch of the thread on this
  // registry it runs in that batch (a false body fails the batch). True
  // when it was committed.
  bool AllOrNone(const std::function<bool()>& body);

  const std::string& file() const { return file_; }

  struct Db;  // implementation detail

 private:
  friend class RegistryKey;
  friend class RegistryBatch;
  Registry(std::string file, std::unique_ptr<Db> db);
  std::string file_;
  std::unique_ptr<Db> db_;
};

// An open key. Every operation is a transaction of its own.
class RegistryKey {
 public:
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // The value's type and bytes; false when absent or on failure.
  bool Query(RegName name, RegValue& out) const;
  // Convenience readers: false when absent. ReadDword also fails when the
  // value holds more than 4 bytes; fewer bytes are zero-filled.
  bool ReadDword(RegName name, uint32_t& out) const;
  bool ReadString(RegName name, std::u16string& out) const;

  // Writers: create the value or replace its type and data. False on failure
  // (also when the key has been deleted meanwhile).
  bool SetValue(RegName name, RegType type, const void* data, size_t size);
  bool SetDword(RegName name, uint32_t value);
  bool SetString(RegName name, std::u16string_view text);
  bool SetBinary(RegName name, const std::vector<uint8_t>& data);

  // Removes one value; false when it does not exist.
  bool DeleteValue(RegName name);
  // Replaces every value of the key by the (name, text) string values, in
  // this order, as one transaction: a reader sees the old values or the new
  // ones, never a part. False (nothing changed) on failure.
  bool ReplaceWithStrings(const std::vector<std::pair<std::u16string, std::u16string>>& values);

  // The name of the value at the index in creation order; false past the
  // last value (or on failure).
  bool ValueNameAt(int index, std::u16string& name) const;
  // The name of the direct subkey at the index in creation order; false
  // past the last one (or on failure).
  bool SubkeyNameAt(int index, std::u16string& name) const;
  // Opens the direct subkey of the name; null when it does not exist.
  std::unique_ptr<RegistryKey> OpenSubkey(RegName name) const;
  // Deletes the direct subkey of the name with everything below it; false
  // when it does not exist or on failure.
  bool DeleteSubkey(RegName name);

  // All value names in creation order.
  std::vector<std::u16string> ValueNames() const;
  // Every value with its name, in creation order, read in one transaction:
  // a list rewritten at the same time is seen whole, old or new. False
  // when the registry could not be read, with `out` empty; a key without
  // values, or one deleted, has none.
  bool Values(std::vector<std::pair<std::u16string, RegValue>>& out) const;
  // The same, empty on failure.
  std::vector<std::pair<std::u16string, RegValue>> Values() const;
  // The names of the direct subkeys, in creation order.
  std::vector<std::u16string> SubkeyNames() const;
  // The same, read in one transaction; false when the registry could not
  // be read, with `out` empty (a key without subkeys, or one deleted, has
  // none).
  bool SubkeyNames(std::vector<std::u16string>& out) const;

  // Atomic read-modify-write of a counter: in one write transaction, reads
  // the value as a DWORD (valueWhenAbsent when it is absent or longer than 4
  // bytes), adds delta (wrapping modulo 2^32), stores the result as a DWORD
  // and returns it in result. False on failure, with nothing written.
  bool AddDword(RegName name, int32_t delta, uint32_t valueWhenAbsent,
                uint32_t* result = nullptr);

  Registry& registry() const { return *registry_; }

  // One name of the key's path from the root, as it was given.
  struct PathName {
    bool wide = false;
    std::u16string u16;
    std::string u8;
  };

 private:
  friend class Registry;
  RegistryKey(std::shared_ptr<Registry> registry, int64_t id, std::vector<PathName> path, uint64_t generation);
  // The key's row in the file the registry has open now (-1 when the key
  // is not there); inside a transaction.
  int64_t IdIn(Registry::Db& db) const;
  // IdIn on the registry's connection, asked inside its transactions.
  std::function<int64_t()> ThisKey() const;
  std::shared_ptr<Registry> registry_;
  std::vector<PathName> path_;
  // The row, in the file of the registry's generation `generation_`.
  mutable int64_t id_;
  mutable uint64_t generation_;
};

// One commit for what the calling thread writes to a registry over a span
// of its work (a program's start: the data it seeds, the defaults its reads
// write back, its full-screen counter): every write it makes on the
// registry while the batch lives, through any key or shortcut, is kept
// together when Commit() succeeds, or none is.
//
// The batch's transaction begins at its first write (reads before it are
// made alone) and holds the registry's write lock until the commit: other
// programs' writes wait for it, and other threads of this process wait to
// use this registry (both within their wait limits). Keep it short. Reads
// inside it see its writes. An operation that fails in the database (busy
// past the wait limit, an I/O error) fails the batch: what it wrote is
// rolled back at once, and every later write in it fails. Unlike
// AllOrNone, a batch is never run again: a commit that finds the file gone
// from the path (kept aside meanwhile) fails. A batch made while the thread
// has one on the same registry joins it. Only the thread that made it uses
// the object.
class RegistryBatch {
 public:
  explicit RegistryBatch(std::shared_ptr<Registry> registry);
  // Rolls back what was not committed.
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;

  // Ends the batch: true when everything written in it is in the
  // registry's file at its path (also when nothing was written), false when
  // none of it is. A joined batch leaves the commit to the one it joined
  // (true unless that one has failed). A batch that could not start (the
  // registry held by another thread past the wait limit) left each write
  // to be made on its own: true.
  bool Commit();
  // Whether the calling thread has a batch open on the registry.
  static bool OpenOnThisThread(const Registry& registry);

 private:
  std::shared_ptr<Registry> registry_;
  bool made_ = false;   // started (made or joined)
  bool outer_ = false;  // made the batch (not joined)
  bool ended_ = false;
};

// Shortcuts on the suite home's registry (Registry::Home()).
std::unique_ptr<RegistryKey> OpenRegistryKey(RegName path);
std::unique_ptr<RegistryKey> CreateRegistryKey(RegName path, bool* createdNew = nullptr);
bool DeleteRegistryKey(RegName path);

}  // namespace plat
