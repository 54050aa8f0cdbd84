// The brick field: level texts (well formed, malformed and hostile), the hit
// chains of the brick types, explosions, the field-wide effects, and the
// saved bricks read back (including saves that lie).
#include <algorithm>
#include <cstring>
#include <string>

#include "minigames/paddle/game_sprites.h"
#include "paddle_fixture.h"
#include "platform/system/random.h"
// Last: it brings zlib, whose Z_OK is a macro.
#include "framework/pack_test_util.h"

namespace {

using paddletest::Game;
using paddletest::Level;
using paddletest::Levels;
using paddletest::PaddleTest;

// A field of its own with built catalogues and no manager.
class BrickField : public PaddleTest {
 protected:
  // The catalogue is built before the field gets it. The sprite catalogue stays null, so nothing
  // here draws until a test passes one, as the lying-saves test does.
  void SetUp() override {
    PaddleTest::SetUp();
    types.Build();
    field.SetCatalogs(nullptr, &types);
  }
  // The type letter of each cell of a row ("B", ".", " " for empty, ...).
  std::string Row(int r) { return Row(field, r); }
  // Reads the 16 cells of row r through GetBrick, which gives null for an empty cell. Bricks in
  // the catalogue's invisible state print '.' before any letter lookup; the others go through
  // Letter.
  std::string Row(CBrickField& f, int r) {
    std::string out;
    for (int c = 0; c < 16; ++c) {
      const CBrick* b = f.GetBrick(c, r);
      out += b == nullptr ? ' ' : b->m_pState == types.Invisible() ? '.' : Letter(b->m_pState);
    }
    return out;
  }
  // The letter is found by position: type t of the catalogue prints letters[t]. The string's order
  // must therefore follow the catalogue's type order. A state that is none of the 13 types gives
  // '?'.
  char Letter(const CBrickState* s) {
    const char* letters = "B^:*$WGLPR#Y.";
    for (int t = 0; t < 13; ++t)
      if (types.GetType(t) == s) return letters[t];
    return '?';
  }
  // Declared before field, so it is destroyed after it; the field keeps a pointer to this
  // catalogue until its own destruction.
  CBrickTypeCatalog types;
  CBrickField field;
};

struct ParseCase {
  const char* name;
  std::u16string text;
  // Only the leading rows are listed; the loop below expects 16 spaces for every other row up to
  // 27.
  std::vector<std::string> rows;  // expected rows 0.. (the rest empty)
};

// Trace of the LF case: "BB\r\nGG\nRR\r\nYY" gives row 0 "BB". The lone LF is an unknown
// character, so row 1 reads "GG", an empty cell at column 2, then "RR". "YY" has no closing CR, so
// it is dropped, as the next case shows.
TEST_F(BrickField, ParsesLevelTexts) {
  const ParseCase cases[] = {
      {"plain", Level({"BBBB", "  RR"}), {"BBBB            ", "  RR            "}},
      {"lower case is the same brick", Level({"b^:*$wglpr#y."}), {"B^:*$WGLPR#Y.   "}},
      {"unknown characters leave cells empty", Level({"B?x1 -R"}), {"B     R         "}},
      {"rows longer than 16 are cut", u"BBBBBBBBBBBBBBBBRRRR\r\nGG\r\n", {"BBBBBBBBBBBBBBBB", "GG              "}},
      {"an LF alone does not end a row", u"BB\r\nGG\nRR\r\nYY", {"BB              ", "GG RR           "}},
      {"a row without CR ends the level", u"BB\r\nGG", {"BB              "}},
      {"a CR at the very end", u"BB\r", {"BB              "}},
      {"empty text", u"", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case parses into a new field so that no brick of an earlier case is left over.
    CBrickField f;
    f.SetCatalogs(nullptr, &types);
    f.ParseLevelText(c.text);
    for (int r = 0; r < 27; ++r)
      EXPECT_EQ(Row(f, r), r < static_cast<int>(c.rows.size()) ? c.rows[static_cast<size_t>(r)] : std::string(16, ' '))
          << "row " << r;
  }
}

// Levels are numbered from 1. Zero, negative numbers and numbers past the count return 0 and add
// no brick.
TEST_F(BrickField, LevelNumbersOutsideTheTextReadNothing) {
  g_sLevelText = Levels(2, Level({"BB"}));
  EXPECT_EQ(field.ParseLevel(0), 0);
  EXPECT_EQ(field.ParseLevel(-3), 0);
  EXPECT_EQ(field.ParseLevel(3), 0);
  EXPECT_EQ(field.LivingCount(), 0);
  EXPECT_EQ(field.ParseLevel(2), 1);
  EXPECT_EQ(field.LivingCount(), 2);
  g_sLevelText.pop_back();  // level 2 is one character short
  CBrickField other;
  other.SetCatalogs(nullptr, &types);
  // A level read needs the whole level. With one character gone, level 2 reads nothing while level
  // 1 still parses.
  EXPECT_EQ(other.ParseLevel(2), 0);
  EXPECT_EQ(other.ParseLevel(1), 1);
}

TEST_F(BrickField, HostileLevelTextsNeverBreakTheField) {
  // Random bytes with many CRs, LFs and level characters, at every length
  // around the level size.
  plat::RandomGenerator rng(77);
  // sizeof alphabet / 2 - 1 is the number of char16_t elements without the terminating zero, so
  // the embedded zero can still be picked.
  const char16_t alphabet[] = u"\r\n\r\nB^:*#.$ xyz\0\x00FF\xFFFF";
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 1199, so a text holds none, one or two whole levels plus a partial
    // one.
    std::u16string text(static_cast<size_t>(rng.Next() % 1200), u' ');
    for (char16_t& ch : text) ch = alphabet[static_cast<size_t>(rng.Next()) % (sizeof alphabet / 2 - 1)];
    g_sLevelText = text;
    CBrickField f;
    f.SetCatalogs(nullptr, &types);
    // Only whole 486-character levels count. For example, 1000 characters give levels = 2:
    // ParseLevel(1) and (2) return 1, while (0) and (3) return 0.
    const int levels = static_cast<int>(text.size() / 486);
    for (int n = 0; n <= levels + 1; ++n) EXPECT_EQ(f.ParseLevel(n), n >= 1 && n <= levels ? 1 : 0);
    // A tick runs over whatever the garbage produced. The field can never hold more than its 16 ×
    // 27 = 432 cells.
    f.Tick();
    EXPECT_LE(f.LivingCount(), 432);
  }
}

TEST_F(BrickField, EachLivingBrickDrawsItsItem) {
  g_sLevelText = Level({"BBBBBBBBBBBBBBBB", "BBBBBBBBBBBBBBBB", "BBBBBBBBBBBBBBBB", "BBBBBBBBBBBBBBBB"});
  ASSERT_EQ(field.ParseLevel(1), 1);
  int carrying = 0;
  for (int c = 0; c < 16; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Four full rows give 64 bricks; every one must carry either no item (-1) or an id from 0 to
      // 19 other than 18.
      const int item = field.GetBrick(c, r)->m_nItemID;
      EXPECT_TRUE(item == -1 || (item >= 0 && item < 20 && item != 18)) << item;
      carrying += item >= 0 ? 1 : 0;
    }
    // GetCell returns the cell even when it is empty, unlike GetBrick. An empty cell of row 5
    // carries no item.
    EXPECT_EQ(field.GetCell(c, 5)->m_nItemID, -1);
  }
  // Loose bounds: at least one of the 64 bricks carries an item, but fewer than 30 do.
  EXPECT_GT(carrying, 0);
  EXPECT_LT(carrying, 30);
}

// --- level text item -------------------------------------------------------------

TEST_F(PaddleTest, LevelTextItemLosesItsLastByte) {
  ASSERT_TRUE(LoadLevelText(g_ResPackList));
  // The built resources hold 12 levels of 486 characters each.
  EXPECT_EQ(LevelCount(), 12);
  EXPECT_EQ(g_sLevelText.size(), 12u * 486);

  // Fixture packages holding the item the gui section names: a level item
  // of n bytes gives n - 1 characters; an empty item fails.
  struct Case {
    std::string bytes;
    bool ok;
    size_t chars;
  } cases[] = {{"ab\r\nX", true, 4}, {"Z", true, 0}, {"", false, 0}};
  const testutil::TempDir dir;
  for (const Case& c : cases) {
    testutil::PackItem item;
    item.id = 1100010;
    item.data = testutil::ToBytes(c.bytes);
    // Each case writes a new pack under the same file name, holding only the one item.
    const std::string path = dir.Write("levels_fixture.pak", testutil::BuildPack({item}));
    CResPackList packs;
    ASSERT_GE(packs.AddPack(plat::Utf8ToUtf16(path).c_str()), 0);
    EXPECT_EQ(LoadLevelText(packs), c.ok) << c.bytes;
    EXPECT_EQ(g_sLevelText.size(), c.chars);
  }
  CResPackList none;
  // A pack list with no packs has no level item, so the load fails.
  EXPECT_FALSE(LoadLevelText(none));
}

// --- hit chains --------------------------------------------------------------------

struct ChainCase {
  char letter;
  // For the non-zero cases the brick must be dead after exactly this many plain hits.
  int hitsToBreak;  // 0: never breaks by plain hits
  const char* ending;  // "", "indestructible" or "explosive"
};

TEST_F(BrickField, HitChainsOfTheTypes) {
  const ChainCase cases[] = {{'B', 1, ""},  {'^', 0, "indestructible"}, {':', 0, "explosive"},
                             {'*', 1, ""},  {'$', 2, ""},                {'W', 2, ""},
                             {'G', 1, ""},  {'L', 1, ""},                {'P', 2, ""},
                             {'R', 1, ""},  {'#', 0, "indestructible"}, {'Y', 1, ""},
                             {'.', 3, ""}};
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    CBrickField f;
    f.SetCatalogs(nullptr, &types);
    f.ParseLevelText(Level({std::string(1, c.letter).c_str()}));
    CBrick* b = f.GetCell(0, 0);
    int hits = 0;
    // Hitting stops when the brick dies or after 10 hits. It also stops when the brick is
    // indestructible after at least one hit, so '#' (indestructible from the start) takes one hit.
    // It stops too once the brick is explosive, but only in the explosive case: '*' goes on being
    // hit and breaks.
    while (b->IsLiving() && hits < 10 && !(b->IsIndestructible() && hits > 0) && !(b->IsExplosive() && *c.ending)) {
      b->Hit(1, 0, 1, 1);
      ++hits;
    }
    if (c.hitsToBreak > 0) {
      EXPECT_FALSE(b->IsLiving());
      EXPECT_EQ(hits, c.hitsToBreak);
    } else if (std::string(c.ending) == "indestructible") {
      EXPECT_TRUE(b->IsIndestructible());
      // '^' turns indestructible at its second hit; '#' was already so and took the one hit the
      // loop allows.
      EXPECT_EQ(hits, c.letter == '^' ? 2 : 1);
      b->Hit(1, 0, 1, 1);
      EXPECT_TRUE(b->IsIndestructible()) << "a plain hit leaves it";
      b->Hit(0, 0, 1, 1);
      EXPECT_FALSE(b->IsLiving()) << "a through ball empties it";
    } else {
      EXPECT_TRUE(b->IsExplosive());
      // ':' is not explosive at first and becomes so after three plain hits.
      EXPECT_EQ(hits, 3);
    }
  }
}

// An invisible brick keeps the level from counting as cleared even before it shows.
TEST_F(BrickField, InvisibleBrickShowsGreyAfterItsFirstHit) {
  field.ParseLevelText(Level({"."}));
  CBrick* b = field.GetBrick(0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->IsVisible());
  field.UpdateCleared();
  EXPECT_FALSE(field.IsCleared());
  b->Hit(1, 0, 1, 1);
  EXPECT_TRUE(b->IsVisible());
  EXPECT_EQ(b->m_pState->spriteId, 30010);
  b->Hit(1, 0, 1, 1);
  EXPECT_EQ(b->m_pState->spriteId, 30011);
}

// Clearing is only reckoned by a tick. Before it, a field of only indestructible bricks is not
// cleared; after it, it is, and the manager reports the level cleared.
TEST_F(PaddleTest, LevelOfIndestructibleBricksIsClearedAtTheFirstTick) {
  Game g(Level({"################", "   #  #  #"}));
  ASSERT_TRUE(g.started);
  EXPECT_FALSE(g.Field()->IsCleared());
  g.Tick();
  EXPECT_TRUE(g.Field()->IsCleared());
  EXPECT_EQ(g.manager->IsLevelCleared(), 1);
}

TEST_F(PaddleTest, ExplosionsBreakNeighboursSixTicksLaterAndTravelThroughExplosives) {
  // Row 2 puts an explosive at column 3, and row 3 puts a second one at column 4, a diagonal
  // neighbour of the first.
  Game g(Level({"", "  BBB", "  B*B", "  BB*B", "     BB"}));
  ASSERT_TRUE(g.started);
  CBrickField* f = g.Field();
  f->GetBrick(3, 2)->Hit(1, 0, 1, 1);  // the explosive brick, hit by a ball
  EXPECT_FALSE(f->GetCell(3, 2)->IsLiving());
  // The eight neighbours of (3,2) as column, row and angle: up gives 0, right 100, down 201, left
  // -100, and the diagonals ±50 and ±150.
  const int angles[8][3] = {{2, 1, -50}, {3, 1, 0}, {4, 1, 50}, {4, 2, 100}, {4, 3, 150}, {3, 3, 201}, {2, 3, -150}, {2, 2, -100}};
  for (const auto& a : angles) {
    const CBrick* b = f->GetBrick(a[0], a[1]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_nMustDieTime, 250);
    EXPECT_EQ(b->m_nMustDieAngle, a[2]);
  }
  // Five ticks leave the neighbours standing; the sixth removes them.
  for (int t = 1; t <= 5; ++t) {
    f->Tick();
    EXPECT_NE(f->GetBrick(2, 1), nullptr) << "tick " << t;
  }
  f->Tick();
  EXPECT_EQ(f->GetBrick(2, 1), nullptr);
  // (4,3) was a neighbour and explosive, so its death sets off its own neighbours. (5,4) starts
  // dying, while (6,4), outside both explosions, keeps a negative die time.
  EXPECT_EQ(f->GetBrick(4, 3), nullptr) << "the second explosive went off";
  EXPECT_NE(f->GetBrick(5, 4), nullptr) << "its neighbours are dying now";
  EXPECT_GE(f->GetBrick(5, 4)->m_nMustDieTime, 0);
  EXPECT_NE(f->GetBrick(6, 4), nullptr);
  EXPECT_LT(f->GetBrick(6, 4)->m_nMustDieTime, 0);
}

TEST_F(BrickField, ZapTakesEveryBrickToItsLastHit) {
  field.ParseLevelText(Level({"^#:.B$"}));
  field.Zap();
  // Zap moves each brick to the last state of its chain. '^' and '#' end on the same sprite as
  // '$', ':' ends explosive, and '.' ends on the sprite of its second hit. 'B', which breaks at
  // its first hit, keeps its only state.
  EXPECT_EQ(field.GetBrick(0, 0)->m_pState->spriteId, 30009) << "^ ends as the second gold brick";
  EXPECT_EQ(field.GetBrick(1, 0)->m_pState->spriteId, 30009) << "# too";
  EXPECT_TRUE(field.GetBrick(2, 0)->IsExplosive());
  EXPECT_EQ(field.GetBrick(3, 0)->m_pState->spriteId, 30011);
  EXPECT_EQ(field.GetBrick(4, 0)->m_pState->spriteId, 30000);
  EXPECT_EQ(field.GetBrick(5, 0)->m_pState->spriteId, 30009);
}

TEST_F(BrickField, DropBricksMovesEveryColumnAboveAGap) {
  // 27 rows: Y bricks in columns 2 to 5 of row 0, and R bricks below them in every other row.
  std::vector<const char*> rows(27, "  RRRR");
  rows[0] = "  YYYY";
  std::u16string text;
  // The first 18 characters of a one-row level make one row of the text.
  for (int r = 0; r < 27; ++r) text += Level({rows[static_cast<size_t>(r)]}).substr(0, 18);
  field.ParseLevelText(text);
  // A through-ball hit empties the cell. Only column 3 has a gap, so only it falls, by one row.
  field.GetBrick(3, 26)->Hit(0, 0, 0, 1);  // a gap in row 26 of column 3
  field.GetCell(3, 10)->m_nItemID = 7;
  field.DropBricks();
  EXPECT_EQ(field.GetBrick(3, 0), nullptr);
  // The Y brick from row 0 is now in row 1, and row 0 is empty. The columns with no gap keep their
  // Y in row 0.
  EXPECT_EQ(field.GetBrick(3, 1)->m_pState->spriteId, 30019);
  EXPECT_EQ(field.GetBrick(3, 11)->m_nItemID, 7) << "the brick keeps its item";
  EXPECT_EQ(field.GetBrick(3, 11)->m_nFY, 11) << "and takes the cell's position";
  EXPECT_NE(field.GetBrick(3, 26), nullptr);
  for (int c : {2, 4, 5}) EXPECT_EQ(field.GetBrick(c, 0)->m_pState->spriteId, 30019) << c;
}

// ExpandExplosives turns the four direct neighbours of each explosive into explosives and leaves
// the diagonals alone.
TEST_F(BrickField, ExpandAndSetOffExplosives) {
  field.ParseLevelText(Level({"GGGGG", "GG*GG", "GGGGG"}));
  field.ExpandExplosives();
  EXPECT_EQ(Row(0), "GG*GG           ");
  EXPECT_EQ(Row(1), "G***G           ");
  EXPECT_EQ(Row(2), "GG*GG           ");
  field.SetOffExplosives();
  // SetOffExplosives removes the explosives of row 1 and starts their neighbours dying, such as
  // (1,0) with die time 250.
  EXPECT_EQ(Row(1), "G   G           ");
  EXPECT_EQ(field.GetBrick(1, 0)->m_nMustDieTime, 250);
}

TEST_F(BrickField, TurnIndestructibleMakesGold) {
  field.ParseLevelText(Level({"#B#"}));
  field.UpdateCleared();
  // Run after UpdateCleared, this turns the '#' bricks into '$' bricks and leaves 'B' as it is.
  field.TurnIndestructible(4);
  EXPECT_EQ(Row(0), "$B$             ");
}

TEST_F(BrickField, SideOpenness) {
  field.ParseLevelText(Level({"B B", " B", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                              "", "", "", "", "", "B"}));
  // Sides 0 to 3 are above, right, below and left. The grid edge counts as closed above and on the
  // left, but open below row 26.
  const CBrick* corner = field.GetBrick(0, 0);
  EXPECT_FALSE(corner->IsSideOpen(0)) << "row 0 is closed above";
  // The right neighbour (1,0) and the cell below (0,1) are both empty.
  EXPECT_TRUE(corner->IsSideOpen(1));
  EXPECT_TRUE(corner->IsSideOpen(2));
  EXPECT_FALSE(corner->IsSideOpen(3)) << "column 0 is closed on the left";
  const CBrick* middle = field.GetBrick(1, 1);
  EXPECT_TRUE(middle->IsSideOpen(0));
  const CBrick* bottom = field.GetBrick(0, 26);
  EXPECT_TRUE(bottom->IsSideOpen(2)) << "row 26 is open below";
  EXPECT_FALSE(field.GetCell(5, 5)->IsSideOpen(0)) << "an empty cell is closed";
}

// --- saved bricks ------------------------------------------------------------------

TEST_F(BrickField, SavedBricksComeBackWithTheirChains) {
  field.ParseLevelText(Level({"^:.B#*"}));
  field.GetBrick(0, 0)->Hit(1, 0, 1, 1);  // one hit left before indestructible
  field.GetBrick(3, 0)->m_nItemID = 12;
  field.GetBrick(3, 0)->StartDying(154, -150);
  field.GetBrick(5, 0)->m_bIsOriginal = 1;
  CInoFile store;
  const int doc = store.NewDocument(1);
  // Save writes each brick and the states of its chain as separate sections, named by column, row
  // and state number.
  ASSERT_EQ(field.Save(store, doc), 0);
  EXPECT_NE(store.FindSection("bricks_field"), nullptr);
  EXPECT_EQ(store.FindSection("brick_0_0_state_3"), nullptr) << "the walk stops after the indestructible state";
  EXPECT_NE(store.FindSection("brick_0_0_state_2"), nullptr);

  // A new field with the same catalogue reads the sections back.
  CBrickField loaded;
  loaded.SetCatalogs(nullptr, &types);
  loaded.Load(store);
  for (int c = 0; c < 6; ++c) {
    const CBrick* a = field.GetBrick(c, 0);
    const CBrick* b = loaded.GetBrick(c, 0);
    ASSERT_NE(b, nullptr) << c;
    EXPECT_EQ(b->m_nItemID, a->m_nItemID);
    EXPECT_EQ(b->m_nMustDieTime, a->m_nMustDieTime);
    EXPECT_EQ(b->m_nMustDieAngle, a->m_nMustDieAngle);
    EXPECT_EQ(b->m_bIsOriginal, a->m_bIsOriginal);
    EXPECT_EQ(b->IsIndestructible(), a->IsIndestructible());
    EXPECT_EQ(b->IsExplosive(), a->IsExplosive());
    EXPECT_EQ(b->IsVisible(), a->IsVisible());
  }
  // The chains go on as before.
  CBrick* corner = loaded.GetBrick(0, 0);
  // One saved hit plus this one makes two, when '^' turns indestructible, as in the chain test.
  corner->Hit(1, 0, 1, 1);
  EXPECT_TRUE(corner->IsIndestructible());
  CBrick* dots = loaded.GetBrick(1, 0);
  // Three hits make ':' explosive, as on a freshly parsed brick.
  dots->Hit(1, 0, 1, 1);
  dots->Hit(1, 0, 1, 1);
  dots->Hit(1, 0, 1, 1);
  EXPECT_TRUE(dots->IsExplosive());
  CBrick* ghost = loaded.GetBrick(2, 0);
  ghost->Hit(1, 0, 1, 1);
  // The first hit shows the same sprite as on a freshly parsed invisible brick.
  EXPECT_EQ(ghost->m_pState->spriteId, 30010);
}

// Sections name the cell, and the stored positions lose to the name: (2,3) ends at column 2, row
// 3, x 2 × 1920 and y 3 × 1024. A state list that runs through a shared catalogue state does not
// change that state's links.
TEST_F(BrickField, SavesThatLieChangeNothingOutsideTheirCell) {
  CInoFile store;
  const int doc = store.NewDocument(0);
  auto add = [&](const char* name) { return store.GetSection(store.AddSection(doc, name, 64)); };
  CInoSection* b = add("brick_2_3");
  b->SetInt("m_nFX", 900);  // positions that disagree with the name
  b->SetInt("m_nFY", -4);
  b->SetInt("m_nX", 123456);
  b->SetInt("m_nY", -99999);
  b->SetInt("m_nMustDieTime", -1);
  add("brick_2_3_state_1")->SetInt("m_nListID", -1);  // the shared invisible state...
  add("brick_2_3_state_2")->SetInt("m_nListID", 31999);  // ...followed by a made-up one
  add("brick_4_4")->SetInt("m_nMustDieTime", -1);
  add("brick_4_4_state_1")->SetInt("m_nListID", 30018);
  add("brick_4_4_state_2")->SetInt("m_nListID", 30000);
  add("brick_5_5")->SetInt("m_nMustDieTime", -1);
  add("brick_5_5_state_1")->SetInt("m_nListID", 77777);  // no such sprite
  add("brick_6_6")->SetInt("m_nMustDieTime", -1);     // no state: stays empty
  add("brick_99_0")->SetInt("m_nMustDieTime", -1);
  add("brick_99_0_state_1")->SetInt("m_nListID", 30000);

  // Three bricks load: (2,3), (4,4) and (5,5). (6,6) has no state, and column 99 lies outside the
  // field.
  field.Load(store);
  const CBrick* ghost = field.GetBrick(2, 3);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->m_nFX, 2);
  EXPECT_EQ(ghost->m_nFY, 3);
  EXPECT_EQ(ghost->m_nX, 2 * 1920);
  EXPECT_EQ(ghost->m_nY, 3 * 1024);
  EXPECT_EQ(types.Invisible()->next, types.GetType(5)) << "the shared state is not relinked";
  EXPECT_EQ(types.Successor(types.Indestructible()), types.Indestructible());
  EXPECT_EQ(types.Indestructible()->next, nullptr);
  EXPECT_TRUE(field.GetBrick(4, 4)->IsIndestructible());
  EXPECT_EQ(field.GetBrick(6, 6), nullptr);
  EXPECT_EQ(field.LivingCount(), 3);

  // A state whose sprite does not exist is not drawn.
  CGameSprites sprites;
  sprites.LoadAll();
  field.SetCatalogs(&sprites, &types);
  CImageSurface s(480, 640);
  field.Draw(s);
  // Cells are 30 × 16 pixels below a 48-pixel strip, so the centre of cell (4,4) is x 4 × 30 + 15
  // = 135, y 48 + 64 + 8 = 120.
  EXPECT_NE(s.GetPixel(4 * 30 + 15, 48 + 4 * 16 + 8), 0) << "the indestructible brick is drawn";
  // Every pixel of cell (5,5), whose sprite id does not exist, stays 0.
  for (int y = 48 + 5 * 16; y < 48 + 6 * 16; ++y)
    for (int x = 5 * 30; x < 6 * 30; ++x) ASSERT_EQ(s.GetPixel(x, y), 0) << x << "," << y;
}

}  // namespace
