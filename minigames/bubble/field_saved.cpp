// The field's sections in a saved game and the puzzle levels of the gui
// store.
#include <algorithm>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "minigames/bubble/bubble_field.h"

namespace {


// Adds a room section of this name to the document; null when AddSection gives a negative index.
CInoSection* AddTo(CInoFile& doc, int document, const std::string& name) {
  const int i = doc.AddSection(document, name.c_str(), CInoFile::kSectionRoom);
  return i >= 0 ? doc.GetSection(i) : nullptr;
}

}  // namespace

// Writes the header section "bubble_field", a section per row named by its number with the row's
// offset flag, a section per cell named "row col", and the entries of m_work as "col row" text
// under keys 0, 1, 2 and on. Sections that cannot be added are skipped; 0 is returned regardless.
int CBubbleField::Save(CInoFile& doc, int document) const {
  if (CInoSection* s = AddTo(doc, document, "bubble_field")) {
    s->SetInt("m_nTotalBubbleCount", m_nTotalBubbleCount);
    s->SetInt("m_nCols", m_nCols);
    s->SetInt("m_nRows", m_nRows);
    s->SetInt("m_nFirstRowWithBubbles", m_nFirstRowWithBubbles);
    const int rect[4] = {m_oFieldRect.left, m_oFieldRect.top, m_oFieldRect.right, m_oFieldRect.bottom};
    s->SetFourInts("m_oFieldRect", rect);
    s->SetInt("m_nLowestBubY", m_nLowestBubY);
    s->SetInt("m_nShootsToTraceOff", m_nShootsToTraceOff);
    // Written as text "1" or "0"; Load reads it back with GetBool.
    s->SetValue("m_bIsPuzzle", m_bIsPuzzle ? "1" : "0");
  }
  for (int r = 0; r < m_nRows; ++r) {
    // Any nonzero row offset is saved as 1.
    if (CInoSection* s = AddTo(doc, document, IntToText(r))) s->SetInt("offset", m_rowOffsets[r] ? 1 : 0);
    for (int c = 0; c < m_nCols; ++c)
      if (CInoSection* s = AddTo(doc, document, IntToText(r) + " " + IntToText(c))) m_grid[r][c].Save(*s);
  }
  if (CInoSection* s = AddTo(doc, document, "bubble_field_dead_bubbles")) {
    for (size_t i = 0; i < m_work.size(); ++i)
      s->SetValue(IntToText(static_cast<int>(i)).c_str(),
                  (IntToText(m_work[i].col) + " " + IntToText(m_work[i].row)).c_str());
  }
  return 0;
}

// Reads the row and cell sections named prefix + row (+ sep + column). A
// cell naming a prototype outside the store stays empty.
ZRESULT CBubbleField::LoadCells(const CInoFile& store, const std::string& prefix, const char* sep) {
  for (int r = 0; r < m_nRows; ++r) {
    const std::string rowName = prefix + IntToText(r);
    const CInoSection* rs = store.FindSection(rowName.c_str());
    // A missing row or cell section stops with ZE_FAIL, leaving the rows read before it already
    // replaced.
    if (rs == nullptr) return ZE_FAIL;
    m_rowOffsets[r] = rs->GetBool("offset", false) ? 1 : 0;
    for (int c = 0; c < m_nCols; ++c) {
      const CInoSection* cs = store.FindSection((rowName + sep + IntToText(c)).c_str());
      if (cs == nullptr) return ZE_FAIL;
      const int index = cs->GetInt("m_nPhizBubIdx", 0);
      CBubble& cell = m_grid[r][c];
      // An index below 0 or at the store size or above gives a killed default bubble.
      if (index < 0 || index >= static_cast<int>(m_store.size())) {
        cell = CBubble();
        cell.Kill();
      } else {
        // The prototype is copied first, then the cell's saved values are applied over it.
        cell = m_store[index];
        cell.Load(*cs);
      }
      // The cell's rect always comes from the layout, never from the save.
      cell.SetRect(CellRect(r, c));
    }
  }
  return Z_OK;
}

ZRESULT CBubbleField::Load(const CInoFile& store, int left, int top, int right, int bottom, const char* storeName) {
  const CInoSection* s = store.FindSection("bubble_field");
  if (s == nullptr) return ZE_FAIL;
  const int cols = s->GetInt("m_nCols", 0);
  const int rows = s->GetInt("m_nRows", 0);
  const int first = s->GetInt("m_nFirstRowWithBubbles", 0);
  // Rows must be 2..kMaxRows, columns 3..kMaxCols, and the first row inside the rows; Create is
  // then given rows - 1.
  if (rows < 2 || rows > kMaxRows || cols < 3 || cols > kMaxCols || first < 0 || first >= rows) return ZE_FAIL;
  m_nShootsToTraceOff = s->GetInt("m_nShootsToTraceOff", 3);
  m_bIsPuzzle = s->GetBool("m_bIsPuzzle", false);
  if (Create(left, top, right, bottom, rows - 1, cols, storeName) != Z_OK) return ZE_FAIL;
  // A negative total is stored as 0.
  m_nTotalBubbleCount = std::max(0, s->GetInt("m_nTotalBubbleCount", 0));
  m_nFirstRowWithBubbles = first;
  // The branches graphic ends at the first row with bubbles: field top 50, first row 2, row step
  // 30 and height 40 put its top at 70.
  m_branches.rect = plat::Rect::XYWH(m_branches.rect.left, m_oFieldRect.top + first * m_nRowsYoffset -
                                                               m_branches.rect.Height(),
                                     m_branches.rect.Width(), m_branches.rect.Height());
  const ZRESULT r = LoadCells(store, "", " ");
  if (r != Z_OK) return r;
  RecountLowestRow();
  ComposeBackground();
  return Z_OK;
}

// Reads a level from the gui store: its header is level + "_bubble_field" and its rows and cells
// are level + " row" and level + " row col".
ZRESULT CBubbleField::LoadPuzzle(const char* level, int left, int top, int right, int bottom, const char* storeName) {
  const std::string name(level ? level : "");
  const CInoFile& gui = GuiStore();
  const CInoSection* s = gui.FindSection((name + "_bubble_field").c_str());
  if (s == nullptr) return ZE_FAIL;
  const int cols = s->GetInt("m_nCols", 0);
  const int rows = s->GetInt("m_nRows", 0);
  if (rows < 2 || rows > kMaxRows || cols < 3 || cols > kMaxCols) return ZE_FAIL;
  m_nShootsToTraceOff = 3;
  if (Create(left, top, right, bottom, rows - 1, cols, storeName) != Z_OK) return ZE_FAIL;
  m_nTotalBubbleCount = std::max(0, s->GetInt("m_nTotalBubbleCount", 0));
  // The first row with bubbles is always 1 here, so the branches end one row step below the field
  // top.
  m_nFirstRowWithBubbles = 1;
  m_branches.rect = plat::Rect::XYWH(m_branches.rect.left, m_oFieldRect.top + m_nRowsYoffset -
                                                               m_branches.rect.Height(),
                                     m_branches.rect.Width(), m_branches.rect.Height());
  const ZRESULT r = LoadCells(gui, name + " ", " ");
  if (r != Z_OK) return r;
  RecountLowestRow();
  ComposeBackground();
  return Z_OK;
}
