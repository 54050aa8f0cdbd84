// Deleting a registry key name by name: every value and every sub-key
// (recursively) of the named sub-key, then the sub-key itself.
#pragma once

#include "framework/core/registry_key.h"

// The result is that of the final DeleteKeyTree(parent, name).
bool DeleteKeyContents(CRegistryKey& parent, const WCHAR* name);
