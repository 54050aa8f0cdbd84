// CInhabitants: the people who live and work in a building. A building gets
// one when its type section names an inhabitants section (key AI); the
// building forwards people counts, game messages and, every 31st tick,
// Update to it.
//
// It sends persons out (a copy of the world's prototype at the entry cell),
// takes persons in (a resident raises the count, a worker stays for a
// while), offers its work places to persons looking for work, tells the
// island behaviour about free places, and schedules the night lights by the
// day phase. Its timers count in updates.
//
// Work places are kept as points relative to the building and turned into
// cells when used, so they follow the building wherever it is placed.
#pragma once

#include <cstdint>
#include <vector>

#include "island/core/behaviour.h"
#include "island/core/map_item.h"

class CBuilding;
class CImageSurface;

enum : int { kTimerSendOut = 1, kTimerLightsOn = 2, kTimerLightsOff = 4 };
constexpr int kWorkerStay = 50;

class CInhabitants : public CBehaviour {
 public:
  struct Timer {
    int type = 0;
    int countdown = 0;
  };
  struct WorkPlace {
    ZPoint point;  // relative to the building; the entry cell for a place to live
    uint32_t event = 0;  // 0: a place to live
    int price = 0;       // 0: free work, needs no work left today
  };

  explicit CInhabitants(CBuilding* building);
  ~CInhabitants() override = default;

  void Update() override;
  int HandleEvent(CGameMessage* message) override;
  int Load(CInoSection* section) override;
  int AddPeople(int n) override;
  // CurHumanCount: the people count, one less while a person is out.
  ZRESULT SaveState(CInoSection* section) override;
  ZRESULT LoadState(CInoSection* section) override;

  int IsWorkPoint(int column, int row) const override;
  ZCell WorkCell(const WorkPlace& place) const;
  void DrawWorkPlaces(CImageSurface* target, int originX, int originY) const;

  const std::vector<Timer>& GetTimers() const { return m_Timers; }
  const std::vector<WorkPlace>& GetWorkPlaces() const { return m_WorkPlaces; }
  int m_InOut[2] = {10, 100};
  int m_Night[4] = {10, 100, 50, 0};
  int m_nStay = -1;

 private:
  bool HasTimer(int type) const;
  void ScheduleSendOut();
  void ScheduleNightLight(bool on);
  // 1 when sent, 0 when a sending step failed (the timer stays).
  int SendOut();
  // The work places a person may take now (on the cell, when given).
  std::vector<const WorkPlace*> OpenPlaces(const ZCell* cell) const;
  const WorkPlace* DrawPlace(const std::vector<const WorkPlace*>& places) const;
  void Refuse(CMapItem* person);
  void Take(CGameMessage* message);

  CBuilding* m_pBuilding;
  std::vector<Timer> m_Timers;
  std::vector<WorkPlace> m_WorkPlaces;
};

// The inhabitants of a building from the named section; null when the
// section does not load.
CBehaviour* CreateInhabitants(CBuilding* owner, CInoSection* section);
