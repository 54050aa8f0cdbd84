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

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/wide_string.h"

struct CSettingsFileLoad {
  CWideString path;                    // the file loaded, or where a new one goes
  bool loaded = false;                 // the store given holds it (one document)
  std::vector<std::string> keptAside;  // damaged files, by their new names
  std::string copiedFrom;              // the file outside the home it was copied from
  std::string error;                   // set when a damaged file could not be moved
};

// A suite home uses its own files, and a program never writes, renames,
// deletes or credits a file outside it. The registry of a home copied or
// moved elsewhere (a backup restored beside the original) still names the
// files of the home it was made in: such a path is never this home's file.

// Whether the path is one of this suite home's own: with every link
// resolved (its folder's, and the file's own when the file is a link), it
// lies below the resolved suite home. A link inside the home that leads out
// of it leads outside; ".." is resolved the same way.
bool IsInSuiteHome(const std::string& path);

// The home's file for a path the registry names: the path itself when it
// lies inside the suite home, else `ownPath`, the home's own place for
// that file (whether or not a file is there); "" for an empty path.
std::string HomeFileOf(const std::string& registered, const std::string& ownPath);
CWideString HomeFileOf(const CWideString& registered, const CWideString& ownPath);

// The file a new game deletes: the one the value `valueName` of `key` names
// when it lies in this home, else `ownPath`. A value that names a file
// outside the home is removed (that file is left as it is), or the new
// game would copy it in again at its start.
CWideString SettingsFileForNewGame(CRegistryKey& key, const char16_t* valueName, const CWideString& ownPath);

// Where this suite home keeps a file that a registry value names: the path
// itself when it lies inside the home, else the same program folder and
// file name in this home ("<home>/<folder>/<file>"), whether or not a file
// is there; "<home>/<file>" when the value names no plain folder; "" when it
// names no plain file ("." and ".." never lead out of the home) or when that
// place itself leads out of the home (a link).
std::string HomePlaceOf(const std::string& path);

// The file a program uses for a registered path. Inside the suite home, or
// empty: the path as it is. Outside it, `ownPath` (the home's own place) is
// the file, and when no file is there yet, the registered one is brought
// in: a file that loads whole (as LoadSettingsFile checks, `required`
// sections included) is copied to `ownPath` (written beside and renamed,
// as saving does) and the player is told where it came from
// (plat::PostNotice); one that does not load is left as it is (and named in
// `leftOutside`, for the caller to tell). The file outside is only ever
// read. `error` is set (and the path empty) when the copy cannot be written.
struct CRegisteredFile {
  CWideString path;         // the file to use (may not exist)
  std::string copiedFrom;   // the file outside the home that was copied in
  std::string leftOutside;  // the file outside the home that does not load
  std::string error;
};
CRegisteredFile BringIntoHome(const CWideString& registered, const CWideString& ownPath, bool scrambled,
                              std::initializer_list<const char*> required, const char* program);

// Moves a file that does not load to the first free "<file>.broken",
// "<file>.broken.1", ... Its new name; "" when there is nothing to move;
// `error` set (and "" returned) when it cannot be moved.
std::string KeepFileAside(const std::string& file, std::string& error);

// Loads the settings file: the one the registry names (`registered`, may be
// empty or stale; outside the suite home, the fixed place is the file, and
// one outside is copied in when the fixed place has none, see
// BringIntoHome), else the one at its fixed place. A candidate that exists
// but does not load whole (CInoFile::LoadFile) or lacks one of `required`
// sections is kept aside, and the player is told (plat::PostNotice, with
// `program` on stderr). On return, either `loaded` (the file at `path` is in
// `store`), or `path` is the fixed place and no file is there any more (a
// new one may be written), or `error` says which damaged file could not be
// moved or what could not be copied in (nothing may be written then).
CSettingsFileLoad LoadSettingsFile(const CWideString& registered, const CWideString& fixedPath, bool scrambled,
                                   std::initializer_list<const char*> required, CInoFile& store,
                                   const char* program);

// Loads one of the program's own files (a score list, a saved game) into
// `store` (scramble flag as set): CInoFile::LoadFile's result. A file that
// is there but damaged (-10) is kept aside first, and the player told
// ("The <what> <file> was damaged. It is kept as <aside>."), so that the
// next save does not write over it.
int LoadOwnFile(CInoFile& store, const CWideString& path, const char* what);

