// Start-up loading of a game's resource packages: every package named by a
// value of the "Res" subkey of the program's registry key is registered in
// the package list, in the order of the values, and the description texts
// its description item names are loaded into the description stores.
//
// A package's smallest id is its description: a data file whose section
// "main" gives the package's "filter", its "type" (the store its texts go
// to) and, under the keys "1".."count", the ids of those texts. A package
// whose filter differs from the program's `ResFilter` is removed again; one
// whose description cannot be read or lacks "main", "filter" or "type"
// stays registered (its images and sounds can be reached by id) but adds no
// texts. A type the program does not load (stores.h) loads nothing.
#pragma once

#include "framework/core/res_pack.h"
#include "platform/system/types.h"

struct CPackageLoadReport {
  int registered = 0;    // packages left in the list
  int removed = 0;       // packages removed for another filter
  int descriptions = 0;  // description texts loaded into stores
};

// `mainKey` is the program's key under the local-machine root (created when
// missing, with `ResVersion` 1 and `ResFilter` "1.0" written when absent).
CPackageLoadReport LoadRegisteredPackages(const WCHAR* mainKey, CResPackList& list = g_ResPackList);

// The same for a key that lists its packages in its own values "1" ..
// "ResCount" (DWORD, 0 written when absent; at most kMaxNumberedPackages are
// read): a missing value is skipped, values beyond the count are not read.
constexpr uint32_t kMaxNumberedPackages = 1024;
CPackageLoadReport LoadNumberedPackages(const WCHAR* mainKey, CResPackList& list = g_ResPackList);
