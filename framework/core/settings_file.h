// Finding and loading a program's settings file (the player's saved island
// or a mini-game's settings) without ever losing it.
//
// A program keeps its settings file in its own folder ("Settings.ino") and
// names it in the registry value "UserSettings". Neither alone is trusted:
// a lost or replaced registry must not hide the file, a copied one must not
// lead to another home's file (one outside the home is only ever read, and
// copied in when the home has none), and a damaged file is moved aside,
// never written over by a new game.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/wide_string.h"
#include "platform/system/files.h"

struct CSettingsFileLoad {
  CWideString path;                    // the file loaded, or where a new one goes
  bool loaded = false;                 // the store given holds it (one document)
  std::vector<std::string> keptAside;  // damaged files, by their new names
  std::string copiedFrom;              // the file outside the home it was copied from
  std::string error;                   // set when a file cannot be used (nothing may be written): what and where
};

// A suite home uses its own files, and a program never writes, renames,
// deletes or credits a file of another home: whose a path is, is
// HomePlaces's answer (framework/core/home_places.h).

// Deletes the registry value `valueName` of `key` when it names a file
// outside this home (that file is left as it is: a new game would copy it
// in again at its start), and answers the file the value stands for in this
// home (HomePlaces::FileFor with `ownPath`): the one a new game deletes.
CWideString ForgetValueOutsideHome(CRegistryKey& key, const char16_t* valueName, const CWideString& ownPath);

// The file a program uses for a registered path, another home's brought
// in. Inside the suite home, or empty: the path as it is (kAsNamed).
// Outside it, `ownPath` (the home's own place) is the file; when no file is
// there yet, the registered one is brought in (whatever else is at
// `ownPath`, a folder, a FIFO, a link that leads nowhere, is kept aside and
// said first, KeepAsideAndTell): a file that loads whole (as
// LoadSettingsFile checks, `required` sections included) is copied to
// `ownPath` (written beside and renamed, as saving does) and the player is
// told where it came from (plat::PostNotice); one that does not load is
// left as it is (for the caller to tell); one that cannot be read now or
// may not be read (MayLoadLater: WhyUnread) is left as it is too, and
// nothing may be used (kFailed: a new game must not start in its stead). When `ownPath`'s folder is a
// link to the very folder the registered path names in another home, that
// folder is made this home's own first (HomePlaces::MakeOwn). The file
// outside is only ever read.
enum class CopyIn {
  kAsNamed,      // `path` is the registered path, this home's own (or empty)
  kOwnPlace,     // `path` is `ownPath`: a file is there, or none to copy in
  kCopied,       // `outside` was copied to `path`
  kLeftOutside,  // `outside` does not load and was left; `path` has no file
  kFailed,       // nothing may be used (`path` empty); `error` says why
};
struct CRegisteredFile {
  CopyIn outcome = CopyIn::kAsNamed;
  CWideString path;     // the file to use (may not exist)
  std::string outside;  // the registered file outside the home (copied or left)
  std::string error;
};
CRegisteredFile BringIntoHome(const CWideString& registered, const CWideString& ownPath, bool scrambled,
                              std::initializer_list<const char*> required, const char* program);

// Moves whatever stands at `file` (a file that does not load, a folder, a
// FIFO, a link) to the first free "<file>.broken", "<file>.broken.1", ...,
// never over anything already there, also where the file system refuses
// rename flags (plat::MoveAsideAsBroken). Its new name; "" when there is
// nothing to move; `error` set (and "" returned) when it cannot be moved.
std::string KeepFileAside(const std::string& file, std::string& error);

// How a notice says what is wrong with a file: "cannot be read" (LoadFile's
// -12), "is too large" (-13), else "was damaged" (a FIFO, a folder, bytes
// that do not load).
const char* HowItFailed(int loadResult);

// What LoadFileAsItStands answers for a file that changed while it was read.
constexpr int kChangedWhileRead = -100;

// Loads `file` into `store` (a fresh one; its scramble flag as set) as
// CInoFile::LoadFile does, and tells a file that changed while it was read
// (another put in its place, or one written meanwhile: its device, inode,
// size or modification time differ after the read) by kChangedWhileRead,
// whatever the read gave: bytes read while they were written may not
// parse, and what was read is not to be used. Else LoadFile's result; -12
// also for a file that cannot be looked at for a folder on its way that
// this process may not open (plat::IsShutOut), -3 only when nothing is
// there. `seen` is the file as it was before the read (when not -3 or -12).
int LoadFileAsItStands(CInoFile& store, const std::string& file, struct stat& seen,
                       uint64_t maxBytes = kMaxSavedGameBytes);

// How a file that did not load (`loaded`, LoadFileAsItStands's result)
// stands. Only damage is damage: a file that does not load and never will
// (damaged, empty, too large, not a file, one that cannot be opened for
// any other reason) is for KeepAsideAndTell. One that may load later is
// left where it is, as it is:
// - kNotNow: it changed while it was read, no memory was found for it, or
//   it could not be read for a while: another program keeps it from being
//   opened (a lease, as a file server takes one), it opens now (a read
//   error or a short read that passed), or its open fails for the system's
//   reasons (an I/O error, no memory or descriptors left);
// - kShutOut: this process may not read it (plat::IsShutOut): its owner or
//   mode, or a folder's on its way, shuts the user out; it reads as it was
//   once the mode is put right (plat::WhatShutsOut says what to put right).
enum class Unread { kDamaged, kNotNow, kShutOut };
Unread WhyUnread(const std::string& file, int loaded);

// Whether a file that did not load may load later, and so is not damaged
// (WhyUnread is not kDamaged).
bool MayLoadLater(const std::string& file, int loaded);

// How a notice says that this process may not read `file` and what the
// player does about it (plat::WhatShutsOut): "may not be read:\n<why>\n",
// then `between` (what the program does with it), then "\n" and what to
// do, ending with `end` (".", or ",\nthen start the game again.").
std::string SayMayNotRead(const std::string& file, const std::string& between, const char* end);

// Reads `file` whole (at most `maxBytes`) into `bytes` as LoadFileAsItStands
// loads one: 0 when read, kChangedWhileRead for a file that changed while
// it was read (`bytes` then empty), else LoadFile's code of what is there
// and cannot be read (-3 nothing, -11, -12, -13; -12 also as
// LoadFileAsItStands answers it for a folder on the way).
int ReadFileAsItStands(const std::string& file, std::vector<uint8_t>& bytes, uint64_t maxBytes);

// What the readers of a program's own files answer for one that did not
// load but may load later (MayLoadLater), and for one this run leaves alone.
constexpr int kCannotReadNow = -101;

// Leaves a program's own file that cannot be read now or may not be read
// (`why`) exactly as it stands for the rest of the run
// (plat::LeaveAloneThisRun: nothing of the process replaces, moves or
// deletes it, and the readers here no longer read it; the next run does),
// and tells the player: "The <what>\n<file> cannot be read now.\nIt is
// left as it is; nothing\nis written over it until\nthe game starts
// again." (kNotNow), or "The <what>\n<file> may not be read:\n<why>\nIt is
// left as it is; nothing is written over it.\n<what to do>." (kShutOut,
// SayMayNotRead).
void LeaveAloneAndTell(const std::string& file, const char* what, Unread why = Unread::kNotNow);

// Keeps aside what stands at a program's own file's place and cannot be
// used, and tells the player: "The <what>\n<file> <how>.\nIt is kept
// as\n<aside>." When it cannot be moved (a folder not this program's to
// write, where nothing can be written over it either), it is left as it is
// and the notice says so, unless `tellWhenLeft` is false (a caller that
// finds the same file again and again and told the player already); stderr
// says so either way. True when it was moved.
// `shownAs` names the file in the notice in place of its name (as
// NameInItsFolder gives it, for a kind of file that stands in several
// folders).
bool KeepAsideAndTell(const std::string& file, const char* what, const char* how, bool tellWhenLeft = true,
                      const std::string& shownAs = "");

// A file as a notice names one of a kind that stands in several folders
// (the earnings reports): "<name> in the folder <the folder's name>", so
// that two folders' files are told apart, never taken for one told twice.
std::string NameInItsFolder(const std::string& file);

// Loads the settings file: the one the registry names (`registered`, may be
// empty or stale; outside the suite home, the fixed place is the file, and
// one outside is copied in when the fixed place has none, see
// BringIntoHome), else the one at its fixed place. A candidate that exists
// but does not load whole (CInoFile::LoadFile, as it stands:
// LoadFileAsItStands) or lacks one of `required` sections is kept aside,
// and the player is told (plat::PostNotice, with `program` on stderr). Only
// damage is damage: a candidate that may load later (WhyUnread) is left
// exactly as it is, and the start cannot go on: `error` names it and says
// why. One that cannot be read now (another program keeps it from being
// opened, a read error that passed, it changed while it was read, no
// memory) is read again for a moment first; one this process may not read
// (its owner or mode) is said with what shuts the player out and what to
// do (SayMayNotRead). On return, either `loaded` (the file at `path` is in
// `store`), or `path` is the fixed place and no file is there any more (a
// new one may be written), or `error` says which file cannot be read now
// or may not be read,
// which damaged file could not be moved or what could not be copied in
// (nothing may be written then; the program says it as a start that cannot
// go on, CAppBase::FailStart).
CSettingsFileLoad LoadSettingsFile(const CWideString& registered, const CWideString& fixedPath, bool scrambled,
                                   std::initializer_list<const char*> required, CInoFile& store,
                                   const char* program);

// Where a program that shows no window (the services host) keeps its
// notices for the next program that shows them (plat::KeepNoticesFor,
// plat::TakeKeptNotices): "notices.unshown" in the suite home.
std::string UnshownNoticesFile();

// Loads one of the program's own files (a score list, a saved game, a
// menu's state) into `store` (a fresh one, scramble flag as set; left
// empty when nothing loads), as it stands (LoadFileAsItStands), refusing
// one larger than `maxBytes` (its kind's bound, file_limits.h):
// CInoFile::LoadFile's result. Whatever is there but does not load and
// never will, damaged (-10), not a file (-11, a FIFO, a folder), a file
// that cannot be opened (-12, not for its owner or mode) or one too large
// (-13), is kept aside first and the player told (KeepAsideAndTell), so
// that the next save does not write over it. One that may load later
// (WhyUnread) is left alone for the rest of the run and said
// (LeaveAloneAndTell), one that cannot be read now after it was read again
// for a moment: kCannotReadNow, as for every later load of it in this run.
// The program goes on without it (as without a file), and nothing it saves
// there replaces the file.
int LoadOwnFile(CInoFile& store, const CWideString& path, const char* what, uint64_t maxBytes);

// Reads one of the program's own files that is not a ".ino" file (the
// high-score table, a picture) whole into `bytes`, as LoadOwnFile loads
// one: 0 when read; kCannotReadNow for one that may load later (cannot be
// read now or may not be read: left alone for the rest of the run and
// said, LeaveAloneAndTell) or was left alone before; else ReadFileAsItStands's code (-3 nothing there; -11, -12, -13:
// the caller keeps aside what is there, as it keeps aside what it cannot
// parse). `what` names the kind in the notice.
int ReadOwnFile(const std::string& file, std::vector<uint8_t>& bytes, uint64_t maxBytes, const char* what);

