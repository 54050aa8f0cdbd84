// The field's saved sections and puzzle levels, including damaged ones.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bubble_fixture.h"
#include "framework/core/typed_values.h"

using namespace bubbletest;

namespace {

// Collects the section names in document order, so a test can compare the order in which Save
// wrote them.
std::vector<std::string> SectionNames(const CInoFile& doc) {
  std::vector<std::string> names;
  for (int i = 0; i < doc.GetSectionCount(); ++i) names.push_back(doc.GetSection(i)->GetName());
  return names;
}

}  // namespace

// A field made with 5 rows has 6, counting the ceiling row 0. Save writes bubble_field first, then
// for each row r its section "r" followed by its 10 cells "r c", and the dead bubbles section
// last.
TEST_F(FieldTest, SaveWritesSectionsInOrder) {
  CBubbleField f;
  MakeField(f, 5, 10);
  CInoFile doc;
  const int d = doc.NewDocument(0);
  EXPECT_EQ(f.Save(doc, d), 0);
  std::vector<std::string> expected{"bubble_field"};
  for (int r = 0; r < 6; ++r) {
    expected.push_back(std::to_string(r));
    for (int c = 0; c < 10; ++c) expected.push_back(std::to_string(r) + " " + std::to_string(c));
  }
  expected.push_back("bubble_field_dead_bubbles");
  EXPECT_EQ(SectionNames(doc), expected);
  EXPECT_STREQ(doc.FindSection("bubble_field")->FindValue("m_bIsPuzzle"), "0");
  // Cell "0 3" lies in the ceiling row, which holds prototype 1.
  EXPECT_EQ(doc.FindSection("0 3")->GetInt("m_nPhizBubIdx", -1), 1);
}

// Three bubbles are placed and flagged, then PushDown moves every row down by one. In the saved
// field the first row is therefore 2, and the flashing (3, 1) and the starring (2, 1) are found at
// (3, 2) and (2, 2).
TEST_F(FieldTest, SaveLoadRoundTrip) {
  Put(2, 1, 1);
  Put(3, 1, 4);
  Put(3, 2, 6);
  field.Cell(3, 1).ShowFlash();
  field.Cell(2, 1).ShowStars();
  field.PushDown();
  field.SetShootsToTraceOff(5);
  field.SetPuzzle(true);
  CInoFile doc;
  field.Save(doc, doc.NewDocument(0));

  CBubbleField back;
  // The loading field is given the saved field's store and row spacing before Load, so prototypes
  // and rect positions can be compared cell by cell.
  back.UseStore(TestStore());
  back.SetRowSpacing(16, kRowY);
  ASSERT_EQ(back.Load(doc, kLeft, kTop, kRight, kBottom, nullptr), Z_OK);
  EXPECT_EQ(back.GetRows(), field.GetRows());
  EXPECT_EQ(back.GetFirstRow(), 2);
  EXPECT_EQ(back.m_nTotalBubbleCount, 3);
  EXPECT_EQ(back.GetLowestBubY(), field.GetLowestBubY());
  EXPECT_EQ(back.GetShootsToTraceOff(), 5);
  EXPECT_TRUE(back.IsPuzzle());
  for (int r = 0; r < field.GetRows(); ++r) {
    EXPECT_EQ(back.GetRowOffset(r), field.GetRowOffset(r)) << r;
    for (int c = 0; c < 10; ++c) {
      const CBubble& a = field.Cell(c, r);
      const CBubble& b = back.Cell(c, r);
      EXPECT_EQ(b.GetIndex(), a.GetIndex()) << c << "," << r;
      EXPECT_EQ(b.GetState(), a.GetState()) << c << "," << r;
      EXPECT_EQ(b.GetType(), a.GetType()) << c << "," << r;
      EXPECT_EQ(b.m_bBubHitUpWall, a.m_bBubHitUpWall) << c << "," << r;
      EXPECT_EQ(b.GetRect().left, a.GetRect().left) << c << "," << r;
    }
  }
  EXPECT_TRUE(back.Cell(3, 2).IsFlashing());
  EXPECT_TRUE(back.Cell(2, 2).IsStarring());
  EXPECT_EQ(back.Match(2, 2), 0);  // the loaded field plays on
}

namespace {

// A saved field written by hand: rows × cols cells, row 0 ceiling, cell
// (1, 1) of prototype `index`.
void WriteField(CInoFile& doc, int rows, int cols, int first, int index, int skipCellRow = -1) {
  // Writes the header, then for each row its offset section (1 on even rows) followed by its
  // cells. The loops stop at 40, so the huge counts below do not write millions of sections, and
  // skipCellRow leaves out cell 0 of that row.
  const int d = doc.NewDocument(0);
  CInoSection* s = doc.GetSection(doc.AddSection(d, "bubble_field", 256));
  s->SetInt("m_nRows", rows);
  s->SetInt("m_nCols", cols);
  s->SetInt("m_nFirstRowWithBubbles", first);
  s->SetInt("m_nTotalBubbleCount", 1);
  for (int r = 0; r < std::min(rows, 40); ++r) {
    doc.GetSection(doc.AddSection(d, std::to_string(r).c_str(), 64))->SetInt("offset", r % 2 == 0);
    for (int c = 0; c < std::min(cols, 40); ++c) {
      if (r == skipCellRow && c == 0) continue;
      CInoSection* cell = doc.GetSection(doc.AddSection(d, (std::to_string(r) + " " + std::to_string(c)).c_str(), 64));
      // Row 0 is a ceiling of prototype 1 in state 5, stuck to the top; only cell (1, 1) holds
      // index, and every other cell holds 0.
      cell->SetInt("m_nPhizBubIdx", r == 0 ? 1 : (r == 1 && c == 1 ? index : 0));
      cell->SetInt("m_curBubState", r == 0 ? 5 : 0);
      cell->SetInt("m_bBubHitUpWall", r == 0);
    }
  }
}

}  // namespace

// Load fails for one, zero or negative rows, for two columns, for counts far past the 40 sections
// written, for a first row outside 0..3 and for a missing cell section. A bad prototype index
// alone does not stop it.
TEST_F(FieldTest, DamagedSavesFailOrAreMended) {
  struct Case {
    const char* what;
    int rows, cols, first, index, skip;
    bool loads;
  } cases[] = {
      {"sound", 4, 10, 1, 2, -1, true},
      {"one row", 1, 10, 1, 2, -1, false},
      {"no rows", 0, 10, 0, 2, -1, false},
      {"negative rows", -5, 10, 1, 2, -1, false},
      {"huge rows", 1 << 30, 10, 1, 2, -1, false},
      {"two columns", 4, 2, 1, 2, -1, false},
      {"huge columns", 4, 1 << 30, 1, 2, -1, false},
      {"first row below the grid", 4, 10, 4, 2, -1, false},
      {"negative first row", 4, 10, -1, 2, -1, false},
      {"missing cell", 4, 10, 1, 2, 2, false},
      {"index past the store", 4, 10, 1, 99, -1, true},
      {"negative index", 4, 10, 1, -3, -1, true},
  };
  for (const Case& c : cases) {
    CInoFile doc;
    WriteField(doc, c.rows, c.cols, c.first, c.index, c.skip);
    CBubbleField f;
    f.UseStore(TestStore());
    const ZRESULT r = f.Load(doc, kLeft, kTop, kRight, kBottom, nullptr);
    EXPECT_EQ(r == Z_OK, c.loads) << c.what;
    if (r == Z_OK) {
      // Index 2 fills cell (1, 1), while 99 and -3 leave it empty and the rest of the field still
      // loads.
      const bool valid = c.index >= 0 && c.index < f.GetStoreSize();
      EXPECT_EQ(f.Cell(1, 1).IsOccupied(), valid) << c.what;
      // The ceiling flag read from the saved row 0 is kept by every load that succeeds.
      EXPECT_TRUE(f.Cell(0, 0).m_bBubHitUpWall);
    }
  }
  // A document without a bubble_field section is refused.
  CInoFile empty;
  empty.NewDocument(0);
  CBubbleField f;
  f.UseStore(TestStore());
  EXPECT_EQ(f.Load(empty, kLeft, kTop, kRight, kBottom, nullptr), ZE_FAIL);
}

namespace {

// A puzzle level of `rows` rows (row 0 the ceiling unless `noCeiling`) with
// row 1 holding colours 1, 2, 3 ... from the left.
void WriteLevel(GuiSections& gui, const std::string& name, int rows, int cols, bool noCeiling) {
  // Puzzle sections are named name_bubble_field for the header, "name r" for each row and "name r
  // c" for each cell, unlike the bare names of a saved field. The total given is cols, the number
  // of bubbles in row 1.
  gui.Section(name + "_bubble_field", {{"m_nCols", std::to_string(cols)},
                                       {"m_nRows", std::to_string(rows)},
                                       {"m_nTotalBubbleCount", std::to_string(cols)}});
  for (int r = 0; r < rows; ++r) {
    gui.Section(name + " " + std::to_string(r), {{"offset", r % 2 == 0 ? "1" : "0"}});
    for (int c = 0; c < cols; ++c) {
      const std::string cell = name + " " + std::to_string(r) + " " + std::to_string(c);
      // Row 1 cycles through colours 1..4, so with 8 columns cell (2, 1) holds 3.
      if (r == 0 && !noCeiling)
        gui.Section(cell, {{"m_nPhizBubIdx", "1"}, {"m_bBubHitUpWall", "1"}, {"m_curBubState", "5"}});
      else if (r == 1)
        gui.Section(cell, {{"m_nPhizBubIdx", std::to_string(1 + c % 4)}});
      else
        gui.Section(cell, {{"m_nPhizBubIdx", "0"}});
    }
  }
}

}  // namespace

TEST_F(FieldTest, PuzzleLevelsLoadFromTheirSections) {
  GuiSections gui;
  WriteLevel(gui, "easy_puzzle_1", 5, 8, false);
  WriteLevel(gui, "bare", 5, 8, true);
  gui.Section("cut_bubble_field", {{"m_nCols", "8"}, {"m_nRows", "5"}});
  gui.Section("tiny_bubble_field", {{"m_nCols", "8"}, {"m_nRows", "1"}});

  CBubbleField f;
  f.UseStore(TestStore());
  f.SetRowSpacing(16, kRowY);
  // A puzzle keeps the row count it names (5, with no extra ceiling row), starts its bubbles at
  // row 1 and sets 3 trace shots. Its only filled row besides the ceiling is row 1, so that is the
  // lowest row.
  ASSERT_EQ(f.LoadPuzzle("easy_puzzle_1", kLeft, kTop, kRight, kBottom, nullptr), Z_OK);
  EXPECT_EQ(f.GetRows(), 5);
  EXPECT_EQ(f.GetCols(), 8);
  EXPECT_EQ(f.GetFirstRow(), 1);
  EXPECT_EQ(f.m_nTotalBubbleCount, 8);
  EXPECT_EQ(f.GetShootsToTraceOff(), 3);
  EXPECT_EQ(f.Cell(2, 1).GetIndex(), 3);
  EXPECT_TRUE(f.Cell(0, 0).m_bBubHitUpWall);
  EXPECT_EQ(f.GetLowestRow(), 1);

  CBubbleField bare;
  bare.UseStore(TestStore());
  bare.SetRowSpacing(16, kRowY);
  // Without a ceiling, row 0 stays empty after loading.
  ASSERT_EQ(bare.LoadPuzzle("bare", kLeft, kTop, kRight, kBottom, nullptr), Z_OK);
  for (int c = 0; c < 8; ++c) EXPECT_FALSE(bare.Cell(c, 0).IsOccupied());
  // Nothing to stick to at the top: a shot bounces off the field's top.
  CBubble shot = bare.Prototype(1);
  shot.SetPosition(bare.CellRect(0, 6).left, -20);
  EXPECT_FALSE(bare.SnapShot(shot).IsValid());

  // "cut" has a header but no row or cell sections, "tiny" has a single row, and "absent" and ""
  // name nothing; each one fails, as does a null name.
  for (const char* bad : {"cut", "tiny", "absent", ""}) {
    CBubbleField g;
    g.UseStore(TestStore());
    EXPECT_EQ(g.LoadPuzzle(bad, kLeft, kTop, kRight, kBottom, nullptr), ZE_FAIL) << bad;
  }
  CBubbleField g;
  g.UseStore(TestStore());
  EXPECT_EQ(g.LoadPuzzle(nullptr, kLeft, kTop, kRight, kBottom, nullptr), ZE_FAIL);
}
