/*
 * Implements the bubble field. Create loads the store and layout sections (unless UseStore
 * supplied the store), then BuildGrid sizes the hexagonal grid from prototype 1's sprite, and
 * Reset fills row 0 with ceiling bubbles. During play, StepShot runs FlyShot, which sub-steps fast
 * shots through SnapShot until they touch an occupied cell; it then places the bubble and scores
 * Match and DropUnconnected through the gun. PushDown and AddRow both go through ShiftRowsDown and
 * recompute m_nLowestBubY, which IsLost compares with the rope. Killed bubbles are copied to the
 * dying list and loose ones to the falling list; Draw advances both, and Tick runs the particles.
 * m_work is scratch space shared by Match, DropUnconnected and KillListed.
 */
#include "minigames/bubble/bubble_field.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "minigames/bubble/sounds.h"
#include "platform/system/random.h"

namespace {

// Bomb blast offsets (column, row) by the offset flag of the bomb's row.
const int kBlast[2][14][2] = {
    {{0, 2}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-2, -1}, {-1, -1}, {0, -1},
     {1, -1}, {0, -2}},
    {{0, 2}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {-1, -1}, {0, -1}, {1, -1},
     {2, -1}, {0, -2}}};

// Reads the sprite from the key name+"Spt" and the mask from name+"Mask" (id 0 when absent). Both
// must load; if the sprite fails, the mask is not tried because && short-circuits.
bool LoadScenery(CSprite& sprite, CSprite& mask, const CInoSection& s, const char* name) {
  const std::string n(name);
  return LoadBubbleImage(sprite, s.GetUInt((n + "Spt").c_str(), 0)) &&
         LoadBubbleImage(mask, s.GetUInt((n + "Mask").c_str(), 0));
}

// The rectangle placed at (x, y) with the size of the sprite's current frame (-1), so scenery
// keeps its image size.
plat::Rect SizedAt(const CSprite& s, int x, int y) {
  int w = 0, h = 0;
  s.GetFrameSize(&w, &h, -1);
  return plat::Rect::XYWH(x, y, w, h);
}

}  // namespace

int BubbleRandMod(int n) {
  const int r = plat::Rand();
  return n > 1 ? r % n : 0;
}

// Slot 0 of the store starts as an empty default bubble, so real prototypes begin at index 1 and
// index 0 can stand for "no bubble".
CBubbleField::CBubbleField() : m_store(1) {}

void CBubbleField::Play(uint32_t id) const { PlayBubbleSound(id); }

void CBubbleField::SetScores(int deadClassic, int fallingClassic, int deadPuzzle, int fallingPuzzle) {
  m_scoreDeadClassic = deadClassic;
  m_scoreFallingClassic = fallingClassic;
  m_scoreDeadPuzzle = deadPuzzle;
  m_scoreFallingPuzzle = fallingPuzzle;
}

// The ordinary colours end at the first special slot that exists. With store size 10, P=6, B=8 and
// M=9, end is 6 and the result is 5, meaning colours 1..5. Without any specials, end is the store
// size, so the result is size - 1. The floor of 1 keeps random draws over colours valid for a
// one-slot store.
int CBubbleField::ColourCount() const {
  int end = static_cast<int>(m_store.size());
  for (int special : {m_nP, m_nB, m_nM})
    if (special > 0) end = std::min(end, special);
  return std::max(1, end - 1);
}

// Only the first prototype of each special type sets its index, and the index counts the empty
// slot 0. Given prototypes {red, blue, pointer, bomb}, this yields P=3, B=4 and M=-1.
void CBubbleField::UseStore(const std::vector<CBubble>& prototypes) {
  m_store.assign(1, CBubble());
  m_nP = m_nB = m_nM = -1;
  for (const CBubble& b : prototypes) {
    const int i = static_cast<int>(m_store.size());
    m_store.push_back(b);
    if (b.GetType() == CBubble::kMulticolour && m_nM < 0) m_nM = i;
    if (b.GetType() == CBubble::kBomb && m_nB < 0) m_nB = i;
    if (b.GetType() == CBubble::kPointer && m_nP < 0) m_nP = i;
  }
  m_bStoreGiven = true;
}

// Reads the keys "1".."bubCount" (at most 4096) as prototype names. A missing key stops the loop
// with Z_E_INVALIDARG, but the prototypes read so far are still installed. Create ignores this
// result; BuildGrid later rejects a store with no prototype 1.
ZRESULT CBubbleField::LoadStore(const char* storeName) {
  const CInoSection* s = GuiStore().FindSection(storeName && *storeName ? storeName : "OrbelloStdStore");
  if (s == nullptr) return ZE_FAIL;
  const int count = s->GetInt("bubCount", 0);
  if (count < 1) return Z_E_INVALIDARG;
  std::vector<CBubble> prototypes;
  ZRESULT result = Z_OK;
  for (int i = 1; i <= count && i <= 4096; ++i) {
    const char* name = s->FindValue(IntToText(i).c_str());
    if (name == nullptr) {
      result = Z_E_INVALIDARG;
      break;
    }
    CBubble b;
    b.LoadPrototype(name);  // a prototype that fails stays as far as it got
    prototypes.push_back(b);
  }
  UseStore(prototypes);
  // UseStore marks the store as given. Clearing the flag again keeps Create loading the layout and
  // scenery for a store read from a section.
  m_bStoreGiven = false;
  // A value of -1 (the key absent) leaves the spacing to BuildGrid, which then derives it from
  // half the cell size.
  m_nRowsYoffset = s->GetInt("rowsYoffset", -1);
  m_nRowsXoffset = s->GetInt("rowsXoffset", -1);
  // The key names are read exactly as written, including the spelling of the falling-bubble keys.
  SetScores(s->GetInt("ScorePerDeadBubbleClassic", 0), s->GetInt("ScorePefFallingBubbleClassic", 0),
            s->GetInt("ScorePerDeadBubblePuzzle", 0), s->GetInt("ScorePefFallingBubblePuzzle", 0));
  return result;
}

ZRESULT CBubbleField::LoadLayout(const char* sectionName) {
  const CInoSection* s = GuiStore().FindSection(sectionName && *sectionName ? sectionName : "main_wnd");
  if (s == nullptr) return ZE_FAIL;
  // All six scenery pairs must load, or the whole layout fails. After the first failure, the later
  // pairs are left unloaded.
  if (!LoadScenery(m_leftTree.sprite, m_leftTree.mask, *s, "leftTree") ||
      !LoadScenery(m_rightTree.sprite, m_rightTree.mask, *s, "rightTree") ||
      !LoadScenery(m_branches.sprite, m_branches.mask, *s, "branches") ||
      !LoadScenery(m_rope.sprite, m_rope.mask, *s, "rope") ||
      !LoadScenery(m_leftBranches.sprite, m_leftBranches.mask, *s, "leftBranches") ||
      !LoadScenery(m_rightBranches.sprite, m_rightBranches.mask, *s, "rightBranches"))
    return ZE_FAIL;
  m_backgroundId = static_cast<uint32_t>(s->GetInt("background", 0));
  const char* keys[7] = {"leftTreeBubOffset",  "leftBranchesXOffset",  "leftBranchesYOffset", "rightTreeBubOffset",
                         "rightBranchesXOffset", "rightBranchesYOffset", "ropeY"};
  // The index order matters: PlaceScenery reads 0 as the left tree offset, 1 and 2 as the left
  // branches offsets, 3 as the right tree offset, 4 and 5 as the right branches offsets, and 6 as
  // the rope's y.
  for (int i = 0; i < 7; ++i) m_layoutInts[i] = s->GetInt(keys[i], 0);
  m_effects.flashFrequency = s->GetInt("bubFlashFrequency", 0);
  m_effects.flashQuantity = s->GetInt("bubFlashQuantity", 0);
  m_effects.starsFrequency = s->GetInt("bubStarsFrequency", 0);
  m_effects.starsQuantity = s->GetInt("bubStarsQuantity", 0);
  m_effects.particlesQuantity = s->GetInt("ParticlesQuantity", 0);
  m_effects.initialDX = s->GetDouble("ParticlesInitialDX", 0);
  m_effects.initialDY = s->GetDouble("ParticlesInitialDY", 0);
  m_effects.randomDX = s->GetInt("ParticlesRandomDX", 0);
  m_effects.randomDY = s->GetInt("ParticlesRandomDY", 0);
  m_effects.baseDX = s->GetDouble("ParticlesBaseDX", 0);
  m_effects.baseDY = s->GetDouble("ParticlesBaseDY", 0);
  m_effects.fallingAccel = s->GetDouble("bubFallingAccel", 0);
  return Z_OK;
}

ZRESULT CBubbleField::Create(int left, int top, int right, int bottom, int rows, int cols, const char* storeName) {
  if (rows < 1 || cols < 3) return Z_E_INVALIDARG;
  // A given store skips both the section store and the layout. It also skips scenery, background
  // and particle template after the grid is built, so such a field has no rope rectangle beyond
  // its default.
  if (!m_bStoreGiven) {
    LoadStore(storeName);
    if (LoadLayout("main_wnd") != Z_OK) return ZE_FAIL;
  }
  const ZRESULT built = BuildGrid(left, top, right, bottom, rows, cols);
  if (built != Z_OK) return built;
  if (m_bStoreGiven) return Z_OK;
  PlaceScenery(left, top, right);
  ComposeBackground();
  return m_particleTemplate.Load();
}

// The cell size comes from the first frame size of prototype 1's on-field sprite, so every
// prototype is laid out on that cell.
ZRESULT CBubbleField::BuildGrid(int left, int top, int right, int bottom, int rows, int cols) {
  if (m_store.size() < 2 || m_store[1].Sprite(CBubble::kOnField).GetFrameCount() == 0) return ZE_FAIL;
  m_store[1].Sprite(CBubble::kOnField).GetFrameSize(&m_nCellW, &m_nCellH, -1);
  if (m_nCellW <= 0 || m_nCellH <= 0) return ZE_FAIL;
  // Defaults give half-cell spacing: for a 32x32 cell, rows shift by 16 and lie 16 apart. The
  // vertical spacing is forced to at least 1 because PointToCell divides by it.
  if (m_nRowsXoffset < 0) m_nRowsXoffset = m_nCellW / 2;
  if (m_nRowsYoffset <= 0) m_nRowsYoffset = std::max(1, m_nCellH / 2);
  const int rowWidth = m_nRowsXoffset + m_nCellW * cols;
  if (rowWidth >= right - left && m_nCellH * rows >= bottom - top) return ZE_FAIL;
  int foliageH = 0, w = 0;
  m_branches.sprite.GetFrameSize(&w, &foliageH, -1);
  // The grid is centred horizontally. Example: left 0, right 480, cell 32, 8 cols, x offset 16:
  // rowWidth = 272 and fieldLeft = 104. fieldTop is one row spacing above top + foliage height, so
  // row 1 (the first playing row) starts just under the foliage.
  const int fieldLeft = left + (right - left - rowWidth) / 2;
  const int fieldTop = top + foliageH - m_nRowsYoffset;
  m_oFieldRect = plat::Rect{fieldLeft, fieldTop, fieldLeft + rowWidth, bottom};
  // One extra row is added for the ceiling at row 0. The offsets must exist before Reset, because
  // Reset computes each cell's rect through CellRect.
  const ZRESULT r = SetRows(rows + 1);
  if (r != Z_OK) return r;
  InitRowOffsets();
  SetCols(cols);
  Reset();
  m_work_bubble = m_store[1];
  return Z_OK;
}

// The left tree's right edge sits at the field's left edge plus offset 0. The right tree starts at
// the field's right edge plus offset 3. Each set of branches is placed relative to its tree's top
// and inner edge.
void CBubbleField::PlaceScenery(int left, int top, int right) {
  const int L = m_oFieldRect.left, R = m_oFieldRect.right;
  int w = 0, h = 0;
  m_leftTree.sprite.GetFrameSize(&w, &h, -1);
  m_leftTree.rect = plat::Rect::XYWH(L + m_layoutInts[0] - w, top, w, h);
  m_leftBranches.rect = SizedAt(m_leftBranches.sprite, m_leftTree.rect.right + m_layoutInts[1],
                                m_leftTree.rect.top + m_layoutInts[2]);
  m_rightTree.rect = SizedAt(m_rightTree.sprite, R + m_layoutInts[3], top);
  m_rightBranches.rect = SizedAt(m_rightBranches.sprite, m_rightTree.rect.left + m_layoutInts[4],
                                 m_rightTree.rect.top + m_layoutInts[5]);
  m_rope.sprite.GetFrameSize(&w, &h, -1);
  // The rope spans the field's width at y = ropeY. IsLost compares the lowest bubble edge with its
  // top.
  m_rope.rect = plat::Rect{L, m_layoutInts[6], R, m_layoutInts[6] + h};
  m_branches.sprite.GetFrameSize(&w, &h, -1);
  // The foliage strip spans the whole given width, and its bottom lines up with the bottom of
  // ceiling row 0.
  const int foliageTop = m_oFieldRect.top + m_nCellH - h;
  m_branches.rect = plat::Rect{left, foliageTop, right, foliageTop + h};
}

void CBubbleField::ComposeBackground() {
  void* block = nullptr;
  uint32_t size = 0;
  // Reset first, so a missing or undecodable resource leaves no background at all instead of a
  // stale one.
  m_background.reset();
  if (m_backgroundId == 0 || !g_ResPackList.ReadItem(m_backgroundId, &block, &size)) return;
  auto image = std::make_unique<CImageSurface>();
  if (image->LoadFromMemory(0, block, size) != Z_OK) return;
  m_background = std::move(image);
  // The scenery is drawn through its masks into the background in this order, so the foliage strip
  // lands over everything else. Pieces without a mask frame or sprite frames are skipped. PushDown
  // calls this again after moving the foliage.
  for (Scenery* s : {&m_rope, &m_leftTree, &m_leftBranches, &m_rightTree, &m_rightBranches, &m_branches}) {
    const CImageSurface* mask = s->mask.GetFrameSurface(-1);
    if (mask != nullptr && s->sprite.GetFrameCount() > 0)
      s->sprite.DrawAlpha(*m_background, -1, s->rect.left, s->rect.top, nullptr, *mask, nullptr);
  }
}

ZRESULT CBubbleField::SetRows(int n) {
  if (n < 0) return Z_E_INVALIDARG;
  m_nRows = n;
  // New rows get m_nCols cells and offset flag 0; shrinking drops rows from the bottom. Existing
  // rows keep their width, which SetCols adjusts.
  m_grid.resize(n, std::vector<CBubble>(m_nCols));
  m_rowOffsets.resize(n, 0);
  return Z_OK;
}

ZRESULT CBubbleField::SetCols(int n) {
  if (n < 0) return Z_E_INVALIDARG;
  m_nCols = n;
  for (auto& row : m_grid) row.resize(n);
  return Z_OK;
}

void CBubbleField::InitRowOffsets() {
  // Even rows, including ceiling row 0, get flag 1 and are shifted right by m_nRowsXoffset.
  for (int r = 0; r < m_nRows; ++r) m_rowOffsets[r] = (r % 2 == 0) ? 1 : 0;
}

// A row outside the grid counts as unshifted. Example: cell 32x32, x offset 16, y offset 28, field
// at (104, 20): row 2, col 3 (flag 1) gives x = 104 + 96 + 16 = 216 and y = 20 + 56 = 76.
plat::Rect CBubbleField::CellRect(int row, int col) const {
  const int offset = (row >= 0 && row < m_nRows && m_rowOffsets[row]) ? m_nRowsXoffset : 0;
  const int x = m_oFieldRect.left + m_nCellW * col + offset;
  const int y = m_oFieldRect.top + m_nRowsYoffset * row;
  return plat::Rect{x, y, x + m_nCellW, y + m_nCellH};
}

// The inverse of CellRect. The row is found first and clamped, then that row's shift is removed
// before the column is computed, and the column is clamped too. Points above or left of the field
// therefore map to row or column 0. Unset geometry yields (0, 0).
CBubbleCell CBubbleField::PointToCell(int x, int y) const {
  if (m_nRows < 1 || m_nCols < 1 || m_nRowsYoffset <= 0 || m_nCellW <= 0) return CBubbleCell{0, 0};
  const int row = std::clamp((y - m_oFieldRect.top) / m_nRowsYoffset, 0, m_nRows - 1);
  const int col = std::clamp((x - m_oFieldRect.left - (m_rowOffsets[row] ? m_nRowsXoffset : 0)) / m_nCellW, 0,
                             m_nCols - 1);
  return CBubbleCell{col, row};
}

// Uses the rect stored in the bubble, not CellRect, and collapses it to a zero-size rect at its
// top-left.
plat::Rect CBubbleField::GetCellPos(int col, int row) const {
  if (!InGrid(col, row)) return plat::Rect{};
  const plat::Rect& r = m_grid[row][col].GetRect();
  return plat::Rect{r.left, r.top, r.left, r.top};
}

// Above and below, the touching cells are col and either col-1 (that row is shifted right) or
// col+1 (it is not). Example: from (3, 2), when row 1 is unshifted, the upper neighbours are (3,
// 1) and (4, 1).
void CBubbleField::Neighbours(int col, int row, CBubbleCell (&out)[6]) const {
  out[0] = {col - 1, row};
  out[1] = {col + 1, row};
  int i = 2;
  for (int r : {row - 1, row + 1}) {
    const bool shifted = r >= 0 && r < m_nRows && m_rowOffsets[r];
    out[i++] = {col, r};
    out[i++] = {shifted ? col - 1 : col + 1, r};
  }
}

// A ceiling cell is prototype 1 with the hit-up-wall flag set and state 5. Match ignores it
// because its state is not 0; SnapShot turns a multicolour that touches it into a random colour.
void CBubbleField::MakeCeiling(int col, int row) {
  CBubble& cell = m_grid[row][col];
  cell = m_store[1];
  cell.SetIndex(1);
  cell.SetRect(CellRect(row, col));
  cell.m_bBubHitUpWall = true;
  cell.SetState(5);
}

// Row 0 becomes ceiling and the others become empty cells with their rects set. m_nLowestBubY
// starts at the bottom edge of row 1.
void CBubbleField::Reset() {
  for (int r = 0; r < m_nRows; ++r) {
    for (int c = 0; c < m_nCols; ++c) {
      if (r == 0) {
        MakeCeiling(c, r);
      } else {
        CBubble& cell = m_grid[r][c];
        cell = CBubble();
        cell.SetRect(CellRect(r, c));
        cell.Kill();
      }
    }
  }
  m_nFirstRowWithBubbles = 1;
  m_nLowestRow = 1;
  m_nTotalBubbleCount = 0;
  m_nLowestBubY = m_nCellH + m_oFieldRect.top + m_nRowsYoffset;
}

void CBubbleField::AddBottomRow() {
  // The appended row takes the opposite flag of the current last row, so the alternating shift
  // continues downward.
  const int flag = m_nRows > 0 ? !m_rowOffsets[m_nRows - 1] : 0;
  SetRows(m_nRows + 1);
  const int r = m_nRows - 1;
  m_rowOffsets[r] = flag;
  for (int c = 0; c < m_nCols; ++c) {
    CBubble& cell = m_grid[r][c];
    cell = CBubble();
    cell.SetRect(CellRect(r, c));
    cell.Kill();
  }
}

// With scan, the lowest occupied row is searched from the bottom up, stopping above the first row;
// if nothing is found, it falls back to the first row. The y value is that row's bottom edge:
// lowest row 5, spacing 28, cell height 32, top 20 gives 192.
void CBubbleField::UpdateLowestRow(bool scan) {
  if (scan) {
    m_nLowestRow = m_nFirstRowWithBubbles;
    for (int r = m_nRows - 1; r > m_nFirstRowWithBubbles; --r) {
      if (std::any_of(m_grid[r].begin(), m_grid[r].end(), [](const CBubble& b) { return b.IsOccupied(); })) {
        m_nLowestRow = r;
        break;
      }
    }
  }
  m_nLowestBubY = m_nLowestRow * m_nRowsYoffset + m_nCellH + m_oFieldRect.top;
}

// Walks down from the first row and stops at the first row with no occupied cell, so the lowest
// row is the end of the unbroken run of non-empty rows. The first row is counted even if it is
// empty.
void CBubbleField::RecountLowestRow() {
  m_nLowestRow = m_nFirstRowWithBubbles;
  for (int r = m_nFirstRowWithBubbles; r < m_nRows; ++r) {
    if (!std::any_of(m_grid[r].begin(), m_grid[r].end(), [](const CBubble& b) { return b.IsOccupied(); }))
      break;
    m_nLowestRow = r;
  }
  UpdateLowestRow(false);
}

CBubbleCell CBubbleField::SnapShot(CBubble& moving, bool probe) {
  const plat::Rect mr = moving.GetRect();
  // A bubble whose top is at or below the lowest bubble edge cannot touch anything yet.
  if (mr.top >= m_nLowestBubY || m_nRows < 1) return CBubbleCell{};
  const CBubbleCell base = PointToCell(mr.left, mr.top);
  const int c = base.col, r = base.row;
  // Candidates are the cell under the bubble's top-left corner, the cell to its right, and the two
  // cells below them.
  const CBubbleCell cand[4] = {{c, r}, {c + 1, r}, {c, r + 1}, {c + 1, r + 1}};
  // A bubble in the last row next to the shot gets the row below it first,
  // also when the contact is found on that bubble itself: the row below
  // holds the cells the shot may snap to.
  if (!probe && r == m_nRows - 1 &&
      ((InGrid(c, r) && m_grid[r][c].IsOccupied()) || (InGrid(c + 1, r) && m_grid[r][c + 1].IsOccupied())))
    AddBottomRow();
  // Contact needs one occupied candidate that collides; the first hit in candidate order ends the
  // search.
  bool contact = false;
  for (int i = 0; i < 4 && !contact; ++i) {
    const CBubbleCell& k = cand[i];
    if (InGrid(k.col, k.row) && m_grid[k.row][k.col].IsOccupied())
      contact = m_grid[k.row][k.col].CollidesWith(moving, true);
  }
  if (!contact) return CBubbleCell{};
  // For a multicolour shot, each occupied candidate in turn replaces the moving bubble with a copy
  // of itself, keeping position and velocity, so the last occupied candidate decides the colour. A
  // ceiling cell instead gives prototype 1 + BubbleRandMod(P - 2).
  const bool multicolour = moving.GetType() == CBubble::kMulticolour;
  CBubbleCell best, nearest;
  double bestDist = 10000, nearestDist = 0;
  for (const CBubbleCell& k : cand) {
    if (!InGrid(k.col, k.row)) continue;
    const CBubble& cell = m_grid[k.row][k.col];
    if (cell.IsOccupied()) {
      if (multicolour) {
        const double dx = moving.GetDX(), dy = moving.GetDY();
        int from = cell.GetIndex();
        if (cell.m_bBubHitUpWall) from = 1 + BubbleRandMod(m_nP - 2);
        if (from < 0 || from >= static_cast<int>(m_store.size())) from = 1;
        CBubble copy = cell.m_bBubHitUpWall ? m_store[from] : cell;
        if (cell.m_bBubHitUpWall) copy.SetIndex(from);
        copy.m_bBubHitUpWall = false;
        copy.SetState(0);
        copy.SetRect(mr);
        copy.SetVelocity(dx, dy);
        moving = copy;
      }
      continue;
    }
    const plat::Rect cr = CellRect(k.row, k.col);
    const double ddx = cr.left - mr.left, ddy = cr.top - mr.top;
    const double d = ddx * ddx + ddy * ddy;
    // Squared distances between top-left corners. Only candidates within 10000 (100 pixels) count
    // as reachable; ties go to the later candidate. For example, an offset of (20, 30) gives 1300,
    // which is within reach.
    if (d <= bestDist) {
      bestDist = d;
      best = k;
    }
    if (!nearest.IsValid() || d <= nearestDist) {
      nearestDist = d;
      nearest = k;
    }
  }
  // No free cell within reach: the nearest free candidate at any distance
  // (never an occupied cell).
  if (!best.IsValid()) best = nearest;
  // Only the row is raised here. StepShot recomputes the y edge through UpdateLowestRow after
  // placing.
  if (best.IsValid() && !probe) m_nLowestRow = std::max(m_nLowestRow, best.row);
  return best;
}

CBubbleCell CBubbleField::FlyShot(CBubble* shot, bool probe) {
  if (shot == nullptr || m_nRows < 1) return CBubbleCell{};
  // A copy is moved one full tick first, only to test how far the shot would travel.
  m_work_bubble = *shot;
  const double x0 = shot->GetX(), y0 = shot->GetY();
  m_work_bubble.Move(m_oFieldRect);
  // Step is three quarters of the bubble's half width: 12 for a 32-pixel bubble. Slower shots
  // cannot skip past a cell in one tick, so they are moved once and snapped at the end of the
  // tick.
  const double step = 0.75 * (m_work_bubble.GetRect().Width() / 2);
  const double dx = m_work_bubble.GetDX(), dy = m_work_bubble.GetDY();
  CBubbleCell cell;
  bool done = false;
  if ((static_cast<int>(std::fabs(dx)) <= step && static_cast<int>(std::fabs(dy)) <= step) ||
      static_cast<int>(m_work_bubble.GetY()) > m_nLowestBubY || step <= 0) {
    shot->Move(m_oFieldRect);
    cell = SnapShot(*shot, probe);
    done = true;
  }
  if (!done) {
    // Faster shots are re-run from the starting point in sub-steps of half a step along the same
    // direction. For example, step 12 gives sub 6, so speed 30 gives 5 sub-steps, each tested by
    // SnapShot. The shot takes the copy's state at the first contact. Leaving the field or finding
    // no contact falls back to one full move and a single snap.
    const double speed = std::sqrt(dx * dx + dy * dy);
    const double sub = 0.5 * step;
    const int n = static_cast<int>(speed / sub);
    m_work_bubble.SetPosition(x0, y0);
    m_work_bubble.SetVelocity(dx * sub / speed, dy * sub / speed);
    m_work_bubble.Move(m_oFieldRect);
    for (int i = 0; i < n; ++i) {
      const int wx = static_cast<int>(m_work_bubble.GetX()), wy = static_cast<int>(m_work_bubble.GetY());
      if (wx < m_oFieldRect.left || wx >= m_oFieldRect.right || wy < m_oFieldRect.top || wy >= m_oFieldRect.bottom)
        break;
      cell = SnapShot(m_work_bubble, probe);
      if (cell.IsValid()) {
        *shot = m_work_bubble;
        done = true;
        break;
      }
      m_work_bubble.Move(m_oFieldRect);
    }
    if (!done) {
      shot->Move(m_oFieldRect);
      cell = SnapShot(*shot, probe);
    }
  }
  return cell;
}

// Match runs before DropUnconnected, so bubbles it kills are already empty when connectivity is
// checked. Points are counts times the per-mode score: 4 matched at 10 gives 40. Without a gun the
// points are dropped.
int CBubbleField::StepShot(CBubble* shot) {
  const CBubbleCell cell = FlyShot(shot, false);
  if (!cell.IsValid()) return 0;
  Play(kSoundPlace);
  CBubble& placed = m_grid[cell.row][cell.col];
  placed = *shot;
  placed.SetRect(CellRect(cell.row, cell.col));
  ++m_nTotalBubbleCount;
  const int dead = m_bIsPuzzle ? m_scoreDeadPuzzle : m_scoreDeadClassic;
  const int falling = m_bIsPuzzle ? m_scoreFallingPuzzle : m_scoreFallingClassic;
  const int points = Match(cell.col, cell.row) * dead;
  const int dropped = DropUnconnected() * falling;
  if (m_pGun != nullptr) {
    m_pGun->AddScore(points);
    m_pGun->AddScore(dropped);
  }
  UpdateLowestRow(true);
  return 1;
}

// The dying list gets a copy in state 4 taken before Kill, so it keeps the bubble's look for its
// dying animation.
void CBubbleField::KillListed() {
  for (const CBubbleCell& k : m_work) {
    CBubble& cell = m_grid[k.row][k.col];
    cell.SetState(4);
    m_dying.push_back(cell);
    cell.Kill();
  }
  m_nTotalBubbleCount -= static_cast<int>(m_work.size());
}

int CBubbleField::Match(int col, int row) {
  m_work.clear();
  if (!InGrid(col, row)) return 0;
  CBubble& placed = m_grid[row][col];
  int k = placed.GetIndex();
  // Pointer slots run from P up to the next special above it (or the store end). A pointer becomes
  // colour k % P + 1: with P=6, pointer 6 becomes 1 and pointer 7 becomes 2. The copy keeps the
  // placed type, which is what triggers the trace shots below.
  int pointerEnd = static_cast<int>(m_store.size());
  for (int special : {m_nB, m_nM})
    if (special > m_nP) pointerEnd = std::min(pointerEnd, special);
  if (m_nP > 0 && k >= m_nP && k < pointerEnd) {
    const int colour = (k % m_nP) + 1;
    if (colour < static_cast<int>(m_store.size())) {
      CBubble copy = m_store[colour];
      copy.SetRect(placed.GetRect());
      copy.SetState(placed.GetState());
      copy.SetType(placed.GetType());
      placed = copy;
      k = colour;
    }
  }
  if (k < 0 || k >= static_cast<int>(m_store.size())) return 0;
  // A bomb takes itself and the occupied, idle (state 0) cells at its 14 blast offsets, chosen by
  // its row's shift flag. Ceiling rows never qualify. The bomb itself is not scored.
  if (k == m_nB) {
    m_work.push_back({col, row});
    const int flag = m_rowOffsets[row] ? 1 : 0;
    for (const auto& o : kBlast[flag]) {
      const int c = col + o[0], r = row + o[1];
      if (Qualifies(c, r) && m_grid[r][c].IsOccupied() && m_grid[r][c].GetState() == 0) m_work.push_back({c, r});
    }
    const int count = static_cast<int>(m_work.size());
    KillListed();
    m_work.clear();
    Play(kSoundBomb);
    return count - 1;
  }
  // Flood fill over same-index neighbours. Marking state 4 when a cell is listed keeps it from
  // being listed twice. Fewer than three cells are restored to state 0 and score nothing.
  m_work.push_back({col, row});
  placed.SetState(4);
  for (size_t i = 0; i < m_work.size(); ++i) {
    CBubbleCell nb[6];
    Neighbours(m_work[i].col, m_work[i].row, nb);
    for (const CBubbleCell& n : nb) {
      if (!Qualifies(n.col, n.row)) continue;
      CBubble& b = m_grid[n.row][n.col];
      if (b.GetState() == 0 && b.IsOccupied() && b.GetIndex() == k) {
        b.SetState(4);
        m_work.push_back(n);
      }
    }
  }
  const int count = static_cast<int>(m_work.size());
  if (count >= 3) {
    if (placed.GetType() == CBubble::kPointer && m_pGun != nullptr) m_pGun->AddTraceShots(m_nShootsToTraceOff);
    KillListed();
    m_work.clear();
    Play(kSoundBurst);
    return count;
  }
  for (const CBubbleCell& w : m_work) m_grid[w.row][w.col].SetState(0);
  m_work.clear();
  return 0;
}

// Marks everything connected to the first playing row through occupied cells in state 0 or 4. If
// that covers every counted bubble, nothing is loose. Example: 20 bubbles with 17 connected means
// 3 fall.
int CBubbleField::DropUnconnected() {
  m_work.clear();
  if (m_nFirstRowWithBubbles >= m_nRows) return 0;
  auto canList = [this](int c, int r) {
    if (!Qualifies(c, r)) return false;
    const CBubble& b = m_grid[r][c];
    return b.IsOccupied() && (b.GetState() == 0 || b.GetState() == 4) && !b.m_bBubCantFall;
  };
  const int first = m_nFirstRowWithBubbles;
  for (int c = 0; c < m_nCols; ++c) {
    if (canList(c, first)) {
      m_grid[first][c].m_bBubCantFall = true;
      m_work.push_back({c, first});
    }
  }
  for (size_t i = 0; i < m_work.size(); ++i) {
    CBubbleCell nb[6];
    Neighbours(m_work[i].col, m_work[i].row, nb);
    for (const CBubbleCell& n : nb) {
      if (canList(n.col, n.row)) {
        m_grid[n.row][n.col].m_bBubCantFall = true;
        m_work.push_back(n);
      }
    }
  }
  if (m_nTotalBubbleCount - static_cast<int>(m_work.size()) > 0) {
    m_work.clear();
    int count = 0;
    // Every occupied row from the first row down is visited, so each mark is cleared again.
    // Unmarked bubbles are copied into the falling list and their cell's index is set to 0.
    for (int r = m_nRows - 1; r >= first; --r) {
      for (int c = 0; c < m_nCols; ++c) {
        CBubble& cell = m_grid[r][c];
        if (!cell.IsOccupied()) continue;
        if (!cell.m_bBubCantFall) {
          ++count;
          CBubble copy = cell;
          copy.StartFalling();
          m_falling.push_back(copy);
          cell.SetIndex(0);
        }
        cell.m_bBubCantFall = false;
      }
    }
    m_nTotalBubbleCount -= count;
    return count;
  }
  for (const CBubbleCell& w : m_work) m_grid[w.row][w.col].m_bBubCantFall = false;
  m_work.clear();
  return 0;
}

// Rows move down by one from the bottom, and each moved cell's rect is recomputed for its new row.
// The first row keeps a duplicate of its old contents for the caller to overwrite. Its flag is set
// opposite to the row below, so the shift keeps alternating.
void CBubbleField::ShiftRowsDown() {
  AddBottomRow();
  for (int r = m_nRows - 1; r > m_nFirstRowWithBubbles; --r) {
    m_grid[r] = m_grid[r - 1];
    m_rowOffsets[r] = m_rowOffsets[r - 1];
    for (int c = 0; c < m_nCols; ++c) m_grid[r][c].SetRect(CellRect(r, c));
  }
  const int f = m_nFirstRowWithBubbles;
  m_rowOffsets[f] = (f + 1 < m_nRows) ? !m_rowOffsets[f + 1] : 0;
}

// The first playing row becomes ceiling and the playing area starts one row lower. The foliage
// moves down by one row spacing, so the background is composed again to show it. The result is
// always 1.
int CBubbleField::PushDown() {
  if (m_nFirstRowWithBubbles >= m_nRows) return 1;
  ShiftRowsDown();
  for (int c = 0; c < m_nCols; ++c) MakeCeiling(c, m_nFirstRowWithBubbles);
  ++m_nFirstRowWithBubbles;
  ++m_nLowestRow;
  UpdateLowestRow(true);
  m_branches.rect.top += m_nRowsYoffset;
  m_branches.rect.bottom += m_nRowsYoffset;
  Play(kSoundPushDown);
  ComposeBackground();
  return 1;
}

int CBubbleField::AddRow() {
  if (m_nFirstRowWithBubbles >= m_nRows) return 1;
  ShiftRowsDown();
  const int f = m_nFirstRowWithBubbles;
  const int colours = ColourCount();
  for (int c = 0; c < m_nCols; ++c) {
    // New bubbles draw from ordinary colours only, capped by P - 1. With 5 colours and P=6, the
    // draw is 1 + BubbleRandMod(5), i.e. 1..5.
    const int k = 1 + BubbleRandMod(std::min(colours, m_nP > 1 ? m_nP - 1 : colours));
    CBubble& cell = m_grid[f][c];
    cell = m_store[k];
    cell.SetIndex(k);
    cell.SetRect(CellRect(f, c));
  }
  ++m_nLowestRow;
  UpdateLowestRow(true);
  m_nTotalBubbleCount += m_nCols;
  Play(kSoundNewRow);
  return 1;
}

void CBubbleField::RandomEffect(int frequency, int quantity, int current, bool flash) {
  // The effect runs only when the 0..99 draw exceeds the frequency, so the default 100 never
  // fires. Then there are quantity - current + 1 attempts, where current is the count Draw last
  // saw. Attempts that land on an empty or out-of-grid cell are simply lost.
  if (BubbleRandMod(100) <= frequency) return;
  const int n = quantity - current;
  if (n < 0) return;
  for (int i = 0; i <= n; ++i) {
    const int col = BubbleRandMod(m_nCols - 1);
    if (flash) plat::Rand();  // the flash pattern skips a draw
    const int row = BubbleRandMod(m_nRows - 1);
    if (!InGrid(col, row) || !m_grid[row][col].IsOccupied()) continue;
    if (flash) {
      m_grid[row][col].ShowFlash();
      Play(kSoundFlash);
    } else {
      m_grid[row][col].ShowStars();
      Play(kSoundStars);
    }
  }
}

void CBubbleField::Tick() {
  RandomEffect(m_effects.flashFrequency, m_effects.flashQuantity, m_nFlashing, true);
  RandomEffect(m_effects.starsFrequency, m_effects.starsQuantity, m_nStarring, false);
  // The index advances only when a particle is kept, because erase shifts the next one into slot
  // i. The water sound is checked before the tick that moves the particle on.
  for (size_t i = 0; i < m_particles.size();) {
    CParticleEffect& p = m_particles[i];
    if (p.HasReachedWater()) Play(kSoundWater);
    p.Tick();
    if (p.GetPhase() == CParticleEffect::kFinished)
      m_particles.erase(m_particles.begin() + static_cast<long>(i));
    else
      ++i;
  }
}

void CBubbleField::SpawnParticles(int x, int y) {
  const plat::Rect& pr = m_particleTemplate.Current();
  // Particles start at the centre of a cell-sized box at (x, y), offset by half the template's
  // current frame size.
  const int px = x + m_nCellW / 2 - pr.Width() / 2;
  const int py = y + m_nCellH / 2 - pr.Height() / 2;
  const int f = m_particleTemplate.GetFrameCount();
  const int r = BubbleRandMod(100);
  auto draw = [&](double& dx, double& dy, int& frame) {
    dx = BubbleRandMod(m_effects.randomDX) + m_effects.initialDX + m_effects.baseDX;
    dy = BubbleRandMod(m_effects.randomDY) + m_effects.initialDY + m_effects.baseDY;
    frame = BubbleRandMod(f - 1);
  };
  for (int i = 0; i < m_effects.particlesQuantity; ++i) {
    double dx = 0, dy = 0;
    int frame = 0;
    draw(dx, dy, frame);
    AddParticle(px, py, dx, dy, frame);
    // When the single per-burst draw exceeds 40, each particle gets a mirrored partner with its
    // own fresh draws and negated dx.
    if (r > 40) {
      draw(dx, dy, frame);
      AddParticle(px, py, -dx, dy, frame);
    }
  }
}

// The shared template is configured and then copied into the list, so settings from one call carry
// over to the next.
void CBubbleField::AddParticle(int x, int y, double dx, double dy, int frame) {
  m_particleTemplate.SetPhase(CParticleEffect::kParticle);
  m_particleTemplate.SetWaterLine(m_waterRect.top);
  m_particleTemplate.SetLimits(m_waterRect.left, m_waterRect.right);
  m_particleTemplate.SetPosition(x, y);
  m_particleTemplate.SetVelocity(dx, dy);
  m_particleTemplate.SetFrame(frame);
  m_particles.push_back(m_particleTemplate);
}

void CBubbleField::DrawParticles(plat::Surface* target) {
  for (CParticleEffect& p : m_particles) p.Draw(target);
}

void CBubbleField::Draw(plat::Surface* target) {
  if (target == nullptr) return;
  if (m_background) plat::Blit(*target, 0, 0, *m_background);
  // The counts feed the next Tick's RandomEffect. Ceiling rows above the first row are not drawn.
  m_nFlashing = m_nStarring = 0;
  for (int r = m_nFirstRowWithBubbles; r < m_nRows; ++r) {
    for (CBubble& b : m_grid[r]) {
      if (!b.IsOccupied()) continue;
      if (b.IsFlashing()) ++m_nFlashing;
      if (b.IsStarring()) ++m_nStarring;
      b.Draw(target);
    }
  }
  for (size_t i = 0; i < m_dying.size();) {
    // A dying bubble in state 5 has finished and is replaced by a particle burst at its top-left.
    if (m_dying[i].GetState() == 5) {
      const plat::Rect r = m_dying[i].GetRect();
      m_dying.erase(m_dying.begin() + static_cast<long>(i));
      SpawnParticles(r.left, r.top);
    } else {
      m_dying[i++].Draw(target);
    }
  }
  // Falling motion happens here, not in Tick: each drawn frame moves the bubble and adds
  // fallingAccel to dy. Once its y passes the rope top minus half its height, a killed copy moves
  // to the dying list.
  for (size_t i = 0; i < m_falling.size();) {
    CBubble& b = m_falling[i];
    b.Move(m_oFieldRect);
    b.SetVelocity(b.GetDX(), b.GetDY() + m_effects.fallingAccel);
    if (b.GetY() > m_rope.rect.top - b.GetRect().Height() / 2) {
      Play(kSoundRope);
      CBubble dead = b;
      dead.Kill();
      m_dying.push_back(dead);
      m_falling.erase(m_falling.begin() + static_cast<long>(i));
    } else {
      b.Draw(target);
      ++i;
    }
  }
}
