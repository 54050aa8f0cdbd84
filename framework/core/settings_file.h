// Finding and loading a program's settings file (the player's saved island
// or a mini-game's settings) without ever losing it.
//
// A program keeps its settings file in its own folder ("Settings.ino") and
// names it in the registry value "UserSettings". Neither alone is trusted:
// a lost or replaced registry must not hide the file, a copied one must not
// lead to another home's file, and a damaged file is moved aside, never
// written over by a new game.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/wide_string.h"

struct CSettingsFileLoad {
  CWideString path;                    // the file loaded, or where a new one goes
  bool loaded = false;                 // the store given holds it (one document)
  std::vector<std::string> keptAside;  // damaged files, by their new names
  std::string error;                   // set when a damaged file could not be moved
};

// A suite home uses its own files. The registry of a home copied or moved
// elsewhere (a backup restored beside the original) still names the files
// of the home it was made in: a path the registry names that lies outside
// the suite home gives way to `ownPath`, the home's own place for that
// file, when a file is there; otherwise it stands as it is.
std::string OwnFileOf(const std::string& registered, const std::string& ownPath);
CWideString OwnFileOf(const CWideString& registered, const CWideString& ownPath);

// Whether the path lies inside the suite home (symbolic links and ".."
// resolved as far as the path exists).
bool IsInSuiteHome(const std::string& path);

// Where this suite home keeps a file that a registry value names: the path
// itself when it lies inside the home, else the same program folder and
// file name in this home ("<home>/<folder>/<file>"), whether or not a file
// is there; "<home>/<file>" when the value names no plain folder, "" when
// it names no plain file ("." and ".." never lead out of the home).
std::string HomePlaceOf(const std::string& path);

// Moves a file that does not load to the first free "<file>.broken",
// "<file>.broken.1", ... Its new name; "" when there is nothing to move;
// `error` set (and "" returned) when it cannot be moved.
std::string KeepFileAside(const std::string& file, std::string& error);

// Loads the settings file: the one the registry names (`registered`, may be
// empty or stale; outside the suite home it gives way to the fixed place as
// OwnFileOf says), else the one at its fixed place. A candidate that exists
// but does not load whole (CInoFile::LoadFile) or lacks one of `required`
// sections is kept aside, and the player is told (plat::PostNotice, with
// `program` on stderr). On return, either `loaded` (the file at `path` is in
// `store`), or `path` is the fixed place and no file is there any more (a
// new one may be written), or `error` says which damaged file could not be
// moved (nothing may be written then).
CSettingsFileLoad LoadSettingsFile(const CWideString& registered, const CWideString& fixedPath, bool scrambled,
                                   std::initializer_list<const char*> required, CInoFile& store,
                                   const char* program);

// Loads one of the program's own files (a score list, a saved game) into
// `store` (scramble flag as set): CInoFile::LoadFile's result. A file that
// is there but damaged (-10) is kept aside first, and the player told
// ("The <what> <file> was damaged. It is kept as <aside>."), so that the
// next save does not write over it.
int LoadOwnFile(CInoFile& store, const CWideString& path, const char* what);

