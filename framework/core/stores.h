// The program's global data stores, each a CInoFile that lives for the whole
// process:
//   - the description stores, filled at start-up from the resource packages
//     ("mem" documents of read-only sections), one per description type a
//     package can name: "gui", "landscape", "buildings", "terrain", "human",
//     "addon", "sound" and "game";
//   - the user store, which holds the player's settings document (scrambled).
//
// Every program declares which description types it loads (the island game
// the first seven, the territory game "gui", "game" and "sound", ...); the
// package loader asks GetDescStore for a package's type and loads nothing
// for a type the program does not declare.
//
// All stores are built together on first use, in the order of DescStoreId
// followed by the user store, and destroyed together at exit in the reverse
// order. They take no lock: they are filled before the game thread starts
// and used under the application lock afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "framework/core/ino_file.h"

enum class DescStoreId : int {
  kGui = 0,
  kLandscape,
  kBuildings,
  kTerrain,
  kHuman,
  kAddon,
  kSound,
  kGame,
  kCount
};

// The description type name of a store ("gui", ...).
const char* DescStoreName(DescStoreId id);
// The store id of a type name (compared without regard to ASCII case);
// false for an unknown name.
bool DescStoreFromName(const char* name, DescStoreId* id);

// Declares the description types this program loads; the island game's
// seven (gui, landscape, buildings, terrain, human, addon, sound) until a
// program declares its own.
void DeclareDescStores(std::initializer_list<DescStoreId> ids);
void DeclareDescStores(const DescStoreId* ids, size_t count);
bool IsDescStoreDeclared(DescStoreId id);

// The store of a declared description type, by name (case-insensitive), or
// null for an unknown or undeclared type.
CInoFile* GetDescStore(const char* type);
// The store of an id, declared or not.
CInoFile& DescStore(DescStoreId id);

// Named accessors of the standard stores.
CInoFile& GuiStore();
CInoFile& LandscapeStore();
CInoFile& BuildingsStore();
CInoFile& TerrainStore();
CInoFile& HumanStore();
CInoFile& AddonStore();
CInoFile& SoundStore();
CInoFile& GameStore();
// The user-settings store (scramble flag set).
CInoFile& UserStore();

// Empties every store and restores the default declaration (a new game, or a
// test that starts from scratch).
void ResetAllStores();
