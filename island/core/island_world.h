// CIslandWorld: the island's model. A grid of 48 columns by 27 rows over the
// ground rectangle, the placed items (owned, in placement order), the people
// walking on the island (owned), the placement preview and the selection,
// the message queue and its delivery, and the per-tick life: items, people,
// messages, the island behaviour and the boss, the indicator caches, the
// population bookkeeping and the daily work quota.
//
// Object lifetimes: an item or person leaves the world only through
// DestroyItem or RemoveHuman (and Clear). Both first call ForgetObject, which
// drops queued, in-delivery and set-aside messages addressed to it, nulls it
// as a sender, frees its grid cells, clears the preview, the selection and
// the fixed items, and tells the behaviours and every other item to drop
// their pointers to it. Only then is it deleted.
//
// One world exists at a time; it registers itself as the current world.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/pointer_array.h"
#include "island/core/game_message.h"
#include "island/core/map_item.h"
#include "island/core/resources.h"

class CInoSection;

// The island behaviour and the boss, as the world sees them.
class CWorldAgent {
 public:
  virtual ~CWorldAgent() = default;
  virtual int HandleEvent(CGameMessage*) { return 0; }
  virtual void Update() {}
  virtual void ForgetObject(const void*) {}
};

struct ZPathStep {
  int column = 0;
  int row = 0;
  int g = 0;
  int h = 0;
};

constexpr int kGridColumns = 48;
constexpr int kGridRows = 27;
constexpr ZRESULT kPlacementBlocked = 4096;
constexpr ZRESULT kOutOfMemory = static_cast<ZRESULT>(0x8007000Eu);
constexpr int kDieSpeedPeriod = 2160;
constexpr uint32_t kDebugBlockedCells = 0x100000;
constexpr uint32_t kDebugPanel = 0x1000000;

class CIslandWorld {
 public:
  struct Cell {
    CMapItem* item = nullptr;
    int flags = 3;
  };

  CIslandWorld();
  virtual ~CIslandWorld();
  CIslandWorld(const CIslandWorld&) = delete;
  CIslandWorld& operator=(const CIslandWorld&) = delete;

  static CIslandWorld* Current();

  // Ground rectangle (ground_rect, x y w h) and cant_place_color of a
  // landscape section; defaults without one.
  void LoadLandscape(const CInoSection* section);
  const ZItemRect& GetGroundRect() const { return m_Ground; }
  const ZItemRect& GetDragRect() const { return m_DragRect; }
  int GetCellWidth() const { return m_nCellW; }
  int GetCellHeight() const { return m_nCellH; }
  uint32_t GetCantPlaceColor() const { return m_nCantPlaceColor; }

  // --- Grid and placement ----------------------------------------------------
  Cell* GetCell(int column, int row);
  ZRESULT TestPlacement(const CMapItem* item, CPointArray* blocked = nullptr) const;
  ZRESULT PlaceItem(CMapItem* item);
  ZRESULT ClearItemCells(const CMapItem* item);
  ZRESULT SetCellFlags(const ZItemRect& rect, int flags);
  ZRESULT BeginPlacement(CMapItem* item);
  void CancelPlacement();
  ZRESULT SelectItem(CMapItem* item, uint32_t mode);
  int ContainsItem(const CMapItem* item) const { return m_Items.Find(const_cast<CMapItem*>(item)) >= 0 ? 1 : 0; }
  ZRESULT AddHuman(CMapItem* person);
  ZRESULT RemoveHuman(CMapItem* person);
  int IsCellFreeFor(int column, int row, const CMapItem* object) const;
  int ReserveCell(int column, int row, CMapItem* person);
  // Steps from the first cell after the start to the goal; empty when there
  // is no path.
  std::vector<ZPathStep> FindPath(int startColumn, int startRow, int goalColumn, int goalRow) const;
  void Clear();

  CMapItem* GetPreview() const { return m_pPreview; }
  CMapItem* GetSelected() const { return m_pSelected; }
  const CPointerArray<CMapItem*>& GetItems() const { return m_Items; }
  const CPointerArray<CMapItem*>& GetWalkingPeople() const { return m_People; }

  // --- Lifetimes ---------------------------------------------------------------
  // Removes an item from the world (population bookkeeping, cells, every
  // pointer to it) and deletes it. 0xC8660001 when it is not a placed item.
  ZRESULT DestroyItem(CMapItem* item);
  void ForgetObject(CMapItem* object);

  // --- Messages ------------------------------------------------------------------
  ZRESULT PostMessage(CGameMessage* message);
  void DispatchMessages();
  ZRESULT ClearMessages();
  ZRESULT RemoveMessage(CGameMessage* message);
  ZRESULT RemoveMessageAt(int index);
  int GetQueuedCount() const { return m_Queue.GetSize(); }
  int GetAsideCount() const { return m_Aside.GetSize(); }

  // --- Tick, indicators and population ------------------------------------------
  ZRESULT Tick();
  void TickItems();
  int GetPollution();
  int GetEconomy();
  int GetHappiness();
  int ComputePollution();
  int ComputeEconomy();
  int ComputeHappiness();
  int GetTowerLevel() const;
  int IsTowerComplete() const;
  int GetBuildingCount() const;
  int GetHumanCount() const;
  int GetWalkingHumanCount() const { return m_People.GetSize(); }
  int GetWorkplaceCount() const;
  int GetActiveWorkplaceCount() const;
  ZRESULT OnItemBuilt(CMapItem* item);
  ZRESULT OnItemRemoved(CMapItem* item);
  int RemoveHumans(int n, const CMapItem* excluded, bool fromBuildings, bool fromWalking);
  int ComputeDailyWorkQuota();
  int GetRemainingWork() const { return m_nDailyQuota - total_work_this_day; }
  void AddWorkDone(int n) { total_work_this_day += n; }
  int GetWorkLoad() const;
  ZRESULT RepairAll();
  // Every good's repair-all amount: what repairing every working building
  // (no artefact) to full energy costs. 0.
  ZRESULT ComputeRepairAllCost();
  double GetIncomeBonusAt(int column, int row) const;
  static uint32_t DieSpeedPeriod(int pollution);

  // The island and the gravity tower (also in the item list).
  void SetFixedItems(CMapItem* island, CMapItem* tower) {
    m_pIsland = island;
    m_pTower = tower;
  }
  CMapItem* GetTower() const { return m_pTower; }
  // Owned; stands for every person in the indicators and the quota.
  void SetPersonPrototype(CMapItem* prototype, int jobsMin, int jobsMax);
  void SetIslandAi(CWorldAgent* ai);  // owned
  void SetBoss(CWorldAgent* boss);    // owned
  CWorldAgent* GetIslandAi() const { return m_pIslandAi; }
  CResourceTable& GetResources() { return m_Resources; }

  int m_nDieSpeedTimer = kDieSpeedPeriod;
  int max_population = 0;
  int m_nPendingDepartures = 0;
  int total_work_this_day = 0;
  int m_nDailyQuota = 0;
  int m_nDailyCountdown = 60;
  int last_reset_works_day = 0;
  // Debug overlays: kDebugBlockedCells, kDebugPanel; from the registry value
  // "dorvo_cheats" of the product key when it passes DebugFlagsFromCheats.
  uint32_t m_nDebugFlags = 0;
  static uint32_t DebugFlagsFromCheats(uint32_t value);

 private:
  struct Indicator {
    int value = 0;
    int countdown = 0;
  };
  int ComputeIndicator(Indicator& cache, int period, int CMapItem::*member, int prototypeValue);
  int Deliver(CGameMessage* message, CMapItem* to);
  void CellRange(const ZItemRect& r, int& c0, int& r0, int& c1, int& r1) const;
  void PurgeMessages(CPointerArray<CGameMessage*>& list, CMapItem* object);

  ZItemRect m_Ground;
  ZItemRect m_DragRect;
  int m_nCellW = 10;
  int m_nCellH = 9;
  uint32_t m_nCantPlaceColor = 0;
  Cell m_Grid[kGridColumns * kGridRows];  // column by column
  CPointerArray<CMapItem*> m_Items;
  CResourceTable m_Resources;
  CPointerArray<CMapItem*> m_People;
  CPointerArray<CGameMessage*> m_Queue;
  CPointerArray<CGameMessage*> m_Batch;  // taken from the queue, being delivered
  CPointerArray<CGameMessage*> m_Aside;  // waiting for their answer
  CGameMessage* m_pDelivering = nullptr;
  CMapItem* m_pPreview = nullptr;
  CMapItem* m_pSelected = nullptr;
  CMapItem* m_pIsland = nullptr;
  CMapItem* m_pTower = nullptr;
  CMapItem* m_pPrototype = nullptr;
  int m_JobsPerDay[2] = {0, 0};
  CWorldAgent* m_pIslandAi = nullptr;
  CWorldAgent* m_pBoss = nullptr;
  int m_nAiCounter = 0;
  int m_nBossCounter = 0;
  Indicator m_Pollution, m_Economy, m_Happiness;
};
