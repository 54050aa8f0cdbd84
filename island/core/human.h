// CHuman: a person of the island, an item of kind 2 that stands on one cell
// of the grid, walks from cell to cell along a path the world finds, turns,
// plays work animations and carries a person AI (CHumanAi) that decides
// what to do. The world keeps one prototype loaded from the human store
// (LoadHumanType) and makes every other person as a copy of it (CloneFrom);
// copies share the prototype's frames.
//
// Walking: a person holds (reserves) the grid cell it stands on and the
// next cell of its path, never more than kMaxReservedCells; when the next
// cell is taken it plans the way to its destination again.
//
// Threads: ticked on the game thread and drawn on the window thread, both
// under the application lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/pointer_array.h"
#include "framework/gfx/sprite.h"
#include "island/core/map_item.h"

class CHumanAi;
class CIslandWorld;

enum : int { kWalkMoving = 0, kWalkWorking = 1, kWalkIdle = 2 };
constexpr int kMaxWorkTicks = 3600;
constexpr int kMaxReservedCells = 9;
// The talking pair: the partner stands to the left (3) or to the right (4).
constexpr int kTalkLeftId = 3;
constexpr int kTalkRightId = 4;

// One animation of a person: a sprite with an optional alpha sprite, the
// direction it faces and the walking speed while it plays.
class CHumanAnim {
 public:
  CHumanAnim() = default;
  virtual ~CHumanAnim() = default;
  CHumanAnim(const CHumanAnim&) = delete;
  CHumanAnim& operator=(const CHumanAnim&) = delete;

  // Reads the keys and starts Play with "play"'s values. Images come from
  // the package that holds "sprite" (or "sprite_a"); one that does not load
  // leaves the animation without frames. 0, or 0xC8660001 without section.
  ZRESULT Load(CInoSection* section);
  // frame -1: the last, 0 or more: that one, else kept; ticks below 0: play's.
  void Play(int frame, int step, int ticks);
  void Restart() { Play(m_Play[0], m_Play[1], m_Play[2]); }
  ZRESULT Draw(plat::Surface& target, int x, int y) const;
  void Tick();
  int GetFrame() const;
  int GetFrameCount() const;
  // Copies every member; the sprites share the other's frames.
  void CopyFrom(const CHumanAnim& other);

  CInoSection* m_pSection = nullptr;
  CSprite m_Sprite, m_Alpha;
  int m_Offset[4] = {0, 0, 0, 0};
  int m_Play[4] = {0, 0, 0, 0};
  int m_nDirect = 0;
  int m_nId = 0;
  int m_nWalkSpeed = -1;
  bool m_bSelectByRand = true;
};

class CHuman : public CMapItem {
 public:
  CHuman();
  ~CHuman() override;

  // Draws once per frame and only while live, at the rectangle's top-left
  // plus the origin.
  ZRESULT Draw(CImageSurface* target, int originX, int originY, int flags, CImageSurface* light) override;
  ZRESULT Tick() override;
  // 10 without message; a broadcast farther than the radius (squared cell
  // distance against the radius itself) is not for this person (0); else
  // the AI's answer.
  int OnGameMessage(CGameMessage* message) override;
  ZRESULT Save(CInoSection* section) override;
  // map_xy, then the cell is taken with reservation; 0xC8660001 when it is
  // not free.
  ZRESULT Load(CInoSection* section) override;
  int AskToLeave() override { return LeaveIsland(); }

  // The prototype from the human store's section, at the cell.
  virtual ZRESULT LoadHumanType(CInoSection* section, int column, int row);
  // A copy of the prototype at the cell, with its own AI.
  virtual ZRESULT CloneFrom(const CHuman& prototype, int column, int row);

  int SetCell(int column, int row, bool reserve);
  int WalkTo(int column, int row);
  static int DirectionFromDelta(int dx, int dy);
  void SetDirection(int direction, bool turn);
  int StartWork(int id, int ticks);
  int ReserveCell(int column, int row);
  void ReleaseCells();
  int GetPathTicks() const { return static_cast<int>(m_Path.size()) * m_nSpeed; }
  void NotifyAi();
  int LeaveIsland();
  void ClearPath() { m_Path.clear(); }
  void SetPath(std::vector<ZCell> path) { m_Path = std::move(path); }
  void TrimPath() {
    if (m_Path.size() > 1) m_Path.resize(1);
  }

  CHumanAi* GetAi() const;
  const std::vector<ZCell>& GetPath() const { return m_Path; }
  int GetReservedCount() const { return m_nReserved; }
  const ZCell* GetReservedCells() const { return m_Reserved; }
  int GetWorkAnimCount() const { return m_WorkAnims.GetSize(); }
  const CHumanAnim* GetWorkAnim(int i) const { return m_WorkAnims[i]; }
  const CHumanAnim* GetCurrentAnim() const { return m_pCurrent; }
  bool IsTurning() const { return m_nTurnTarget >= 0; }
  int GetTurnFrame() const { return m_nTurnFrame; }

  double m_dX = 0.0, m_dY = 0.0;
  int m_nDefaultSpeed = 60;
  int m_nSpeed = 20;
  int m_nStep = 0;
  std::string m_sHumanName;  // key name: prefix of the animation sections
  int m_nDirection = 4;
  int m_nTurnTarget = -1;
  int rand_param[4] = {100, 200, 0, 0};
  int talk_rand_param[4] = {100, 200, 0, 0};
  int m_nWalkState = kWalkIdle;
  int m_nWorkTime = 0;
  int max_human_hop_count = 2;
  int max_walk_radius = 10;
  double aver_jobs_in_sec_count = 0.01;
  int jobs_for_man_per_day[4] = {0, 0, 0, 0};

 private:
  void CentreRect();
  void StartTurn(int target);
  void StepTurn();
  void UseAnimation(CHumanAnim* anim);
  void SetWalkAnimation();
  void NextCell(CIslandWorld* world);
  ZRESULT AttachAi();

  std::vector<ZCell> m_Path;  // the front is the next cell, the back the destination
  CHumanAnim m_Rotate;
  CHumanAnim m_Walk[8];
  CPointerArray<CHumanAnim*> m_WorkAnims;
  CHumanAnim* m_pCurrent = nullptr;
  ZCell m_Reserved[kMaxReservedCells];
  int m_nReserved = 0;
  int m_nAiCounter = 0;
  // The turn is counted here, not read back from the sprite, so that a
  // rotate strip with fewer than eight frames (or none) still ends its turn.
  int m_nTurnFrame = 0;
  int m_nTurnStep = 1;
  int m_nTurnTicks = 0;
};
