/*
 * Holds every data store in one static set built on first use: the description stores indexed by
 * DescStoreId, the scrambled user store, and a bitmask of declared description types. Type names
 * map to ids through a fixed name table. The declaration mask decides which ids GetDescStore
 * returns, while DescStore and the named accessors reach any store. ResetAllStores puts the set
 * back into its first-built state.
 */
#include "framework/core/stores.h"

#include "framework/core/typed_values.h"

namespace {

// kNames holds one name per id in DescStoreId order, so an id indexes its own name directly.
constexpr int kDescCount = static_cast<int>(DescStoreId::kCount);

constexpr const char* kNames[kDescCount] = {"gui",   "landscape", "buildings", "terrain",
                                            "human", "addon",     "sound",     "game"};

constexpr uint32_t Bit(DescStoreId id) { return 1u << static_cast<int>(id); }

// Every id except kGame, so a program that never calls DeclareDescStores loads no game
// descriptions.
constexpr uint32_t kDefaultDeclared = Bit(DescStoreId::kGui) | Bit(DescStoreId::kLandscape) |
                                      Bit(DescStoreId::kBuildings) | Bit(DescStoreId::kTerrain) |
                                      Bit(DescStoreId::kHuman) | Bit(DescStoreId::kAddon) |
                                      Bit(DescStoreId::kSound);

// Members are built in declaration order and destroyed in reverse: the
// description stores in the order of DescStoreId, then the user store.
struct StoreSet {
  // The user store's scrambling is switched on at construction, and ResetAllStores restores the
  // same state.
  StoreSet() { user.SetScramble(1); }
  CInoFile desc[kDescCount];
  CInoFile user;
  uint32_t declared = kDefaultDeclared;
};

StoreSet& Stores() {
  // Built at the first call of any accessor; C++ makes this one-time construction thread-safe.
  static StoreSet stores;
  return stores;
}

}  // namespace

const char* DescStoreName(DescStoreId id) {
  int i = static_cast<int>(id);
  return i >= 0 && i < kDescCount ? kNames[i] : "";
}

bool DescStoreFromName(const char* name, DescStoreId* id) {
  if (name == nullptr) return false;
  for (int i = 0; i < kDescCount; ++i) {
    if (TextEqualsNoCase(name, kNames[i])) {
      if (id) *id = static_cast<DescStoreId>(i);
      return true;
    }
  }
  return false;
}

void DeclareDescStores(std::initializer_list<DescStoreId> ids) { DeclareDescStores(ids.begin(), ids.size()); }

void DeclareDescStores(const DescStoreId* ids, size_t count) {
  // Replaces the whole mask rather than adding to it: an empty list declares nothing, and ids
  // outside 0..kCount-1 are dropped.
  uint32_t declared = 0;
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<int>(ids[i]) >= 0 && static_cast<int>(ids[i]) < kDescCount) declared |= Bit(ids[i]);
  }
  Stores().declared = declared;
}

bool IsDescStoreDeclared(DescStoreId id) {
  int i = static_cast<int>(id);
  return i >= 0 && i < kDescCount && (Stores().declared & Bit(id)) != 0;
}

CInoFile* GetDescStore(const char* type) {
  DescStoreId id;
  // Both checks must pass, so an unknown name and a known but undeclared type each give null.
  if (!DescStoreFromName(type, &id) || !IsDescStoreDeclared(id)) return nullptr;
  return &DescStore(id);
}

CInoFile& DescStore(DescStoreId id) {
  int i = static_cast<int>(id);
  // An out-of-range id falls back to the gui store instead of indexing past the array.
  return Stores().desc[i >= 0 && i < kDescCount ? i : 0];
}

CInoFile& GuiStore() { return DescStore(DescStoreId::kGui); }
CInoFile& LandscapeStore() { return DescStore(DescStoreId::kLandscape); }
CInoFile& BuildingsStore() { return DescStore(DescStoreId::kBuildings); }
CInoFile& TerrainStore() { return DescStore(DescStoreId::kTerrain); }
CInoFile& HumanStore() { return DescStore(DescStoreId::kHuman); }
CInoFile& AddonStore() { return DescStore(DescStoreId::kAddon); }
CInoFile& SoundStore() { return DescStore(DescStoreId::kSound); }
CInoFile& GameStore() { return DescStore(DescStoreId::kGame); }
CInoFile& UserStore() { return Stores().user; }

void ResetAllStores() {
  StoreSet& stores = Stores();
  for (CInoFile& store : stores.desc) {
    store.RemoveAll();
    store.SetScramble(0);
  }
  stores.user.RemoveAll();
  stores.user.SetScramble(1);
  stores.declared = kDefaultDeclared;
}
