// First-run seeding of the registry with the suite's own data packages.
//
// The build writes the packages and a package list "packages.lst" into one
// data folder. The list names, per program key, the packages in priority
// order (the first package whose id range holds an id answers for it), the
// resource filter and the data version:
//
//   # comment
//   version 1
//   key SOFTWARE\Varnholt\Zephyrholms VGA
//   filter 1.0
//   package gui zephyrholms_gui.pak
//   package sound zephyrholms_sound.pak
//   program tessel\exe tessel
//   key SOFTWARE\Varnholt\Orbello VGA
//   numbered
//   package sound orbello_sound.pak
//   key SOFTWARE\Varnholt\ZephyrholmsService\Product
//   program propNameAppPath zephyrholms
//
// Seeding a key (under the local-machine root of the suite home's registry):
// - `ResFilter` is written when absent (a value already there is kept);
// - the subkey "Res" gets one value per package, named as in the list, whose
//   data is the package's absolute path, in list order;
// - `ResVersion` (DWORD) is the list's version.
// When the "Res" values and `ResVersion` already match, nothing is written,
// so seeding at every start is cheap and idempotent. When they differ (a new
// data build, or the data folder moved), every value of "Res" is replaced.
// A key without packages gets no "Res", `ResFilter` or `ResVersion`.
// - `numbered` (after `key`): the key keeps its packages in the values "1",
//   "2", ... of the key itself with their number in `ResCount` (DWORD), and
//   has no "Res" subkey; the names of its `package` lines are then only
//   labels. Rewriting removes the numbered values of the old count (up to
//   1024) first.
// - `program VALUE FILE` names a program of the suite: in the folder
//   "programs" beside the data folder (a build tree), else in "bin" of the
//   installation prefix (data in <prefix>/share/zephyrholms); VALUE is a value name of the key,
//   or "subkey\name". The value gets the program's absolute path when it is
//   absent, empty or names a file that does not exist (a path someone set to
//   an existing program is kept).
// - `library VALUE FILE`: the same for a shared library of the suite: in
//   "programs" beside the data folder, else in "lib/zephyrholms" of the
//   prefix.
// - `text VALUE TEXT`: a string value written when absent (one someone set
//   is kept).
//
// Threads and processes: each registry call is atomic, the whole seeding is
// not; programs seed at start-up before their other threads run, and two
// programs seeding the same list at once write the same values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/types.h"

constexpr const char* kDataListFile = "packages.lst";

struct DataPackageEntry {
  std::string name;  // the "Res" value name
  std::string file;  // file name relative to the data folder
};

struct DataProgramEntry {
  enum class Kind { kProgram, kLibrary, kText };
  std::string value;  // "name" or "subkey\\name" under the key
  std::string file;   // file name in the programs or libraries folder; the text for kText
  Kind kind = Kind::kProgram;
};

struct DataKeyEntry {
  std::string key;     // registry key path, e.g. "SOFTWARE\\Varnholt\\Zephyrholms VGA"
  std::string filter;  // resource filter ("1.0")
  std::vector<DataPackageEntry> packages;
  std::vector<DataProgramEntry> programs;
  bool numbered = false;  // values "1".."ResCount" in the key itself
};

struct DataPackageList {
  uint32_t version = 0;
  std::vector<DataKeyEntry> keys;
};

// Parses a package list; false with "file:line: message" for a bad line.
bool ParseDataPackageList(const std::string& text, const std::string& fileName, DataPackageList& out,
                      std::string* error);

// The data folder: $ZEPH_DATA_DIR when set and not empty; else the first of
// <program folder>/../data, <program folder>/data (a build tree) and
// <program folder>/../share/zephyrholms (an installed suite) that holds the
// package list; "" when none does.
std::string FindDataDir();

struct DataSeedReport {
  ZRESULT result = Z_OK;  // Z_OK, ZE_NOFILE (no list), ZE_FAIL (bad list or registry)
  bool changed = false;   // a "Res" list was (re)written
  std::string message;    // what went wrong, for the log
};

// Seeds every key of the list in `dataDir` ("" : FindDataDir()). A missing
// package file is an error and leaves its key unchanged.
DataSeedReport SeedDataRegistry(const std::string& dataDir = "");
