// The bubble game's playing field: a hexagonal grid of bubbles hanging from
// a hidden ceiling, the bubble store (prototypes and scores), the scenery
// around the field, the falling, dying and particle lists; the flight of a
// shot and its snapping into a cell, matching, falling bubbles, new rows,
// the per-tick effects, the saved sections and puzzle levels.
//
// Grid: rows of `m_nCols` cells; a row with its offset flag set is shifted
// right by rowsXoffset. Rows above `m_nFirstRowWithBubbles` are ceiling.
// Prototype order in the store: colours 1..P-1 (1 also fills the ceiling),
// pointers from P (pointer P+k has colour k+1), then the bomb B, then the
// multicolour M.
//
// Everything runs under the application lock (game tick and frame drawing).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/gfx/image_surface.h"
#include "minigames/bubble/bubble.h"
#include "minigames/bubble/particle_effect.h"

class CInoFile;

// The game's random draws: the process-wide seeded generator
// (platform/system/random.h, seeded by the program at start) mod n; n below
// 2 draws 0, still taking a number from the sequence.
int BubbleRandMod(int n);

// What the field asks of the gun it reports to.
class CBubbleFieldGun {
 public:
  virtual ~CBubbleFieldGun() = default;
  virtual void AddScore(int points) = 0;
  virtual void AddTraceShots(int shots) = 0;
};

// A cell of the grid.
struct CBubbleCell {
  int col = -1, row = -1;
  bool IsValid() const { return col >= 0 && row >= 0; }
  bool operator==(const CBubbleCell& o) const { return col == o.col && row == o.row; }
};

class CBubbleField {
 public:
  // Sounds the field plays.
  enum : uint32_t {
    kSoundBurst = 30500, kSoundWater = 30501, kSoundRope = 30502, kSoundStars = 30503, kSoundPlace = 30504,
    kSoundFlash = 30505, kSoundPushDown = 30507, kSoundNewRow = 30508, kSoundBomb = 30512
  };
  // Sizes a loaded field may have.
  static constexpr int kMaxRows = 512, kMaxCols = 64;

  CBubbleField();

  // Store, layout and grid: rows + 1 grid rows of cols cells centred in the
  // rectangle. Z_E_INVALIDARG for rows < 1 or cols < 3; ZE_FAIL for a
  // missing layout, an unusable store or a field that does not fit.
  ZRESULT Create(int left, int top, int right, int bottom, int rows, int cols, const char* storeName);
  // The store section (empty or null: "OrbelloStdStore").
  ZRESULT LoadStore(const char* storeName);
  // The layout keys (empty or null: "main_wnd").
  ZRESULT LoadLayout(const char* sectionName);
  // A store given by the caller (slot 0 is made empty): Create then reads
  // neither the store nor the layout, and the field has no scenery.
  void UseStore(const std::vector<CBubble>& prototypes);
  // Row spacing (normally the store's "rowsXoffset" and "rowsYoffset"; below
  // 0: half the cell).
  void SetRowSpacing(int x, int y) { m_nRowsXoffset = x; m_nRowsYoffset = y; }
  void ComposeBackground();
  void Reset();
  ZRESULT SetRows(int n);
  ZRESULT SetCols(int n);
  void InitRowOffsets();

  // Geometry.
  plat::Rect CellRect(int row, int col) const;
  CBubbleCell PointToCell(int x, int y) const;
  plat::Rect GetCellPos(int col, int row) const;  // top-left as left, top
  // The six neighbours of a cell (some may lie outside the grid).
  void Neighbours(int col, int row, CBubbleCell (&out)[6]) const;

  // The free cell a moving bubble sticks to, or (-1, -1). A probe (the aim
  // trace) changes nothing of the field: no row is appended and the lowest
  // row stays.
  CBubbleCell SnapShot(CBubble& moving, bool probe = false);
  // One tick of a flying shot up to its snap, without placing it.
  CBubbleCell FlyShot(CBubble* shot, bool probe);
  // One tick of a flying shot: 1 when it was placed, else 0.
  int StepShot(CBubble* shot);
  void AddBottomRow();
  void UpdateLowestRow(bool scan);
  void RecountLowestRow();

  // Rules after a placement.
  int Match(int col, int row);
  int DropUnconnected();
  int PushDown();
  int AddRow();
  void Tick();
  void SpawnParticles(int x, int y);
  void AddParticle(int x, int y, double dx, double dy, int frame);
  void DrawParticles(plat::Surface* target);
  void Draw(plat::Surface* target);

  // Saved game and puzzle levels.
  int Save(CInoFile& doc, int document) const;
  ZRESULT Load(const CInoFile& store, int left, int top, int right, int bottom, const char* storeName);
  ZRESULT LoadPuzzle(const char* level, int left, int top, int right, int bottom, const char* storeName);

  void SetGun(CBubbleFieldGun* gun) { m_pGun = gun; }
  void SetShootsToTraceOff(int n) { m_nShootsToTraceOff = n; }
  int GetShootsToTraceOff() const { return m_nShootsToTraceOff; }
  void SetPuzzle(bool puzzle) { m_bIsPuzzle = puzzle; }
  bool IsPuzzle() const { return m_bIsPuzzle; }
  // The gun's water rectangle: particles turn to waves at its top.
  void SetWaterRect(const plat::Rect& r) { m_waterRect = r; }
  // The particle template (loaded by Create).
  CParticleEffect& ParticleTemplate() { return m_particleTemplate; }

  // Read by the game window and by tests.
  bool IsCleared() const { return m_nTotalBubbleCount < 1 && m_falling.empty() && m_dying.empty(); }
  bool IsLost() const { return m_nLowestBubY >= m_rope.rect.top; }
  CBubble& Cell(int col, int row) { return m_grid[row][col]; }
  const CBubble& Cell(int col, int row) const { return m_grid[row][col]; }
  bool InGrid(int col, int row) const { return row >= 0 && row < m_nRows && col >= 0 && col < m_nCols; }
  int GetRowOffset(int row) const { return m_rowOffsets[row]; }
  int GetRows() const { return m_nRows; }
  int GetCols() const { return m_nCols; }
  int GetFirstRow() const { return m_nFirstRowWithBubbles; }
  int GetLowestRow() const { return m_nLowestRow; }
  int GetLowestBubY() const { return m_nLowestBubY; }
  int GetCellW() const { return m_nCellW; }
  int GetCellH() const { return m_nCellH; }
  int GetRowsXoffset() const { return m_nRowsXoffset; }
  int GetRowsYoffset() const { return m_nRowsYoffset; }
  const plat::Rect& GetFieldRect() const { return m_oFieldRect; }
  int GetStoreSize() const { return static_cast<int>(m_store.size()); }
  const CBubble& Prototype(int i) const { return m_store[i]; }
  int GetP() const { return m_nP; }
  int GetB() const { return m_nB; }
  int GetM() const { return m_nM; }
  // Number of ordinary colours (1..n).
  int ColourCount() const;
  const std::vector<CBubble>& Falling() const { return m_falling; }
  const std::vector<CBubble>& Dying() const { return m_dying; }
  const std::vector<CParticleEffect>& Particles() const { return m_particles; }
  const plat::Rect& RopeRect() const { return m_rope.rect; }
  const plat::Rect& FoliageRect() const { return m_branches.rect; }
  void SetRopeTop(int top) { m_rope.rect.top = top; }
  // Effect settings (normally from the layout).
  struct Effects {
    int flashFrequency = 100, flashQuantity = 0, starsFrequency = 100, starsQuantity = 0;
    int particlesQuantity = 0;
    double initialDX = 0, initialDY = 0;
    int randomDX = 0, randomDY = 0;
    double baseDX = 0, baseDY = 0;
    double fallingAccel = 0;
  };
  Effects& EffectSettings() { return m_effects; }
  void SetScores(int deadClassic, int fallingClassic, int deadPuzzle, int fallingPuzzle);

  int m_nTotalBubbleCount = 0;

 private:
  struct Scenery {
    CSprite sprite, mask;
    plat::Rect rect;
  };
  ZRESULT BuildGrid(int left, int top, int right, int bottom, int rows, int cols);
  void PlaceScenery(int left, int top, int right);
  ZRESULT LoadCells(const CInoFile& store, const std::string& prefix, const char* sep);
  bool Qualifies(int col, int row) const { return InGrid(col, row) && row >= m_nFirstRowWithBubbles; }
  void MakeCeiling(int col, int row);
  void ShiftRowsDown();
  void KillListed();
  void Play(uint32_t id) const;
  void RandomEffect(int frequency, int quantity, int current, bool flash);

  std::vector<CBubble> m_store;
  bool m_bStoreGiven = false;
  int m_nP = -1, m_nB = -1, m_nM = -1;
  int m_scoreDeadClassic = 0, m_scoreFallingClassic = 0, m_scoreDeadPuzzle = 0, m_scoreFallingPuzzle = 0;
  int m_nCellW = 0, m_nCellH = 0;
  int m_nRowsXoffset = -1, m_nRowsYoffset = -1;
  plat::Rect m_oFieldRect;
  int m_nRows = 0, m_nCols = 0;
  std::vector<std::vector<CBubble>> m_grid;
  std::vector<int> m_rowOffsets;
  int m_nFirstRowWithBubbles = 1;
  int m_nLowestRow = 1;
  int m_nLowestBubY = 0;
  std::vector<CBubbleCell> m_work;
  std::vector<CBubble> m_falling, m_dying;
  std::vector<CParticleEffect> m_particles;
  CParticleEffect m_particleTemplate;
  Effects m_effects;
  int m_nFlashing = 0, m_nStarring = 0;
  Scenery m_leftTree, m_leftBranches, m_rightTree, m_rightBranches, m_rope, m_branches;
  uint32_t m_backgroundId = 0;
  std::unique_ptr<CImageSurface> m_background;
  int m_layoutInts[7] = {};  // tree and branch offsets, ropeY
  CBubbleFieldGun* m_pGun = nullptr;
  bool m_bIsPuzzle = false;
  int m_nShootsToTraceOff = 3;
  CBubble m_work_bubble;
  plat::Rect m_waterRect{0, 600, 480, 640};
};
