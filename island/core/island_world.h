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
//
// The world is also the island's window (island_world_wnd.cpp): created by
// the island screen, it draws the sky, the backdrop, the items in depth
// order, the placement preview and the night shading, takes the pen (the
// preview drag, picking a building) and key 3 (a snapshot), and keeps the
// draw options. The model works without the window: nothing of it needs
// Create.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/core/pointer_array.h"
#include "framework/gfx/image_surface.h"
#include "framework/ui/base_wnd.h"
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
  // What it keeps in the section world_save (and beside it).
  virtual ZRESULT SaveState(CInoSection*) { return 0; }
  virtual ZRESULT LoadState(CInoSection*) { return 0; }
  // People still to arrive on the island (the island behaviour).
  virtual void AddArrivals(int) {}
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

// Draw options: the night mode (exactly one of 1, 2, 4: the light layer,
// a black veil, nothing), the sky quality (exactly one of 0x10 every layer
// every frame, 0x20 drawn once, 0x40 blended with the frame before) and the
// frame-rate display. The options windows edit them.
constexpr uint32_t kDrawNightHigh = 0x1;
constexpr uint32_t kDrawNightLow = 0x2;
constexpr uint32_t kDrawNightOff = 0x4;
constexpr uint32_t kDrawSkyMedium = 0x10;
constexpr uint32_t kDrawSkyLow = 0x20;
constexpr uint32_t kDrawSkyHigh = 0x40;
constexpr uint32_t kDrawFrameRate = 0x100;
// The draw options before anyone set them: sky medium, night high (17).
constexpr uint32_t kDefaultDrawOptions = kDrawSkyMedium | kDrawNightHigh;
// Window ids.
constexpr int32_t kWorldWndId = 4444000;
constexpr int32_t kBuildStatWndId = 67535;
constexpr int32_t kRepairWndId = 67536;
constexpr uint32_t kBuildStatRepairStyle = 256;
// Sent up by the earn window to the island screen.
constexpr uint32_t WM_EARN_RESOURCE = 0x101F3;

class CIslandWorld;
class CBitmapFont;
class CSky;
class CBackdrop;
class CScrollingImage;

// Who makes the world's person prototype (from the human store's "human_1"),
// its island behaviour and its boss, and loads its mailboxes: the people's
// side of the game installs them. Each maker hands its object to the world
// (SetPersonPrototype, SetIslandAi, SetBoss) and returns it, or null when it
// cannot be made. Without makers the world runs without them.
struct ZWorldMakers {
  CMapItem* (*personPrototype)(CIslandWorld& world) = nullptr;
  CWorldAgent* (*islandAi)(CIslandWorld& world) = nullptr;
  CWorldAgent* (*boss)(CIslandWorld& world) = nullptr;
  void (*mailboxes)(CIslandWorld& world) = nullptr;
  // Writes the player's inbox into the store the world saves into.
  void (*saveInbox)(CIslandWorld& world, CInoFile& store) = nullptr;
  // A walking person cloned from the prototype (not yet in the world).
  CMapItem* (*clonePerson)(CIslandWorld& world) = nullptr;
  // The island ("island_1") or the tower ("gravity_tower") placed with its
  // top at `top`, and an empty building for a saved item.
  CMapItem* (*fixedBuilding)(CIslandWorld& world, const char* name, int top) = nullptr;
  CMapItem* (*newBuilding)(CIslandWorld& world) = nullptr;
};
void SetWorldMakers(const ZWorldMakers& makers);
const ZWorldMakers& GetWorldMakers();
// The font of the floating "+%d" texts (gui "add_scores_font"), once a
// world has been created; null before or without the section.
CBitmapFont* GetScoreFont();

class CIslandWorld : public CBaseWnd {
 public:
  struct Cell {
    CMapItem* item = nullptr;
    int flags = 3;
  };

  CIslandWorld();
  ~CIslandWorld() override;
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

  // --- The window ---------------------------------------------------------------
  // 0, 0xC8661000 without packages, 0xC8660070 without "main_land_1",
  // 0xC8660001 when the person prototype or a behaviour cannot be made (the
  // window still runs).
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  int32_t KeyDown(int32_t code, uint32_t rawKey) override;
  int32_t KeyUp(int32_t, uint32_t) override { return 0; }
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int x, int y, const ZPoint* screenPt) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Draws the island as the window shows it into a surface of the
  // window's size (the frame, a snapshot).
  ZRESULT DrawWorld(CImageSurface& target);
  // The applied bits (see the draw flags above).
  uint32_t ApplyDrawOptions(uint32_t flags);
  uint32_t GetDrawFlags() const { return m_nDrawFlags; }
  // The small light layer, at least width x height (null unless night
  // mode 1).
  CImageSurface* GetLightSurface(int width, int height);
  CImageSurface* GetNightLayer() { return m_NightLayer.IsValid() ? &m_NightLayer : nullptr; }
  // The scrolling strip under the sky (screen-saver mode).
  ZRESULT CreateSkyBottom();
  ZRESULT DeleteSkyBottom();
  // Writes Data/Zephyrholm.0 (moved to the game's number when the tower is
  // complete). 0; 0xC8660001 when the game was never saved or the file
  // cannot be written.
  ZRESULT WriteSnapshot();
  // The status window (67535; style 0x100 the repair variant) or the repair
  // window (67536) of a picked building, a child of the root window owned
  // by the world; null when it cannot open (no root, no gui section). The
  // world deletes it at the next pick, when it asks to close (32 with 101
  // or 201) or when its item leaves the world. Tests override it to record
  // what was asked for.
  virtual CBaseWnd* OpenItemWindow(int32_t wndId, CMapItem* item, uint32_t style);
  CBaseWnd* GetStatusWnd() const { return m_StatusWnd.Get(); }
  CBaseWnd* GetRepairWnd() const { return m_RepairWnd.Get(); }
  bool IsDragging() const { return m_bDragging != 0; }

  // Places a building of a type section (buildings store, else terrain
  // store) with its top-left corner on a cell, as the building window's
  // "ok" does: through the preview and the placement test. 0, 0xC8660070
  // for an unknown type, 4096 when the spot is taken.
  ZRESULT BuildAt(const char* name, int column, int row);

  // --- Saving (world_save of the user store) --------------------------------------
  // 0; nothing written in screen-saver mode 1; 0xC8660001 without a section.
  ZRESULT Save(CInoSection* worldSave);
  // Rebuilds the world from the section: the island and the tower first,
  // then the saved items and people. 0xC8660001 without a section (nothing
  // changed).
  ZRESULT Load(CInoSection* worldSave);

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
  CMapItem* GetPersonPrototype() const { return m_pPrototype; }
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
  void DrawDebugPanel(CImageSurface& target);
  // A new building for a saved item (the makers' or a CBuilding), and the
  // island or tower placed at a top.
  CMapItem* NewBuilding();
  CMapItem* PlaceFixedBuilding(const char* name, int top);
  void LoadScoreFont();
  // The sky, the backdrop and the strip under the sky.
  void LoadScenery(CInoSection* land);
  void ReleaseScenery();
  void TickScenery();
  void SetSkyQuality(uint32_t quality);
  void DrawScenery(CImageSurface& target, CImageSurface* light);
  ZRESULT MakeSkyBottom();
  void FreeSkyBottom();
  void CloseItemWindows();
  void OpenWindowFor(CMapItem* item);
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

  // The window's state.
  uint32_t m_nDrawFlags = 0;
  CImageSurface m_Frame;       // what the window shows, drawn each frame
  CImageSurface m_NightLayer;  // night mode 1: the lights of the night
  CImageSurface m_SmallLight;  // night mode 1: silhouettes of item states
  CSoundObject m_WndSound;
  uint32_t m_nWndSoundId = 0;
  CWndRef m_StatusWnd, m_RepairWnd;
  CMapItem* m_pWindowItem = nullptr;  // the item those windows show
  int m_bDragging = 0;
  ZPoint m_DragOffset{0, 0};
  CSky* m_pSky = nullptr;                 // owned
  CBackdrop* m_pBackdrop = nullptr;       // owned
  CScrollingImage* m_pSkyBottom = nullptr;  // owned; screen-saver mode
  bool m_bWindow = false;  // Create has run
};
