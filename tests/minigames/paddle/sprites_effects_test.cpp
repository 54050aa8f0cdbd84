// The sprite catalogue (what it accepts, repeated ids, how often a sprite
// animates) and the effects (bursts, the exploding paddle, particles at the
// surface's edges).
#include "minigames/paddle/effects.h"
#include "minigames/paddle/game_sprites.h"
#include "paddle_fixture.h"

namespace {

using paddletest::PaddleTest;

// Fixture that adds gui sections for one test and deletes them again in TearDown, so other tests
// see the gui data unchanged.
class Sprites : public PaddleTest {
 protected:
  void TearDown() override {
    // Drop the test's sections again, last first.
    CInoFile& gui = GuiStore();
    // Each index is looked up when its section is deleted rather than stored when it was added.
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) gui.DeleteSection(gui.FindSectionIndex(it->c_str()));
    PaddleTest::TearDown();
  }
  // A gui section of the test: ID, spriteID and further keys.
  CInoSection* Section(const char* name, int id, int sprite) {
    CInoFile& gui = GuiStore();
    // One document is made on the first call and used for every later section of the test; -1
    // means none yet.
    if (doc_ < 0) doc_ = gui.NewDocument(0);
    CInoSection* s = gui.GetSection(gui.AddSection(doc_, name, 256));
    // A negative id or sprite leaves that key out, as "t_no_sprite" does with -1.
    if (id >= 0) s->SetInt("ID", id);
    if (sprite >= 0) s->SetInt("spriteID", sprite);
    // Recorded so TearDown can find the section by name.
    added_.push_back(name);
    return s;
  }
  int doc_ = -1;
  std::vector<std::string> added_;
};

TEST_F(Sprites, TheDataHoldsEveryNamedSprite) {
  CGameSprites sprites;
  EXPECT_EQ(sprites.LoadAll(), 1);
  EXPECT_EQ(sprites.GetCount(), CGameSprites::kSectionCount);
  EXPECT_EQ(CGameSprites::kSectionCount, 50);
  // Of the 54 ids 30000 to 30053, only 30022 to 30025 are absent: 22 ids up to 30021 plus 28 from
  // 30026 make the 50 sections.
  for (uint32_t id = 30000; id <= 30053; ++id)
    EXPECT_EQ(sprites.Find(id) != nullptr, id < 30021 || id == 30021 || id >= 30026) << id;
  EXPECT_TRUE(sprites.Find(30021)->hasMask);
  EXPECT_FALSE(sprites.Find(30053)->global) << "each burst plays its own copy";
  EXPECT_EQ(sprites.Find(30007)->image.GetFrameCount(), 4);
}

TEST_F(Sprites, SectionsWithoutIdsAreLeftOutAndRepeatedIdsReplace) {
  // No spriteID, an ID of 0 and a sprite image that cannot be found each make LoadSection fail;
  // t_first and t_second share ID 40000.
  Section("t_no_sprite", 40001, -1);
  Section("t_zero_id", 0, 1100300);
  Section("t_missing_image", 40002, 1199999);
  Section("t_first", 40000, 1100300);
  Section("t_second", 40000, 1100307)->SetInt("maskID", 1199999);
  CGameSprites sprites;
  EXPECT_FALSE(sprites.LoadSection("t_no_sprite"));
  EXPECT_FALSE(sprites.LoadSection("t_zero_id"));
  EXPECT_FALSE(sprites.LoadSection("t_missing_image"));
  EXPECT_FALSE(sprites.LoadSection("no_such_section"));
  EXPECT_FALSE(sprites.LoadSection(""));
  EXPECT_TRUE(sprites.LoadSection("t_first"));
  // The second section with ID 40000 replaces the first, so the count stays 1.
  EXPECT_TRUE(sprites.LoadSection("t_second"));
  EXPECT_EQ(sprites.GetCount(), 1);
  EXPECT_EQ(sprites.Find(40000)->image.GetFrameCount(), 4) << "the later section's image";
  EXPECT_FALSE(sprites.Find(40000)->hasMask) << "an unreadable mask leaves none";
  // GlobalIds lists 40000 once, although two sections were loaded under that id.
  EXPECT_EQ(sprites.GlobalIds(), std::vector<uint32_t>{40000}) << "animated once per frame, not twice";
}

TEST_F(Sprites, GlobalSpritesAdvanceOncePerFrameOthersOncePerDraw) {
  // The same setup runs once with a local sprite and once with a global one, each under its own
  // section name but both with id 30007.
  for (int global : {0, 1}) {
    SCOPED_TRACE(global);
    CInoSection* s = Section(global != 0 ? "t_glow_global" : "t_glow_local", 30007, 1100307);
    s->SetInt("AATimeInFrame", 0);
    s->SetInt("GlobalFrameChange", global);
    CGameSprites sprites;
    ASSERT_TRUE(sprites.LoadSection(global != 0 ? "t_glow_global" : "t_glow_local"));
    CBrickTypeCatalog types;
    types.Build();
    CBrickField field;
    field.SetCatalogs(&sprites, &types);
    field.ParseLevelText(paddletest::Level({"* * *"}));
    CImageSurface surface(480, 640);
    sprites.AnimateAll();  // what the manager does before each frame
    field.Draw(surface);
    // AnimateAll advances only the global sprite, so it stands on frame 1; the local one advances
    // on each draw and ends on frame 3 after the bricks of the level row are drawn.
    EXPECT_EQ(sprites.Find(30007)->image.GetCurrentFrame(), global != 0 ? 1 : 3);
  }
}

TEST_F(Sprites, ABurstOfSixFramesFinishesInItsSeventhTick) {
  CGameSprites sprites;
  sprites.LoadAll();
  CBurstAnimation burst(15360, 20000, 30053, &sprites, nullptr);
  CImageSurface surface(480, 640);
  // Six ticks, each followed by a draw, leave the burst running; the seventh tick finishes it.
  for (int t = 1; t <= 6; ++t) {
    burst.Tick();
    burst.Draw(surface);
    EXPECT_FALSE(burst.IsFinished()) << t;
  }
  burst.Tick();
  EXPECT_TRUE(burst.IsFinished());
  // Sprite 30053 is not global, so the burst advances its own copy and the catalogue's frame stays
  // at 0.
  EXPECT_EQ(sprites.Find(30053)->image.GetCurrentFrame(), 0) << "the catalogue's sprite is not played";
  // Sprite 31000 is not in the catalogue, so this burst finishes on its first tick.
  CBurstAnimation none(0, 0, 31000, &sprites, nullptr);
  none.Tick();
  EXPECT_TRUE(none.IsFinished());
}

TEST(Effects, TheExplodingPaddleHidesItAndEndsSevenTicksAfterItsLastParticle) {
  // A fixed seed makes the particle counts repeatable; the source is cleared at the end so other
  // tests are not tied to it.
  caromix::SetSeedSource(paddletest::FixedSeed);
  CLifeLostEffect effect(11840, 18880);
  EXPECT_EQ(effect.ParticleCount(), 50);
  int ticks = 0;
  // The paddle stays shown while 40 or more of the 50 particles remain and is hidden from the
  // first tick that leaves fewer.
  while (effect.ParticleCount() >= 40) {
    EXPECT_EQ(effect.IsPaddleHidden(), 0) << ticks;
    effect.Tick();
    ++ticks;
  }
  EXPECT_EQ(effect.IsPaddleHidden(), 1);
  while (effect.ParticleCount() > 0) effect.Tick();
  // Counts only the ticks after the last particle has gone, which must be seven.
  int after = 0;
  while (!effect.IsDone()) {
    effect.Tick();
    ++after;
  }
  EXPECT_EQ(after, 7);
  caromix::SetSeedSource(nullptr);
}

TEST(Effects, BurstsLiveTheirLongestParticleAndDrawInsideTheSurface) {
  caromix::SetSeedSource(paddletest::FixedSeed);
  CParticleBurst burst(0, -3072, 0, 402, 15, 45, 250, 500, 25, nullptr);
  EXPECT_EQ(burst.ParticleCount(), CParticleBurst::kMaxParticles);
  // A 4 × 4 surface is small enough that particles reach and pass every edge while drawing.
  CImageSurface tiny(4, 4);
  int ticks = 0;
  // The 20-tick cap ends the loop even if the burst never finishes.
  while (!burst.IsFinished() && ticks < 20) {
    burst.Draw(tiny);  // crosses on and past every edge are clipped
    burst.Tick();
    ++ticks;
  }
  EXPECT_TRUE(burst.IsFinished());
  EXPECT_LE(ticks, 11) << "lives of at most 500 time units";
  // All-zero arguments give a burst that is finished from the start.
  CParticleBurst empty(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(empty.IsFinished());
  // A particle fades from yellow to black.
  CParticle p(64, 64 - 3072, 0, 0, 96);
  CImageSurface s(3, 3);
  p.Draw(s);
  EXPECT_EQ(s.GetPixel(1, 1), 0xFFE0);
  // Only the pixel under the particle is drawn; a corner keeps 0.
  EXPECT_EQ(s.GetPixel(0, 0), 0);
  p.Tick();
  p.Draw(s);
  // After one tick red and green are both 127, packed as 5-6-5: 127 >> 3 = 15 shifted by 11 and
  // 127 >> 2 = 31 shifted by 5 give 0x7BE0.
  EXPECT_EQ(s.GetPixel(1, 1), ((127 >> 3) << 11) | ((127 >> 2) << 5));
  p.Tick();
  // The second tick ends the particle.
  EXPECT_TRUE(p.done);
  caromix::SetSeedSource(nullptr);
}

}  // namespace
