/*
 * Loads, copies, moves and draws the island's people and their animations. A CHumanAnim is a
 * sprite plus an optional mask sprite, read from one section. A CHuman holds a rotate animation,
 * eight walk animations and a list of work animations. LoadHumanType builds the prototype and
 * CloneFrom copies it; both attach a CHumanAi and mark the person live only after every earlier
 * step has succeeded. Each Tick runs turning, working or moving, in that priority. Moving slides
 * the position towards the head of m_Path and lets NextCell step onto it, reserve the following
 * cell in the current world, or plan the way again.
 */
#include "island/core/human.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/game_message.h"
#include "island/core/human_ai.h"
#include "island/core/island_world.h"
#include "platform/kit/blit.h"
#include "platform/system/random.h"

namespace {
constexpr ZRESULT kHumanFail = static_cast<ZRESULT>(0xC8660001u);

// When the key does not read as four ints, out keeps what it had, such as rand_param's default of
// {100, 200, 0, 0}.
void ReadFour(const CInoSection* s, const char* key, int (&out)[4]) {
  int v[4];
  if (s->GetFourInts(key, v)) std::copy(v, v + 4, out);
}

bool LoadSpriteOf(const CResPack* pack, uint32_t id, CSprite& sprite) {
  if (id == 0 || pack == nullptr) return false;
  return sprite.LoadFromPack(const_cast<CResPack*>(pack), id) == 0;
}
}  // namespace

// --- CHumanAnim --------------------------------------------------------------------

ZRESULT CHumanAnim::Load(CInoSection* s) {
  m_pSection = s;
  if (s == nullptr) return kHumanFail;
  uint32_t sprite = s->GetUInt("sprite", 0), alpha = s->GetUInt("sprite_a", 0);
  ReadFour(s, "offset", m_Offset);
  ReadFour(s, "play", m_Play);
  m_nDirect = s->GetInt("direct", 0);
  m_nId = s->GetInt("ID", 0);
  m_nWalkSpeed = s->GetInt("walk_speed", -1);
  m_bSelectByRand = s->GetBool("select_by_rand", true);
  // Both sprites load from the one package found by "sprite", or by "sprite_a" when "sprite" is 0.
  const CResPack* pack = g_ResPackList.FindPack(sprite != 0 ? sprite : alpha);
  // An image that fails is released to no frames, and Draw, Tick and GetFrame then skip it.
  if (!LoadSpriteOf(pack, sprite, m_Sprite)) m_Sprite.Release(true);
  if (!LoadSpriteOf(pack, alpha, m_Alpha)) m_Alpha.Release(true);
  Restart();
  return 0;
}

void CHumanAnim::Play(int frame, int step, int ticks) {
  if (ticks < 0) ticks = m_Play[2];
  // A pace of 0 (or a negative play value) becomes -1.
  if (ticks < 1) ticks = -1;  // keeps the sprite's own pace
  for (CSprite* s : {&m_Sprite, &m_Alpha}) {
    if (s->GetFrameCount() == 0) continue;
    // A frame below -1 keeps each sprite's current frame.
    if (frame == -1)
      s->SetFrame(s->GetFrameCount() - 1);
    else if (frame >= 0)
      s->SetFrame(frame);
    s->SetAnimation(1, ticks, step, 0, 0);
  }
}

ZRESULT CHumanAnim::Draw(plat::Surface& target, int x, int y) const {
  x += m_Offset[0];
  y += m_Offset[1];
  if (m_Sprite.GetFrameCount() == 0) return 0;
  // The mask is the alpha sprite's current frame, so the two strips must advance together;
  // otherwise the sprite is drawn with a source colour key.
  if (m_Alpha.GetFrameCount() > 0) {
    const CImageSurface* mask = m_Alpha.GetFrameSurface(m_Alpha.GetCurrentFrame());
    if (mask != nullptr) return m_Sprite.DrawAlpha(target, -1, x, y, nullptr, *mask, nullptr);
  }
  return m_Sprite.Draw(target, -1, x, y, nullptr, plat::kBlitKeySrc);
}

void CHumanAnim::Tick() {
  if (m_Sprite.GetFrameCount() > 0) m_Sprite.Tick();
  if (m_Alpha.GetFrameCount() > 0) m_Alpha.Tick();
}

// The main sprite's frame first, then the alpha sprite's, then 0 when neither has frames.
int CHumanAnim::GetFrame() const {
  if (m_Sprite.GetFrameCount() > 0) return m_Sprite.GetCurrentFrame();
  if (m_Alpha.GetFrameCount() > 0) return m_Alpha.GetCurrentFrame();
  return 0;
}

int CHumanAnim::GetFrameCount() const { return std::max(m_Sprite.GetFrameCount(), m_Alpha.GetFrameCount()); }

void CHumanAnim::CopyFrom(const CHumanAnim& o) {
  m_pSection = o.m_pSection;
  m_Sprite.Assign(o.m_Sprite);
  m_Alpha.Assign(o.m_Alpha);
  std::copy(o.m_Offset, o.m_Offset + 4, m_Offset);
  std::copy(o.m_Play, o.m_Play + 4, m_Play);
  m_nDirect = o.m_nDirect;
  m_nId = o.m_nId;
  m_nWalkSpeed = o.m_nWalkSpeed;
  m_bSelectByRand = o.m_bSelectByRand;
}

// --- CHuman: life -------------------------------------------------------------------

CHuman::CHuman() {
  m_nKind = kItemPerson;
  m_Rect = ZItemRect{0, 0, 9, 9};
}

CHuman::~CHuman() {
  // Frees the world cells still held in this person's name before the work animations go.
  ReleaseCells();
  DeleteAndRemoveAll(m_WorkAnims);
}

// Relies on the behaviour being the CHumanAi that AttachAi set.
CHumanAi* CHuman::GetAi() const { return static_cast<CHumanAi*>(GetBehaviour()); }

ZRESULT CHuman::AttachAi() {
  auto* ai = new (std::nothrow) CHumanAi(this);
  if (ai == nullptr) return kHumanFail;
  SetBehaviour(ai);
  return 0;
}

ZRESULT CHuman::LoadHumanType(CInoSection* s, int column, int row) {
  m_Path.clear();
  CIslandWorld* world = CIslandWorld::Current();
  if (s == nullptr || world == nullptr) return kHumanFail;
  m_pTypeSection = s;
  m_pName = s->GetName();
  plat::Rect r;
  if (s->GetRect("rect", r)) m_Rect = ZItemRect{r.left, r.top, r.right, r.bottom};
  map_xy = ZCell{column, row};
  // The cell is taken without reservation; map_xy already holds the given cell whatever SetCell
  // answers.
  SetCell(column, row, false);
  m_nDefaultSpeed = s->GetInt("walk_speed", 60);
  const char* name = s->FindValue("name");
  // A missing or empty name fails after the rectangle, cell and speed have already changed.
  if (name == nullptr || *name == 0) return kHumanFail;
  m_sHumanName = name;
  pollution = s->GetInt("pollution", 0);
  economy = s->GetInt("economy", 0);
  happiness = s->GetInt("happiness", 0);
  aver_jobs_in_sec_count = s->GetDouble("aver_jobs_in_sec_count", 0.01);
  ReadFour(s, "jobs_for_man_per_day", jobs_for_man_per_day);
  CInoFile& store = s->GetStore() ? *s->GetStore() : HumanStore();
  // Looks up "<name><suffix>" in the section's own store or, failing that, in the human store; for
  // name N and direction 3 that is N_walk_3.
  auto animSection = [&](const char* suffix) {
    std::string n = m_sHumanName + suffix;
    return store.FindSection(n.c_str());
  };
  // A missing section leaves that animation without frames, because Load returns at once and its
  // result is not checked.
  m_Rotate.Load(animSection("_rotate"));
  for (int d = 0; d < 8; ++d) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_walk_%d", d);
    m_Walk[d].Load(animSection(suffix));
  }
  ReadFour(s, "rand_param", rand_param);
  ReadFour(s, "talk_rand_param", talk_rand_param);
  max_human_hop_count = s->GetInt("max_human_hop_count", 2);
  max_walk_radius = s->GetInt("max_walk_radius", 10);
  DeleteAndRemoveAll(m_WorkAnims);
  int works = s->GetStoredCount("work_count");
  for (int j = 0; j < works; ++j) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "_work_%d", j);
    CInoSection* ws = animSection(suffix);
    // Missing or failing work sections are skipped, so list positions need not match j; StartWork
    // finds animations by their "ID".
    if (ws == nullptr) continue;
    auto* anim = new (std::nothrow) CHumanAnim;
    if (anim == nullptr) return kHumanFail;
    if (anim->Load(ws) != 0) {
      delete anim;
      continue;
    }
    m_WorkAnims.Add(anim);
  }
  UseAnimation(&m_Walk[m_nDirection]);
  if (AttachAi() != 0) return kHumanFail;
  // m_bLive is set last, so Draw and Tick ignore a person whose loading stopped early.
  m_bLive = 1;
  return 0;
}

ZRESULT CHuman::CloneFrom(const CHuman& p, int column, int row) {
  m_Path.clear();
  m_pTypeSection = p.m_pTypeSection;
  m_pName = p.m_pName;
  m_Rect = p.m_Rect;
  map_xy = ZCell{column, row};
  SetCell(column, row, false);
  m_nDefaultSpeed = p.m_nDefaultSpeed;
  m_nSpeed = p.m_nSpeed;
  if (p.m_sHumanName.empty()) return kHumanFail;
  m_sHumanName = p.m_sHumanName;
  pollution = p.pollution;
  economy = p.economy;
  happiness = p.happiness;
  m_Rotate.CopyFrom(p.m_Rotate);
  for (int d = 0; d < 8; ++d) m_Walk[d].CopyFrom(p.m_Walk[d]);
  DeleteAndRemoveAll(m_WorkAnims);
  for (const CHumanAnim* w : p.m_WorkAnims) {
    auto* anim = new (std::nothrow) CHumanAnim;
    if (anim == nullptr) return kHumanFail;
    anim->CopyFrom(*w);
    m_WorkAnims.Add(anim);
  }
  std::copy(p.rand_param, p.rand_param + 4, rand_param);
  std::copy(p.talk_rand_param, p.talk_rand_param + 4, talk_rand_param);
  max_human_hop_count = p.max_human_hop_count;
  max_walk_radius = p.max_walk_radius;
  // Direction 4 is what DirectionFromDelta gives for a step to the next larger row.
  m_nDirection = 4;
  UseAnimation(&m_Walk[4]);
  if (AttachAi() != 0) return kHumanFail;
  m_bLive = 1;
  return 0;
}

ZRESULT CHuman::Save(CInoSection* section) {
  if (section == nullptr) return kHumanFail;
  return CMapItem::Save(section);
}

ZRESULT CHuman::Load(CInoSection* section) {
  if (section == nullptr) return kHumanFail;
  // The present cell is the default when "map_xy" is absent.
  ZPoint p{map_xy.column, map_xy.row};
  section->GetPoint("map_xy", p);
  map_xy = ZCell{p.x, p.y};
  // Taking the cell with reservation releases any cells held before.
  return SetCell(p.x, p.y, true) ? 0 : kHumanFail;
}

// --- Drawing and messages ----------------------------------------------------------------

ZRESULT CHuman::Draw(CImageSurface* target, int originX, int originY, int, CImageSurface*) {
  if (target == nullptr || m_bDrawn || !m_bLive) return 0;
  // m_bDrawn blocks a second draw until something clears it.
  m_bDrawn = 1;
  int x = m_Rect.left + originX, y = m_Rect.top + originY;
  if (IsTurning()) {
    // A rotate strip with too few frames keeps its current frame rather than failing.
    if (m_Rotate.m_Sprite.GetFrameCount() > m_nTurnFrame) m_Rotate.m_Sprite.SetFrame(m_nTurnFrame);
    return m_Rotate.Draw(*target, x, y);
  }
  return m_pCurrent ? m_pCurrent->Draw(*target, x, y) : 0;
}

int CHuman::OnGameMessage(CGameMessage* m) {
  if (m == nullptr) return 10;
  if (m->m_pReceiver != this) {
    int dc = map_xy.column - m->m_Point.column, dr = map_xy.row - m->m_Point.row;
    // Any receiver other than this, null and kIslandAi included, goes through this test. With
    // radius 25, an offset of (3, 4) gives 25 and passes, while (4, 4) gives 32 and is dropped.
    if (dc * dc + dr * dr > m->m_nRadius) return 0;
  }
  return GetBehaviour() ? GetBehaviour()->HandleEvent(m) : 0;
}

void CHuman::NotifyAi() {
  if (GetBehaviour()) GetBehaviour()->Update();
}

int CHuman::LeaveIsland() {
  CHumanAi* ai = GetAi();
  return ai ? ai->RequestLeave() : 0;
}

// --- Cells and walking ---------------------------------------------------------------------

void CHuman::CentreRect() {
  // Keeps the size and centres the rectangle on the truncated position; a 9×9 rectangle at m_dX
  // 20.7 gets left 16 and right 25.
  int w = m_Rect.right - m_Rect.left, h = m_Rect.bottom - m_Rect.top;
  m_Rect.left = static_cast<int>(m_dX) - w / 2;
  m_Rect.top = static_cast<int>(m_dY) - h / 2;
  m_Rect.right = m_Rect.left + w;
  m_Rect.bottom = m_Rect.top + h;
}

int CHuman::SetCell(int column, int row, bool reserve) {
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr || !world->IsCellFreeFor(column, row, this)) return 0;
  if (reserve) {
    // Only the cell being entered is held afterwards; the next path cell is reserved again by
    // NextCell.
    ReleaseCells();
    ReserveCell(column, row);
  }
  map_xy = ZCell{column, row};
  int cw = world->GetCellWidth(), ch = world->GetCellHeight();
  // The cell centre uses integer halves; with 32-pixel cells, column 3 gives 112.
  m_dX = column * cw + cw / 2;
  m_dY = row * ch + ch / 2;
  CentreRect();
  return 1;
}

int CHuman::ReserveCell(int column, int row) {
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr || !world->IsCellFreeFor(column, row, this)) return 0;
  ZCell cell{column, row};
  for (int i = 0; i < m_nReserved; ++i)
    if (m_Reserved[i] == cell) return 1;
  // Only the own cell and the next are ever held; a full list refuses.
  if (m_nReserved >= kMaxReservedCells) return 0;
  if (!world->ReserveCell(column, row, this)) return 0;
  m_Reserved[m_nReserved++] = cell;
  return 1;
}

void CHuman::ReleaseCells() {
  CIslandWorld* world = CIslandWorld::Current();
  for (int i = 0; world != nullptr && i < m_nReserved; ++i) {
    const ZCell& c = m_Reserved[i];
    CIslandWorld::Cell* cell = world->GetCell(c.column, c.row);
    // Only cells still marked with this person are freed, so a cell another item has taken is left
    // alone; the count drops to 0 even without a world.
    if (cell != nullptr && cell->item == this) world->ReserveCell(c.column, c.row, nullptr);
  }
  m_nReserved = 0;
}

int CHuman::DirectionFromDelta(int dx, int dy) {
  // dx and dy are own minus target. Directions run round in order: 0 is a smaller row, 2 a larger
  // column, 4 a larger row and 6 a smaller column, with 1, 3, 5 and 7 the diagonals between them.
  // Only the signs count.
  if (dx == 0 && dy == 0) return -1;
  if (dx == 0) return dy > 0 ? 0 : 4;
  if (dy == 0) return dx < 0 ? 2 : 6;
  if (dx < 0) return dy > 0 ? 1 : 3;
  return dy < 0 ? 5 : 7;
}

void CHuman::UseAnimation(CHumanAnim* anim) {
  anim->Restart();
  m_pCurrent = anim;
  // A walk speed below 1, such as the default -1, falls back to the type's "walk_speed" (60 when
  // absent).
  m_nSpeed = anim->m_nWalkSpeed < 1 ? m_nDefaultSpeed : anim->m_nWalkSpeed;
}

void CHuman::SetDirection(int direction, bool turn) {
  // Asking for the present direction changes nothing, not even the walk state.
  if (direction < 0 || direction > 7 || direction == m_nDirection) return;
  if (turn) StartTurn(direction);
  UseAnimation(&m_Walk[direction]);
  m_nDirection = direction;
  m_nWalkState = kWalkMoving;
}

// The direction towards the head of the path, with the walk animation of
// that direction even when the person already faces it (after a work
// animation the person would otherwise slide along in it).
void CHuman::SetWalkAnimation() {
  if (m_Path.empty()) return;
  int d = DirectionFromDelta(map_xy.column - m_Path.front().column, map_xy.row - m_Path.front().row);
  if (d < 0) return;
  if (d != m_nDirection)
    SetDirection(d, false);
  else if (m_pCurrent != &m_Walk[d])
    UseAnimation(&m_Walk[d]);
}

int CHuman::WalkTo(int column, int row) {
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr) return 0;
  m_Path.clear();
  ReleaseCells();
  std::vector<ZPathStep> steps = world->FindPath(map_xy.column, map_xy.row, column, row);
  m_nStep = 0;
  // The own cell's reservation is tried first and its result not checked; a path whose first step
  // cannot be reserved ends the walk as idle with an empty path.
  ReserveCell(map_xy.column, map_xy.row);
  if (steps.empty() || !ReserveCell(steps.front().column, steps.front().row)) {
    m_nWalkState = kWalkIdle;
    return 0;
  }
  for (const ZPathStep& s : steps) m_Path.push_back(ZCell{s.column, s.row});
  SetWalkAnimation();
  m_nWalkState = kWalkMoving;
  return 1;
}

void CHuman::StartTurn(int target) {
  int d = m_nDirection - target;
  // d = current − target picks the shorter way round, with ties going +1. From 6 to 1, d = 5 gives
  // +1 and the turn runs 6, 7, 0, 1; from 1 to 6, d = −5 gives −1 and it runs 1, 0, 7, 6.
  m_nTurnStep = (d >= 1 && d <= 4) || d <= -5 ? -1 : 1;
  m_nTurnFrame = m_nDirection;
  m_nTurnTicks = 0;
  m_Rotate.Play(m_nDirection, m_nTurnStep, -1);
  m_nTurnTarget = target;
}

void CHuman::StepTurn() {
  // One frame every play[2] ticks, at least 1; adding 8 keeps the frame in 0..7 when stepping down
  // from 0.
  int perFrame = std::max(1, m_Rotate.m_Play[2]);
  if (++m_nTurnTicks < perFrame) return;
  m_nTurnTicks = 0;
  m_nTurnFrame = (m_nTurnFrame + m_nTurnStep + 8) % 8;
}

int CHuman::StartWork(int id, int ticks) {
  m_nWorkTime = std::min(ticks, kMaxWorkTicks);
  CHumanAnim* found = nullptr;
  int count = m_WorkAnims.GetSize();
  if (id < 0) {
    // Up to twice the count of random draws, stopping at the first animation marked
    // select_by_rand. If none is found, the last one drawn is used. With no work animations
    // nothing is found and the result is 0.
    for (int tries = 0; tries < 2 * count; ++tries) {
      int index = count * plat::Rand() / plat::kRandMax;
      // Guards the draw where Rand() equals kRandMax.
      if (index >= count) continue;
      found = m_WorkAnims[index];
      if (found->m_bSelectByRand) break;
    }
  } else {
    for (CHumanAnim* a : m_WorkAnims)
      if (a->m_nId == id) {
        found = a;
        break;
      }
  }
  if (found == nullptr) return 0;
  // StartTurn reads m_nDirection, so the new direction is stored only after it; facing the same
  // way ends the turn on the next Tick.
  StartTurn(found->m_nDirect);
  UseAnimation(found);
  m_nDirection = found->m_nDirect;
  m_nWalkState = kWalkWorking;
  return 1;
}

ZRESULT CHuman::Tick() {
  if (!m_bLive || !m_bActive) return 0;
  CIslandWorld* world = CIslandWorld::Current();
  // A turn holds back working and walking until its frame count reaches the target.
  if (m_nTurnTarget >= 0) {
    if (m_nTurnFrame == m_nTurnTarget)
      m_nTurnTarget = -1;
    else
      StepTurn();
    m_Rotate.Tick();
  } else if (m_nWalkState == kWalkWorking) {
    if (m_nWorkTime > 0) --m_nWorkTime;
    if (m_nWorkTime <= 0) m_nWalkState = kWalkIdle;
    if (m_pCurrent) m_pCurrent->Tick();
  } else if (m_nWalkState == kWalkMoving) {
    bool arrived = true;
    if (m_nStep < m_nSpeed && !m_Path.empty() && world != nullptr) {
      int cw = world->GetCellWidth(), ch = world->GetCellHeight();
      double cx = m_Path.front().column * cw + cw / 2, cy = m_Path.front().row * ch + ch / 2;
      // From the exact position, not the rectangle's truncated centre: a
      // step then covers the cell in exactly `speed` ticks.
      double left = m_nSpeed - m_nStep;
      double dx = (cx - m_dX) / left, dy = (cy - m_dY) / left;
      if (dx != 0.0 || dy != 0.0) {
        m_dX += dx;
        m_dY += dy;
        CentreRect();
        if (m_pCurrent) m_pCurrent->Tick();
        ++m_nStep;
        arrived = false;
      }
    }
    // Also reached when the step count hits the speed or the position already sits on the centre.
    if (arrived) NextCell(world);
  }
  // The AI runs on every 11th tick of a live, active person, whatever it is doing.
  if (m_nAiCounter < 10) {
    ++m_nAiCounter;
  } else {
    m_nAiCounter = 0;
    NotifyAi();
  }
  return 0;
}

void CHuman::NextCell(CIslandWorld* world) {
  m_nStep = 0;
  if (m_Path.empty() || world == nullptr) {
    m_nWalkState = kWalkIdle;
    return;
  }
  ZCell head = m_Path.front();
  // Entering the head needs the cell after it to be free too, so that cell can be reserved
  // straight away.
  bool nextFree = m_Path.size() < 2 || world->IsCellFreeFor(m_Path[1].column, m_Path[1].row, this);
  if (nextFree && SetCell(head.column, head.row, true)) {
    m_Path.erase(m_Path.begin());
    if (m_Path.empty()) {
      m_nWalkState = kWalkIdle;  // arrived
      return;
    }
    if (ReserveCell(m_Path.front().column, m_Path.front().row)) {
      SetWalkAnimation();
      m_nWalkState = kWalkMoving;
      return;
    }
  }
  // The way ahead is taken: plan again to the destination.
  ZCell goal = m_Path.back();
  // Only the destination is kept; WalkTo plans again from map_xy and sets idle itself when no way
  // is found.
  m_Path.assign(1, goal);
  ReleaseCells();
  if (!WalkTo(goal.column, goal.row)) m_nWalkState = kWalkIdle;
}
