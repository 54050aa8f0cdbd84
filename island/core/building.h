// CBuilding: everything on the island grid that has a look, a life and a
// script. Houses, workshops, the island itself and the gravity tower come
// from the buildings store (kind 1), terrain pieces from the terrain store
// (kinds 3 and 4). A building is data: its type section names, per
// orientation, lists of item states, of events and of animation scripts;
// event codes (placed, energy changed, repair, destroy, state ends, ...)
// are matched against its events, whose action lines switch states, play
// sounds, start scripts, change the energy, pay or earn gold and queue more
// codes. It leaves construction when its lines queue 201 and is removed when
// they (or its decay) queue 102.
//
// Creation: construct, LoadType(type section), then SetPlaceState(n) for
// the placement preview or LoadOrientation(n) for a real building, then
// CIslandWorld::PlaceItem. A saved building comes back through Load.
//
// Ownership: the building owns its states, events, scripts, resource lines,
// water and inhabitants component; the pending-event and active-script
// lists point into the owned ones. The person out belongs to the world's
// walking people; the building only names it, and the world tells it
// (ForgetObject) when that person goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "island/core/map_item.h"

class CInoFile;
class CItemState;
class CGameEvent;
class CAnimScript;
class CBitmapFont;
class CBuildingWater;

// Event codes a building's life turns on.
enum : int {
  kEventDestroyed = 102,
  kEventEnergy = 201,
  kEventRepairStarted = 202,
  kEventRepairDone = 204,
  kEventPlaced = 205,
  kEventRestored = 206,
  kEventDestroyRequested = 207,
  kEventPersonIn = 311,
  kEventPersonSentOut = 315,
  kEventReleasePerson = 320,
  kEventDeletePerson = 322,
  kEventSendPersonAway = 330,
};

class CBuilding : public CMapItem {
 public:
  // Lines one script may run in one tick; a script that loops without
  // waiting is held there until the next tick.
  static constexpr int kMaxScriptLinesPerTick = 1024;
  // Rounds of decay a restored building may take to reach its saved energy.
  static constexpr int kMaxRestoreRounds = 100;

  struct NightLight {
    int line[8] = {};
  };

  CBuilding();
  ~CBuilding() override;

  // --- The slots of CMapItem ----------------------------------------------------
  ZRESULT LoadType(CInoSection* section) override;
  ZRESULT Draw(CImageSurface* target, int originX, int originY, int flags, CImageSurface* light) override;
  ZRESULT Tick() override;
  ZRESULT HitTest(int x, int y) override;
  ZRESULT FastForward(int n) override;
  ZRESULT StartRepair(double target) override;
  int OnGameMessage(CGameMessage* message) override;
  ZRESULT Save(CInoSection* section) override;
  ZRESULT Load(CInoSection* section) override;
  int StartDestroy() override;
  int IsEnterPoint(int column, int row) const override;
  int SetNightLight(int on) override;
  int GetIncomeValue() const override;
  const CItemResourceList* GetResourceList() const override { return &m_Resources; }
  int ProcessEvents(int instant) override;
  void ApplyEnergyDecay(CResourceTable* resources) override;
  void ForgetObject(const void* object) override;

  // --- Building operations ------------------------------------------------------
  ZRESULT SetPlaceState(int orientation);
  ZRESULT LoadOrientation(int orientation);
  ZRESULT AddState(CInoSection* section);
  ZRESULT AddEvent(CInoSection* section);
  ZRESULT AddAnim(CInoSection* section);
  ZRESULT RunEventActions(CGameEvent* event, int instant);
  // 0 while the script goes on, 0xC8660001 when it has ended.
  ZRESULT RunAnimActions(CAnimScript* script);
  ZRESULT GetRotateTypes(int (&out)[4]) const;
  ZRESULT ApplyGroundRemoval();
  void QueueEvent(int code);
  int RunEvent(int code, int instant);
  void FinishCrossFade();
  ZRESULT StartAnim(uint32_t id, int startLine, int lineCount, int endEvent);
  void StopAnim(uint32_t id, int clearEndEvent);
  // Opcodes 1060 and 1061: message n of the mail section, unread, into the
  // island's inbox (IslandInbox). 1 when posted, 0 when n or its texts are
  // missing.
  int PostMailMessage(CInoSection* section, int n, uint32_t kind);
  void ShowFloatingText(int amount, int x, int y, int ticks);

  // The section named by a key of the type section, looked up in the store.
  CInoSection* NamedSection(const char* key) const;
  // The same for a key of an orientation ("%d_<suffix>").
  CInoSection* OrientationSection(int orientation, const char* suffix) const;

  // --- What the windows, people and tests read ----------------------------------
  const CPointerArray<CItemState*>& GetStates() const { return m_States; }
  const CPointerArray<CGameEvent*>& GetEvents() const { return m_Events; }
  const CPointerArray<CGameEvent*>& GetPendingEvents() const { return m_Pending; }
  const CPointerArray<CAnimScript*>& GetScripts() const { return m_Scripts; }
  const CPointerArray<CAnimScript*>& GetActiveScripts() const { return m_Active; }
  const std::vector<int>& GetQueuedEvents() const { return m_Queue; }
  CItemState* FindState(int stateId) const;
  CAnimScript* FindActiveScript(uint32_t id) const;
  int IsCrossFading() const;
  CInoFile* GetStore() const { return m_pStore; }
  int GetOrientation() const { return m_nOrientation; }
  CMapItem* GetPersonOut() const { return m_pPersonOut; }
  void SetPersonOut(CMapItem* person) { m_pPersonOut = person; }
  const CWideString& GetFloatingText() const { return m_sFloatingText; }
  int IsFloatingTextOn() const { return m_bFloatingOn; }
  int AreNightLightsOn() const { return m_bLightsOn; }
  int HasNightLights() const { return m_bHasNightLights; }
  int IsWaterOn() const { return m_bWaterOn && IsWaterLoaded(); }
  int IsWaterLoaded() const;
  CInoSection* GetMailSection() const { return m_pMailSection; }

  int m_bWorkerInside = 0;

  // The font of the "+%d" / "-%d" texts (the world window's score font);
  // the built-in font without one.
  static void SetScoreFont(const CBitmapFont* font);

 private:
  ZRESULT LoadList(CInoSection* list, const char* countKey, ZRESULT (CBuilding::*add)(CInoSection*));
  ZRESULT LoadPhase(const char* statesSuffix, const char* eventsSuffix);
  ZRESULT LoadWater(CInoSection* section);
  void DeleteStatesAndEvents();
  void DropOrientation();
  CGameEvent* MatchEvent(int code);
  void ClearStage(int stage, uint32_t flags);
  void SetUpCrossFade(CItemState* out, CItemState* in, int instant);
  void TickCrossFade();
  void PayOrEarn(const int (&line)[8]);
  // Opcodes both interpreters run alike: 1 when the opcode was one of them.
  int RunCommonAction(const int (&line)[8]);
  void ReleasePersonOut(bool live);

  CInoFile* m_pStore = nullptr;
  CPointerArray<CItemState*> m_States;
  CItemResourceList m_Resources;
  CPointerArray<CGameEvent*> m_Events;
  CPointerArray<CGameEvent*> m_Pending;
  CPointerArray<CAnimScript*> m_Scripts;
  CPointerArray<CAnimScript*> m_Active;
  std::vector<int> m_Queue;
  uint32_t m_SelColor = 0xC86464;  // red 100, green 100, blue 200
  int m_nOrientation = 1;
  // What LoadOrientation added, so that a second call replaces it.
  bool m_bOrientationLoaded = false;
  int m_nBaseStates = 0, m_nBaseEvents = 0, m_nBaseScripts = 0;

  int m_nSpeedOut = 0, m_nSpeedIn = 0;
  CItemState* m_pFadeOut = nullptr;
  CItemState* m_pFadeIn = nullptr;
  CItemState* m_pPrevState = nullptr;
  CItemState* m_pCurState = nullptr;
  int m_nCrossFadeEndEvent = 0;
  // Counts the runs of 1031: an event list walk that sees it change stops.
  uint32_t m_nListsGeneration = 0;
  CGameEvent* m_pRemovedEvent = nullptr;

  CMapItem* m_pPersonOut = nullptr;
  std::unique_ptr<CBuildingWater> m_pWater;
  int m_bWaterOn = 0;
  CInoSection* m_pMailSection = nullptr;
  std::vector<NightLight> m_NightLights;
  int m_bHasNightLights = 0;
  int m_bLightsOn = 0;

  CWideString m_sFloatingText;
  int m_nFloatingX = 0, m_nFloatingY = 0, m_nFloatingTicks = 0;
  int m_bFloatingOn = 0;
};
