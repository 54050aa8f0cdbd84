/*
 * Keeps the island's state: a column-major grid of cells that each hold a placed item or carry
 * flags (a cell without bit 0 blocks placement), the lists of placed items and walking people,
 * three message lists with deferred answers, cached indicators and the population counters.
 * Placement runs through BeginPlacement (a starting spot and the preview), TestPlacement against
 * the grid and PlaceItem, which marks the cells and announces the item by message. Tick drives the
 * items, the people, message dispatch, the AI and boss updates and the daily work quota. Any
 * object about to be deleted goes through ForgetObject first, so that no message, cell, selection
 * or other object still points at it.
 */
#include "island/core/island_world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "island/core/counts.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/windows/scrolling_image.h"
#include "island/windows/sky.h"

namespace {
// The most recently constructed world; the destructor clears it only while it still points at that
// world, so a newer world stays current.
CIslandWorld* g_pCurrentWorld = nullptr;
// The default of the registry read when the value is missing; DebugFlagsFromCheats rejects it
// outright.
constexpr uint32_t kCheatsAbsent = 0xDEF0;
constexpr uint32_t kCheatsKey = 0x5EA1;

}  // namespace

CIslandWorld* CIslandWorld::Current() { return g_pCurrentWorld; }

// The value's high half selects the overlays (bit 0 the blocked cells of
// the placement preview, bit 1 the debug panel); its low half must be the
// high half XOR 0x5EA1, so that a stray value turns nothing on.
uint32_t CIslandWorld::DebugFlagsFromCheats(uint32_t value) {
  const uint32_t select = value >> 16;
  // Example: select 3 needs the low half 3 ^ 0x5EA1 = 0x5EA2, so 0x00035EA2 turns on both
  // overlays, and any other low half turns on none.
  if (value == kCheatsAbsent || (value & 0xFFFF) != (select ^ kCheatsKey)) return 0;
  return ((select & 1) ? kDebugBlockedCells : 0) | ((select & 2) ? kDebugPanel : 0);
}

CIslandWorld::CIslandWorld() {
  // A missing landscape section leaves LoadLandscape with its built-in ground and colour.
  LoadLandscape(LandscapeStore().FindSection("main_land_1"));
  if (CInoSection* goods = AddonStore().FindSection("main_gameres")) m_Resources.LoadDefinitions(goods);
  // A mini-game's credit is on disk before its report goes.
  m_Resources.SetPersist([this] {
    CInoSection* worldSave = UserStore().FindSection("world_save");
    // The short-circuit order means nothing is saved or written without the section or in
    // screen-saver mode 1, and the callback reports success only when both the save and the
    // settings write succeed.
    return worldSave != nullptr && g_nScreenSaverMode != 1 && ZSucceeded(Save(worldSave)) && WriteSettingsNow();
  });
  // Starting from today means Tick's daily reset waits for the next day's dawn instead of firing
  // at once.
  last_reset_works_day = static_cast<int>(g_GameClock.GetDaysSinceStart());
  CRegistryKey product(RegRoot::kLocalMachine, kIslandMainKey, false);
  if (product.IsOpen()) m_nDebugFlags = DebugFlagsFromCheats(product.GetDWord(u"dorvo_cheats", kCheatsAbsent));
  g_pCurrentWorld = this;
}

CIslandWorld::~CIslandWorld() {
  // The picture of an island still being built is kept up to date.
  if (m_bWindow && !IsTowerComplete()) WriteSnapshot();
  CloseItemWindows();
  delete m_pSkyBottom;
  delete m_pSky;
  delete m_pBackdrop;
  // Clear tells the island AI to forget every item and person, so it must run before the AI is
  // deleted on the next line.
  Clear();
  delete m_pIslandAi;
  delete m_pBoss;
  delete m_pPrototype;
  if (g_pCurrentWorld == this) g_pCurrentWorld = nullptr;
}

void CIslandWorld::LoadLandscape(const CInoSection* section) {
  // Defaults as x, y, width, height; they become the ground rect 0,248 to 480,508.
  int ground[4] = {0, 248, 480, 260};
  ZColorRef color = ZRGB(255, 100, 100);
  if (section != nullptr) {
    int read[4];
    // The four values replace the defaults only when all four are read.
    if (section->GetFourInts("ground_rect", read)) std::copy(read, read + 4, ground);
    section->GetColor("cant_place_color", color);
  }
  m_Ground = ZItemRect{ground[0], ground[1], ground[0] + ground[2], ground[1] + ground[3]};
  m_DragRect = m_Ground;
  // The drag area starts higher than the ground: with the default top of 248 it starts at 248*5/6
  // = 206.
  m_DragRect.top = m_Ground.top * 5 / 6;
  // Clamped to at least 1 pixel so that the divisions in CellRange, TestPlacement and
  // BeginPlacement never divide by zero.
  m_nCellW = std::max(1, (m_Ground.right - m_Ground.left) / kGridColumns);
  m_nCellH = std::max(1, (m_Ground.bottom - m_Ground.top) / kGridRows);
  m_nCantPlaceColor = color;
}

// --- Grid and placement ------------------------------------------------------------

CIslandWorld::Cell* CIslandWorld::GetCell(int column, int row) {
  if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return nullptr;
  // Column-major: the cells of one column are contiguous, and the same index formula is used
  // throughout this file.
  return &m_Grid[column * kGridRows + row];
}

void CIslandWorld::CellRange(const ZItemRect& r, int& c0, int& r0, int& c1, int& r1) const {
  // Pixel edges are divided by the cell size as they stand, so with 10-pixel cells a rect from 0
  // to 20 covers columns 0 to 2.
  c0 = std::clamp(r.left / m_nCellW, 0, kGridColumns - 1);
  c1 = std::clamp(r.right / m_nCellW, 0, kGridColumns - 1);
  r0 = std::clamp(r.top / m_nCellH, 0, kGridRows - 1);
  r1 = std::clamp(r.bottom / m_nCellH, 0, kGridRows - 1);
}

namespace {
// Rounds to the next multiple only when the remainder exceeds 4, whatever the step: with step 10,
// 15 becomes 20 and 14 becomes 10. A negative remainder never exceeds 4, so -15 becomes -10.
int Snap(int v, int step) {
  int q = v / step;
  int m = v % step;
  return m > 4 ? (q + 1) * step : q * step;
}
// Division truncates toward zero, so -5/10 gives 0; such a value becomes -1, which counts as off
// the grid, while -10 already gives -1.
int FirstCell(int snapped, int step) {
  int c = snapped / step;
  return snapped < 0 && c >= 0 ? -1 : c;
}
}  // namespace

// Result 1 means blocked and 0 means free; a null item counts as free. The position is snapped and
// the size kept. Without a list, any edge off the grid blocks. With a list, the range is clamped
// into the grid and the blocking cells are collected for the preview overlay.
ZRESULT CIslandWorld::TestPlacement(const CMapItem* item, CPointArray* blocked) const {
  if (item == nullptr) return 0;
  const ZItemRect& r = item->m_Rect;
  int left = Snap(r.left, m_nCellW);
  int top = Snap(r.top, m_nCellH);
  int right = r.right - r.left + left;
  int bottom = r.bottom - r.top + top;
  int c0 = FirstCell(left, m_nCellW), r0 = FirstCell(top, m_nCellH);
  int c1 = right / m_nCellW, r1 = bottom / m_nCellH;
  auto cellBlocks = [this](int c, int rr) {
    const Cell& cell = m_Grid[c * kGridRows + rr];
    // A cell blocks when it holds anything, a person included, or lacks flag bit 0.
    return cell.item != nullptr || (cell.flags & 1) == 0;
  };
  if (blocked == nullptr) {
    if (c0 < 0 || r0 < 0 || c1 >= kGridColumns || r1 >= kGridRows) return 1;
    for (int c = c0; c <= c1; ++c)
      for (int rr = r0; rr <= r1; ++rr)
        if (cellBlocks(c, rr)) return 1;
    return 0;
  }
  blocked->RemoveAll();
  ZRESULT result = 0;
  auto clampBound = [&result](int& v, int hi) {
    if (v < 0 || v > hi) {
      v = std::clamp(v, 0, hi);
      result = 1;
    }
  };
  // An edge off the grid still makes the result blocked, even though the clamped cells are then
  // checked and listed.
  clampBound(c0, kGridColumns - 1);
  clampBound(c1, kGridColumns - 1);
  clampBound(r0, kGridRows - 1);
  clampBound(r1, kGridRows - 1);
  for (int c = c0; c <= c1; ++c)
    for (int rr = r0; rr <= r1; ++rr)
      if (cellBlocks(c, rr)) {
        result = 1;
        // Cells in column 0 or row 0 still block but are never listed.
        if (c != 0 && rr != 0) blocked->Add(ZPoint{c, rr});
      }
  return result;
}

ZRESULT CIslandWorld::PlaceItem(CMapItem* item) {
  // A blocked item is refused before anything changes; a null item passes the test and is refused
  // only after the preview and selection are cleared.
  if (TestPlacement(item) != 0) return kPlacementBlocked;
  m_pPreview = nullptr;
  SelectItem(nullptr, 0);
  if (item == nullptr) return ZE_FAIL;
  int c0, r0, c1, r1;
  // The cells come from the item's own rect, not the snapped position that TestPlacement checked.
  CellRange(item->m_Rect, c0, r0, c1, r1);
  m_Items.Add(item);
  for (int c = c0; c <= c1; ++c)
    for (int r = r0; r <= r1; ++r) m_Grid[c * kGridRows + r].item = item;
  item->m_bPlaced = 1;
  item->left_map_xy = ZCell{c0, r0};
  // The middle cell: columns 2 to 5 give column 3.
  item->map_xy = ZCell{(c0 + c1) / 2, (r0 + r1) / 2};
  // No receiver, so Deliver offers it to every item and person until one takes it.
  PostMessage(new CGameMessage(kMsgNewParticipant, 0, item, nullptr));
  return 0;
}

ZRESULT CIslandWorld::ClearItemCells(const CMapItem* item) {
  if (item == nullptr) return ZE_FAIL;
  int c0, r0, c1, r1;
  CellRange(item->m_Rect, c0, r0, c1, r1);
  for (int c = c0; c <= c1; ++c)
    for (int r = r0; r <= r1; ++r) {
      Cell& cell = m_Grid[c * kGridRows + r];
      // Flags 3 make the cells buildable again; only cells this item held lose their item, so
      // neighbours sharing the range keep theirs.
      cell.flags = 3;
      if (cell.item == item) cell.item = nullptr;
    }
  return 0;
}

// Flags -1 keep each cell's flags; the items are always unlinked from the cells but not deleted.
ZRESULT CIslandWorld::SetCellFlags(const ZItemRect& rect, int flags) {
  int c0, r0, c1, r1;
  CellRange(rect, c0, r0, c1, r1);
  for (int c = c0; c <= c1; ++c)
    for (int r = r0; r <= r1; ++r) {
      Cell& cell = m_Grid[c * kGridRows + r];
      cell.item = nullptr;
      if (flags != -1) cell.flags = flags;
    }
  return 0;
}

ZRESULT CIslandWorld::BeginPlacement(CMapItem* item) {
  if (item == nullptr) return ZE_FAIL;
  ZItemRect& r = item->m_Rect;
  int width = r.right - r.left, height = r.bottom - r.top;
  // Starts centred across the grid with its middle at the top of row 18 (m_nCellH*54/3 equals
  // m_nCellH*18 exactly).
  r.left = m_nCellW * kGridColumns / 2 - width / 2;
  r.top = m_nCellH * 54 / 3 - height / 2;
  r.right = r.left + width;
  r.bottom = r.top + height;
  if (TestPlacement(item) != 0) {
    // The search needs nc+1 by nr+1 free cells: a width of 25 over 10-pixel cells gives nc 2, so
    // three columns are checked per candidate.
    int nc = width / m_nCellW, nr = height / m_nCellH;
    bool found = false;
    // Rows top to bottom, columns left to right; the first free window wins. When none is found
    // the item stays at the centre, and it is still previewed and selected.
    for (int row = 0; !found && row + nr < kGridRows; ++row) {
      for (int col = 0; col + nc < kGridColumns; ++col) {
        bool free = true;
        for (int c = col; free && c <= col + nc; ++c)
          for (int rr = row; free && rr <= row + nr; ++rr) {
            const Cell& cell = m_Grid[c * kGridRows + rr];
            free = cell.item == nullptr && (cell.flags & 1) != 0;
          }
        if (free) {
          r = ZItemRect{col * m_nCellW, row * m_nCellH, col * m_nCellW + width, row * m_nCellH + height};
          found = true;
          break;
        }
      }
    }
  }
  m_pPreview = item;
  SelectItem(item, 1);
  return 0;
}

void CIslandWorld::CancelPlacement() {
  m_pPreview = nullptr;
  SelectItem(nullptr, 0);
}

ZRESULT CIslandWorld::SelectItem(CMapItem* item, uint32_t mode) {
  // The previous selection is cleared first, so at most one item is shown as selected.
  if (m_pSelected != nullptr) m_pSelected->SetSelected(0, 0);
  m_pSelected = item;
  if (item != nullptr) item->SetSelected(1, mode);
  return 0;
}

ZRESULT CIslandWorld::AddHuman(CMapItem* person) {
  if (person != nullptr) m_People.Add(person);
  return 0;
}

ZRESULT CIslandWorld::RemoveHuman(CMapItem* person) {
  // Only people in the walking list are removed; ForgetObject runs before the delete so that
  // nothing keeps a pointer to them.
  int index = m_People.Find(person);
  if (person == nullptr || index < 0) return ZE_FAIL;
  m_People.RemoveAt(index);
  ForgetObject(person);
  delete person;
  return 0;
}

int CIslandWorld::IsCellFreeFor(int column, int row, const CMapItem* object) const {
  if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return 0;
  const CMapItem* held = m_Grid[column * kGridRows + row].item;
  // An object may stand on a cell it already holds.
  return held == nullptr || held == object ? 1 : 0;
}

int CIslandWorld::ReserveCell(int column, int row, CMapItem* person) {
  Cell* cell = GetCell(column, row);
  if (cell == nullptr) return 0;
  // A person can take a cell that is empty or held by another person, replacing that person in the
  // cell, but never one held by a building.
  if (cell->item != nullptr && cell->item->m_nKind != kItemPerson) return 0;
  cell->item = person;
  return 1;
}

// Best-first search over eight neighbours, with g counting steps and h the squared distance to the
// goal. It returns the steps after the start up to and including the goal, and is empty for an
// off-grid start or goal, equal start and goal, or no route.
std::vector<ZPathStep> CIslandWorld::FindPath(int sc, int sr, int gc, int gr) const {
  auto inside = [](int c, int r) { return c >= 0 && c < kGridColumns && r >= 0 && r < kGridRows; };
  if (!inside(sc, sr) || !inside(gc, gr) || (sc == gc && sr == gr)) return {};
  struct Node {
    int c, r, g, h, parent;
  };
  bool closed[kGridColumns * kGridRows];
  // Every cell holding anything is a wall, including the goal itself, so an occupied goal gives an
  // empty path.
  for (int i = 0; i < kGridColumns * kGridRows; ++i) closed[i] = m_Grid[i].item != nullptr;
  closed[sc * kGridRows + sr] = true;
  std::vector<Node> nodes;
  nodes.reserve(kGridColumns * kGridRows);
  auto dist = [gc, gr](int c, int r) { return (c - gc) * (c - gc) + (r - gr) * (r - gr); };
  nodes.push_back(Node{sc, sr, 1, dist(sc, sr), -1});
  // The newest node is at the back; among equal costs it wins.
  std::vector<int> open{0};
  static const int kSteps[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  while (!open.empty()) {
    size_t best = open.size() - 1;
    for (size_t i = open.size() - 1; i-- > 0;) {
      const Node& n = nodes[open[i]];
      const Node& b = nodes[open[best]];
      if (n.g + n.h < b.g + b.h) best = i;
    }
    int current = open[best];
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(best));
    for (const auto& step : kSteps) {
      int c = nodes[current].c + step[0], r = nodes[current].r + step[1];
      if (!inside(c, r) || closed[c * kGridRows + r]) continue;
      // Cells are closed when first reached, not when expanded, so each cell enters the node list
      // at most once and the reserve above is never exceeded.
      closed[c * kGridRows + r] = true;
      nodes.push_back(Node{c, r, nodes[current].g + 1, dist(c, r), current});
      if (c == gc && r == gr) {
        std::vector<ZPathStep> path;
        // The goal is the node just pushed; parents lead back to the start, whose parent is -1, so
        // the start is left out.
        for (int i = static_cast<int>(nodes.size()) - 1; nodes[i].parent >= 0; i = nodes[i].parent)
          path.push_back(ZPathStep{nodes[i].c, nodes[i].r, nodes[i].g, nodes[i].h});
        std::reverse(path.begin(), path.end());
        return path;
      }
      open.push_back(static_cast<int>(nodes.size()) - 1);
    }
  }
  return {};
}

void CIslandWorld::Clear() {
  // Messages name the items and people about to go.
  ClearMessages();
  m_pPreview = nullptr;
  m_pSelected = nullptr;
  m_pIsland = m_pTower = nullptr;
  for (CMapItem* item : m_Items)
    if (m_pIslandAi) m_pIslandAi->ForgetObject(item);
  for (CMapItem* person : m_People)
    if (m_pIslandAi) m_pIslandAi->ForgetObject(person);
  DeleteAndRemoveAll(m_Items);
  DeleteAndRemoveAll(m_People);
  // Every cell returns to its default state.
  for (Cell& cell : m_Grid) cell = Cell{};
}

// --- Lifetimes -----------------------------------------------------------------------

ZRESULT CIslandWorld::DestroyItem(CMapItem* item) {
  int index = m_Items.Find(item);
  if (item == nullptr || index < 0) return ZE_FAIL;
  // The population bookkeeping runs while the item is still listed and holds its cells.
  OnItemRemoved(item);
  ClearItemCells(item);
  index = m_Items.Find(item);  // the bookkeeping may have changed the list
  if (index >= 0) m_Items.RemoveAt(index);
  ForgetObject(item);
  delete item;
  return 0;
}

// A message addressed to the object never reaches anyone else: it goes, or,
// when its sender wants an answer, it waits aside for that answer as an
// untaken message would. A message the object sent loses its sender.
void CIslandWorld::PurgeMessages(CPointerArray<CGameMessage*>& list, CMapItem* object) {
  const bool aside = &list == &m_Aside;
  // The list is walked from the back so that RemoveAt does not skip entries.
  for (int i = list.GetSize() - 1; i >= 0; --i) {
    CGameMessage* m = list[i];
    if (m->m_pSender == object) m->m_pSender = nullptr;
    if (m->m_pReceiver != object) continue;
    m->m_pReceiver = nullptr;
    // In the answer list the message stays and is still answered to its sender, now with no
    // receiver.
    if (aside) continue;
    list.RemoveAt(i);
    // A message expecting an answer from a live sender moves to the answer list, so the sender
    // still gets its kMsgAnswer.
    if (m->m_nParam != 0 && m->m_pSender != nullptr)
      m_Aside.Add(m);
    else
      delete m;
  }
}

void CIslandWorld::ForgetObject(CMapItem* object) {
  // kIslandAi is a marker receiver, not an object, so there is nothing to forget.
  if (object == nullptr || object == kIslandAi) return;
  PurgeMessages(m_Queue, object);
  PurgeMessages(m_Batch, object);
  PurgeMessages(m_Aside, object);
  if (m_pDelivering != nullptr) {
    // The message being delivered is in none of the lists, so its pointers are cleared here
    // instead.
    if (m_pDelivering->m_pSender == object) m_pDelivering->m_pSender = nullptr;
    if (m_pDelivering->m_pReceiver == object) m_pDelivering->m_pReceiver = nullptr;
  }
  for (Cell& cell : m_Grid)
    if (cell.item == object) cell.item = nullptr;
  if (m_pPreview == object) m_pPreview = nullptr;
  if (m_pSelected == object) m_pSelected = nullptr;
  // Its status or repair window goes with it.
  if (m_pWindowItem == object) CloseItemWindows();
  if (m_pIsland == object) m_pIsland = nullptr;
  if (m_pTower == object) m_pTower = nullptr;
  if (m_pIslandAi) m_pIslandAi->ForgetObject(object);
  if (m_pBoss) m_pBoss->ForgetObject(object);
  for (CMapItem* item : m_Items)
    if (item != object) item->ForgetObject(object);
  for (CMapItem* person : m_People)
    if (person != object) person->ForgetObject(object);
}

// --- Messages ---------------------------------------------------------------------------

ZRESULT CIslandWorld::PostMessage(CGameMessage* message) {
  // A null message counts as a failed allocation, so PostMessage(new ...) passes that on;
  // otherwise the queue owns the message.
  if (message == nullptr) return kOutOfMemory;
  m_Queue.Add(message);
  return 0;
}

ZRESULT CIslandWorld::ClearMessages() {
  DeleteAndRemoveAll(m_Queue);
  DeleteAndRemoveAll(m_Batch);
  DeleteAndRemoveAll(m_Aside);
  return 0;
}

ZRESULT CIslandWorld::RemoveMessage(CGameMessage* message) {
  // Only the pending queue is searched; messages already in a batch or the answer list are not
  // found.
  int index = m_Queue.Find(message);
  return index < 0 ? ZE_FAIL : RemoveMessageAt(index);
}

ZRESULT CIslandWorld::RemoveMessageAt(int index) {
  if (index < 0 || index >= m_Queue.GetSize()) return ZE_FAIL;
  delete m_Queue[index];
  m_Queue.RemoveAt(index);
  return 0;
}

int CIslandWorld::Deliver(CGameMessage* message, CMapItem* to) {
  // The returned value is the handler's; 1 from a broadcast handler means it took the message.
  if (to == kIslandAi) return m_pIslandAi ? m_pIslandAi->HandleEvent(message) : 0;
  if (to != nullptr) return to->OnGameMessage(message);
  // Whoever takes it: the items, then the walking people. An answer may
  // remove others from the lists, so the bounds are checked at every step.
  for (int i = 0; i < m_Items.GetSize(); ++i)
    if (m_Items[i]->OnGameMessage(message) == 1) return 1;
  for (int i = 0; i < m_People.GetSize(); ++i)
    if (m_People[i]->OnGameMessage(message) == 1) return 1;
  return 0;
}

void CIslandWorld::DispatchMessages() {
  while (m_Queue.GetSize() > 0) {
    while (m_Queue.GetSize() > 0) {
      // The whole queue becomes the batch, so messages posted during delivery land in the queue
      // and are taken in the next pass.
      m_Batch = std::move(m_Queue);
      while (m_Batch.GetSize() > 0) {
        // Taken from the back, so the newest message of a batch is delivered first.
        CGameMessage* m = m_Batch[m_Batch.GetSize() - 1];
        m_Batch.RemoveAt(m_Batch.GetSize() - 1);
        m_pDelivering = m;
        Deliver(m, m->m_pReceiver);
        m_pDelivering = nullptr;
        // A nonzero m_nParam marks a message whose sender wants an answer; it is kept instead of
        // deleted.
        if (m->m_nParam != 0)
          m_Aside.Add(m);
        else
          delete m;
      }
    }
    while (m_Aside.GetSize() > 0) {
      CGameMessage* m = m_Aside[m_Aside.GetSize() - 1];
      m_Aside.RemoveAt(m_Aside.GetSize() - 1);
      // The answer carries the original type in m_nParam and goes to the sender, if the sender
      // still exists; the outer loop runs again for anything the answers post.
      m->m_nParam = m->m_nType;
      m->m_nType = kMsgAnswer;
      m_pDelivering = m;
      if (m->m_pSender != nullptr) Deliver(m, m->m_pSender);
      m_pDelivering = nullptr;
      delete m;
    }
  }
}

// --- Tick, indicators and population --------------------------------------------------

void CIslandWorld::SetPersonPrototype(CMapItem* prototype, int jobsMin, int jobsMax) {
  // The world owns the prototype and deletes the old one unless the same pointer is set again. The
  // jobs pair is the per-person range used by ComputeDailyWorkQuota.
  if (prototype != m_pPrototype) delete m_pPrototype;
  m_pPrototype = prototype;
  m_JobsPerDay[0] = jobsMin;
  m_JobsPerDay[1] = jobsMax;
}

void CIslandWorld::SetIslandAi(CWorldAgent* ai) {
  if (ai != m_pIslandAi) delete m_pIslandAi;
  m_pIslandAi = ai;
}

void CIslandWorld::SetBoss(CWorldAgent* boss) {
  if (boss != m_pBoss) delete m_pBoss;
  m_pBoss = boss;
}

ZRESULT CIslandWorld::Tick() {
  TickItems();
  for (int i = 0; i < m_People.GetSize(); ++i) m_People[i]->Tick();
  DispatchMessages();
  // From a counter of 0, the AI updates on every 61st tick; the boss below follows the same rule.
  if (m_nAiCounter < 60) {
    ++m_nAiCounter;
  } else {
    m_nAiCounter = 0;
    if (m_pIslandAi) m_pIslandAi->Update();
  }
  if (m_nBossCounter < 60) {
    ++m_nBossCounter;
  } else {
    m_nBossCounter = 0;
    if (m_pBoss) m_pBoss->Update();
  }
  for (Indicator* ind : {&m_Pollution, &m_Economy, &m_Happiness})
    if (ind->countdown > 0) --ind->countdown;
  // Departures that could not be made yet are retried on every tick with whatever is left.
  if (m_nPendingDepartures > 0) m_nPendingDepartures = RemoveHumans(m_nPendingDepartures, nullptr, false, true);
  if (m_nDailyCountdown > 0) {
    --m_nDailyCountdown;
    return 0;
  }
  m_nDailyQuota = ComputeDailyWorkQuota();
  // The quota is recomputed on every 61st tick; the work counters reset only on such a tick that
  // falls in a new day's dawn.
  m_nDailyCountdown = 60;
  int day = static_cast<int>(g_GameClock.GetDaysSinceStart());
  if (day != last_reset_works_day && g_GameClock.GetPhase() == kPhaseDawn) {
    last_reset_works_day = day;
    total_work_this_day = 0;
    int d = GetActiveWorkplaceCount() - GetWalkingHumanCount();
    // Surplus people are scheduled to leave, without lowering a count already pending.
    if (d < 0) m_nPendingDepartures = std::max(m_nPendingDepartures, -d);
  }
  return 0;
}

void CIslandWorld::TickItems() {
  for (int i = m_Items.GetSize() - 1; i >= 0; --i) {
    // DestroyItem can remove several items at once, so an index past the end is skipped.
    if (i >= m_Items.GetSize()) continue;
    CMapItem* item = m_Items[i];
    if (item->m_nKind != kItemBuilding && item->m_nKind != kItemTerrain && item->m_nKind != kItemTerrain2) continue;
    // Only buildings and terrain are ticked here; 102 from their event processing means the item
    // is to be destroyed.
    if (item->ProcessEvents(0) == 102) {
      DestroyItem(item);
      continue;
    }
    item->Tick();
    // Energy decays only on ticks when the die-speed timer is at zero, and never in screen-saver
    // mode 1.
    if (m_nDieSpeedTimer == 0 && g_nScreenSaverMode != 1) item->ApplyEnergyDecay(&m_Resources);
  }
  if (m_nDieSpeedTimer > 0)
    --m_nDieSpeedTimer;
  else
    m_nDieSpeedTimer = static_cast<int>(DieSpeedPeriod(GetPollution()));
}

uint32_t CIslandWorld::DieSpeedPeriod(int pollution) {
  if (pollution < 1) return kDieSpeedPeriod;
  // Pollution shortens the period: 20 divides it by 2 and 100 divides it by 6.
  return static_cast<uint32_t>(kDieSpeedPeriod / (pollution * 0.05 + 1.0));
}

int CIslandWorld::ComputeIndicator(Indicator& cache, int period, int CMapItem::*member, int prototypeValue) {
  // The cached value is kept until Tick has counted the countdown down to zero.
  if (cache.countdown > 0) return cache.value;
  cache.countdown = period;
  int64_t sum = 0;
  int level = GetTowerLevel();
  for (const CMapItem* item : m_Items) {
    if (item->interaction_level == 1)
      sum += static_cast<int64_t>(level) * (item->*member);
    else
      sum += static_cast<int64_t>(std::trunc(item->m_dEnergy)) * (item->*member) / 100;
  }
  if (m_pPrototype != nullptr) sum += static_cast<int64_t>(GetHumanCount()) * prototypeValue;
  // The sum is divided by 100: one item with energy 100 and pollution 300 gives 300, then 3.
  cache.value = static_cast<int>(sum * 100 / 10000);
  return cache.value;
}

int CIslandWorld::ComputePollution() {
  return ComputeIndicator(m_Pollution, 70, &CMapItem::pollution, m_pPrototype ? m_pPrototype->pollution : 0);
}
int CIslandWorld::ComputeEconomy() {
  return ComputeIndicator(m_Economy, 75, &CMapItem::economy, m_pPrototype ? m_pPrototype->economy : 0);
}
int CIslandWorld::ComputeHappiness() {
  return ComputeIndicator(m_Happiness, 80, &CMapItem::happiness, m_pPrototype ? m_pPrototype->happiness : 0);
}
// Clamped to 0 to 10000 so that callers see a bounded value.
int CIslandWorld::GetPollution() { return std::clamp(ComputePollution(), 0, 10000); }
int CIslandWorld::GetEconomy() { return std::clamp(ComputeEconomy(), 0, 10000); }
int CIslandWorld::GetHappiness() { return std::clamp(ComputeHappiness(), 0, 10000); }

int CIslandWorld::GetTowerLevel() const {
  if (m_pTower == nullptr) return 0;
  const CIntArray& steps = m_pTower->fixed_repair_step;
  if (steps.GetSize() == 0) return 0;
  // Full energy gives the last step's index.
  if (m_pTower->m_dEnergy >= 100.0) return steps.GetSize() - 1;
  for (int i = 0; i < steps.GetSize(); ++i)
    if (steps[i] > m_pTower->m_dEnergy) return i;
  return 0;
}

int CIslandWorld::IsTowerComplete() const { return m_pTower != nullptr && m_pTower->m_dEnergy >= 100.0 ? 1 : 0; }

// Two fewer than the placed items, never below 0.
int CIslandWorld::GetBuildingCount() const { return std::max(0, m_Items.GetSize() - 2); }

int CIslandWorld::GetHumanCount() const {
  int n = m_People.GetSize();
  for (const CMapItem* item : m_Items)
    if (item->m_bLive) n += item->GetPeopleCount();
  return n;
}

int CIslandWorld::GetWorkplaceCount() const {
  int n = 0;
  for (const CMapItem* item : m_Items)
    if (item->m_bLive) n += item->GetCapacity();
  return n;
}

int CIslandWorld::GetActiveWorkplaceCount() const {
  int n = 0;
  for (const CMapItem* item : m_Items)
    if (item->m_bLive && item->m_dEnergy > 50.0) n += item->GetCapacity();
  return n;
}

ZRESULT CIslandWorld::OnItemBuilt(CMapItem* item) {
  if (item == nullptr) return ZE_FAIL;
  // Housing grows the maximum population as soon as the item is built.
  max_population = AddSaturated(max_population, item->GetHousing());
  // The build parameters are a count per nearby item, a reach in cells and a count per item
  // anywhere.
  int nearCount = item->on_build_param[0], reach = item->on_build_param[1], farCount = item->on_build_param[2];
  int moved = 0, added = item->add_on_build_humans;
  auto give = [&](CMapItem* other, int count, int& free) {
    if (other == item || other->GetPeopleCount() >= other->GetCapacity()) return;
    int n = std::min(std::abs(count), free);
    // AddPeople's result is taken as the people it did not accept. With 5 free places and a count
    // of 3, the first item takes 3, leaving 2 for the next.
    int took = n - other->AddPeople(n);
    moved += took;
    added += took;
    free -= took;
  };
  if (nearCount != 0 && reach >= 1) {
    int free = GetWorkplaceCount() - GetHumanCount();
    ZItemRect zone = item->m_Rect;
    zone.left -= reach * m_nCellW;
    zone.right += reach * m_nCellW;
    zone.top -= reach * m_nCellH;
    zone.bottom += reach * m_nCellH;
    for (int i = 0; i < m_Items.GetSize() && free >= 1; ++i) {
      const ZItemRect& o = m_Items[i]->m_Rect;
      // Items whose rects touch or overlap the item's rect grown by the reach on every side.
      if (o.left <= zone.right && zone.left <= o.right && o.top <= zone.bottom && zone.top <= o.bottom)
        give(m_Items[i], nearCount, free);
    }
  }
  if (farCount != 0) {
    int free = GetWorkplaceCount() - GetHumanCount();
    for (int i = 0; i < m_Items.GetSize() && free > 0; ++i) give(m_Items[i], farCount, free);
  }
  // Everyone added is recorded on the item, so OnItemRemoved can take the same number away.
  item->add_on_build_humans = added;
  max_population = AddSaturated(max_population, moved);
  return 0;
}

ZRESULT CIslandWorld::OnItemRemoved(CMapItem* item) {
  if (item == nullptr) return ZE_FAIL;
  // Marked dead first, so its capacity and people drop out of the counts below.
  item->m_bLive = 0;
  max_population = AddSaturated(max_population, -int64_t{item->GetHousing()} - item->add_on_build_humans);
  int rest = RemoveHumans(item->add_on_build_humans, item, true, true);
  if (rest > 0) {
    m_nPendingDepartures += rest;
    // The pending departures are capped at a positive maximum population.
    if (max_population > 0 && max_population < m_nPendingDepartures) m_nPendingDepartures = max_population;
  }
  if (max_population < 0) max_population = 0;
  int d = GetWorkplaceCount() - GetHumanCount();
  if (d < 0) m_nPendingDepartures = std::max(m_nPendingDepartures, -d);
  return 0;
}

int CIslandWorld::RemoveHumans(int n, const CMapItem* excluded, bool fromBuildings, bool fromWalking) {
  if (n < 1) return 0;
  if (fromBuildings)
    for (int i = 0; i < m_Items.GetSize() && n > 0; ++i)
      if (m_Items[i] != excluded) n = m_Items[i]->RemovePeople(n);
  if (fromWalking)
    for (int i = 0; i < m_People.GetSize() && n > 0; ++i)
      if (m_People[i]->AskToLeave() == 1) --n;
  // The number that could not be removed, never negative.
  return std::max(0, n);
}

int CIslandWorld::ComputeDailyWorkQuota() {
  if (m_pPrototype == nullptr) return 1;
  int h = std::max(1, GetHappiness());
  // Example: jobs 2 to 6 and happiness 50 give 2 + 50*4*0.01 = 4 per person, so 10 people get a
  // quota of 40; happiness is taken as at least 1.
  double perPerson = m_JobsPerDay[0] + h * std::abs(m_JobsPerDay[1] - m_JobsPerDay[0]) * 0.01;
  perPerson = std::max(1.0, perPerson);
  return static_cast<int>(GetHumanCount() * perPerson);
}

int CIslandWorld::GetWorkLoad() const {
  int people = GetHumanCount();
  if (people == 0 || g_nScreenSaverMode == 1) return 0;
  // Integer quota per person; 0 with no people, which also avoids dividing by zero, or in
  // screen-saver mode 1.
  return m_nDailyQuota / people;
}

ZRESULT CIslandWorld::RepairAll() {
  for (int i = 0; i < m_Items.GetSize(); ++i) {
    CMapItem* item = m_Items[i];
    // Only working items below full energy that are not at interaction level 1 start a repair to
    // 100.
    if (item->interaction_level != 1 && item->CurItemState == kStateWorking && item->m_dEnergy < 100.0)
      item->StartRepair(100.0);
  }
  return 0;
}

ZRESULT CIslandWorld::ComputeRepairAllCost() {
  // Every good's total is reset first, so repeated calls do not add up.
  for (int i = 0; i < m_Resources.GetCount(); ++i) m_Resources.GetAt(i)->repair_all_amount = 0;
  for (const CMapItem* item : m_Items) {
    const CItemResourceList* list = item->GetResourceList();
    if (item->interaction_level == 1 || item->CurItemState != kStateWorking || list == nullptr) continue;
    // The missing share of energy, scaled by the item's cost factor.
    const double factor = (100.0 - item->m_dEnergy) * 0.01 * item->m_dEnergyCostFactor;
    for (const ZItemResource* entry : *list)
      if (CResource* good = m_Resources.FindById(entry->id))
        good->repair_all_amount += static_cast<int>(static_cast<uint32_t>(entry->build * factor));
  }
  return 0;
}

double CIslandWorld::GetIncomeBonusAt(int column, int row) const {
  double bonus = 0.0;
  for (const CMapItem* item : m_Items) {
    int radius = item->income_reaction_radius;
    // Only items with a positive radius and energy above 50 give a bonus.
    if (radius <= 0 || item->m_dEnergy <= 50.0) continue;
    // An item whose middle cell is the asked cell adds nothing.
    if (item->map_xy.column == column && item->map_xy.row == row) continue;
    int dc = item->map_xy.column - column, dr = item->map_xy.row - row;
    // Strictly inside the radius: with radius 3, an offset of (2,2) gives 8 < 9 and counts, while
    // (3,0) gives 9 and does not.
    if (dc * dc + dr * dr < radius * radius) bonus += item->income_action_rate;
  }
  return bonus;
}
