// CMapItem: the base of everything that stands on the island grid (buildings,
// terrain pieces, the island, the gravity tower and walking people). It
// carries what the world, the indicators, the windows and the save file need
// from every item, a behaviour component that the people operations forward
// to, and the virtual operations the derived classes override.
//
// Pointers to items are held by the grid, the message queue, the island
// behaviour and other items. Every item leaves the world through
// CIslandWorld::DestroyItem or CIslandWorld::RemoveHuman, which tells every
// holder first (ForgetObject below, and the island behaviour's).
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "platform/system/types.h"

class CInoSection;
class CGameMessage;
class CResourceTable;
class CImageSurface;

enum : int { kItemBuilding = 1, kItemPerson = 2, kItemTerrain = 3, kItemTerrain2 = 4 };
enum : int { kStateBuilding = 0, kStateWorking = 1, kStatePreview = 2, kStateRepair = 3 };
constexpr ZRESULT kItemSelectedResult = static_cast<ZRESULT>(0xC8660000u);

// A rectangle in pixels relative to the ground rectangle's top-left corner.
struct ZItemRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// One good a building costs: to build, to run, and what comes back when it
// is destroyed. The ID is the island's resource of that name (0: none).
struct ZItemResource {
  static constexpr int kMaxName = 31;
  char name[kMaxName + 1] = {};
  uint32_t id = 0;
  uint32_t build = 0;
  uint32_t life = 0;
  double return_rate = 0.0;
};
using CItemResourceList = CPointerArray<ZItemResource*>;

struct ZCell {
  int column = 0;
  int row = 0;
  bool operator==(const ZCell& o) const { return column == o.column && row == o.row; }
};

// The people-related part of an item (inhabitants, workers). The answers of
// AddPeople and RemovePeople are the numbers not taken and not removed.
class CBehaviour {
 public:
  virtual ~CBehaviour() = default;
  virtual int AddPeople(int n) = 0;
  virtual int RemovePeople(int n) = 0;
  virtual int GetPeopleCount() const = 0;
  virtual int GetCapacity() const = 0;
  virtual int GetHousing() const = 0;
  virtual int GetCountdown() const { return 0; }
  virtual void SetCountdown(int) {}
  // A game message that reached the owner: 1 when taken.
  virtual int HandleEvent(CGameMessage*) { return 0; }
  // Runs every 31st tick of the owner.
  virtual void Update() {}
  // The component's keys in the owner's saved section.
  virtual void SaveState(CInoSection*) {}
  virtual void LoadState(CInoSection*) {}
  // 1 when people work at that cell.
  virtual int IsWorkPoint(int /*column*/, int /*row*/) const { return 0; }
  // An object is leaving the world: drop every pointer to it.
  virtual void ForgetObject(const void*) {}
};

class CMapItem {
 public:
  CMapItem();
  virtual ~CMapItem();
  CMapItem(const CMapItem&) = delete;
  CMapItem& operator=(const CMapItem&) = delete;

  virtual ZRESULT LoadType(CInoSection* section);
  // flags bit 0: half transparent (blocked preview), bit 1: selected.
  virtual ZRESULT Draw(CImageSurface* target, int originX, int originY, int flags, CImageSurface* light);
  virtual ZRESULT Tick() { return 0; }
  // 0 means hit; x, y relative to the ground rectangle.
  virtual ZRESULT HitTest(int, int) { return ZE_FAIL; }
  virtual ZRESULT ReservedSlot() { return ZE_FAIL; }
  virtual ZRESULT SetSelected(uint32_t selected, uint32_t mode);
  virtual ZRESULT FastForward(int) { return 0; }
  virtual ZRESULT StartRepair(double) { return 0; }
  // 1 when the item takes the message.
  virtual int OnGameMessage(CGameMessage*) { return 0; }
  virtual ZRESULT Save(CInoSection* section);
  virtual ZRESULT Load(CInoSection*) { return 0; }
  virtual int StartDestroy() { return 1; }
  virtual int IsEnterPoint(int column, int row) const {
    return column == m_EntryCell.column && row == m_EntryCell.row ? 1 : 0;
  }
  virtual int SetNightLight(int) { return 1; }
  virtual int AddPeople(int n) { return m_pBehaviour ? m_pBehaviour->AddPeople(n) : n; }
  virtual int RemovePeople(int n) { return m_pBehaviour ? m_pBehaviour->RemovePeople(n) : n; }
  virtual int GetPeopleCount() const { return m_pBehaviour ? m_pBehaviour->GetPeopleCount() : 0; }
  virtual int GetCapacity() const { return m_pBehaviour ? m_pBehaviour->GetCapacity() : 0; }
  virtual int GetHousing() const { return m_pBehaviour ? m_pBehaviour->GetHousing() : 0; }
  virtual int GetIncomeValue() const { return 0; }
  virtual int GetJobsCount() const { return m_nJobsCount; }
  virtual int GetAiCountdown() const { return m_pBehaviour ? m_pBehaviour->GetCountdown() : 0; }
  virtual void SetAiCountdown(int v) {
    if (m_pBehaviour) m_pBehaviour->SetCountdown(v);
  }
  virtual const CItemResourceList* GetResourceList() const { return nullptr; }

  // Slots the buildings fill (events, decay) and people fill (leaving).
  // ProcessEvents answers 102 when the item is to be destroyed.
  virtual int ProcessEvents(int /*instant*/) { return 0; }
  virtual void ApplyEnergyDecay(CResourceTable*) {}
  // A walking person asked to leave the island: 1 when it agrees.
  virtual int AskToLeave() { return 0; }
  // Another object is leaving the world: drop every pointer to it (a
  // building's person out, a person's target building, ...).
  virtual void ForgetObject(const void* object) {
    if (m_pBehaviour) m_pBehaviour->ForgetObject(object);
  }

  ZCell GetCellFromPoint(int x, int y) const;
  int GetMaxRepairPollution(int level) const;
  int GetMinRepairEconomy(int level) const;
  int GetMinRepairHappiness(int level) const;

  void SetBehaviour(CBehaviour* behaviour);  // owned
  CBehaviour* GetBehaviour() const { return m_pBehaviour; }
  uint32_t GetInstanceNumber() const { return m_nInstance; }

  // Members, public as the world, the windows and the save file read them.
  CInoSection* m_pTypeSection = nullptr;
  const char* m_pName = nullptr;
  uint32_t m_nType = 0;
  int m_bLive = 0;
  int m_bPlaced = 0;  // set when the world placed it on the grid
  int m_bActive = 1;
  int m_bDrawn = 0;
  int m_bHitTested = 0;
  ZItemRect m_Rect;
  uint32_t m_nSelected = 0;
  uint32_t m_nSelectionMode = 0;
  int m_nBlinkCounter = 10;
  int CurItemState = kStateBuilding;
  int m_nScriptA = 0;
  int m_nScriptB = -1;
  double m_dEnergy = 100.0;
  double m_dEnergyCostFactor = 0.0;
  double RepairEnergy = -1.0;
  double m_dCost = 100.0;
  double m_dEnergyStep = -5.0;
  ZCell left_map_xy;
  ZCell map_xy;
  int m_nBehaviourTicks = 0;
  ZCell m_EntryCell;
  uint32_t interaction_level = 0;
  CIntArray fixed_repair_step;
  int pollution = 0, economy = 0, happiness = 0;
  CIntArray max_repair_pollution, min_repair_economy, min_repair_happiness;
  double income_action_rate = 0.0;
  int income_reaction_radius = 0;
  int all_jobs_income = 0;
  int m_nJobsCount = 0;
  int on_build_param[4] = {0, 0, 0, 0};
  int add_on_build_humans = 0;
  int min_rate_to_build = 0;
  int m_nKind = 0;

 private:
  CBehaviour* m_pBehaviour = nullptr;
  uint32_t m_nInstance = 0;
};
