// Shared set-up of the paddle game tests: the built caromix packages in the
// program's package list and their descriptions in the stores, a silent
// speaker that records what plays, a fixed random seed, level texts built
// from rows, and a game (state and manager) driven tick by tick.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/gfx/image_surface.h"
#include "minigames/paddle/ball.h"
#include "minigames/paddle/bricks.h"
#include "minigames/paddle/game_state.h"
#include "minigames/paddle/items.h"
#include "minigames/paddle/manager.h"
#include "minigames/paddle/paddle.h"
#include "minigames/paddle/random_seed.h"
#include "minigames/shell/sound_pool.h"
#include "platform/null/null_speaker.h"
#include "platform/system/text.h"

namespace paddletest {

inline const std::string& DataDir() {
  static const std::string dir = std::string(ZEPH_BINARY_DIR) + "/data/";
  return dir;
}

// Loads a description item of the registered packages into a store.
inline void LoadDescription(CInoFile& store, uint32_t id) {
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(g_ResPackList.ReadItem(id, &block, &size)) << id;
  ASSERT_GE(store.LoadFromMemory(block, static_cast<int>(size), u"mem"), 0);
}

inline uint32_t FixedSeed() { return 1234; }

// The game's data, loaded once per test program.
inline void LoadGameData() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  for (const char* pak : {"caromix_sound.pak", "caromix_gui.pak"})
    ASSERT_GE(g_ResPackList.AddPack(plat::Utf8ToUtf16(DataDir() + pak).c_str()), 0) << pak << ": build zeph_data";
  LoadDescription(GuiStore(), 1100001);
  LoadDescription(GuiStore(), 1100002);  // the menus
  LoadDescription(SoundStore(), 65501);
}

// Rows of one level (at most 27; shorter rows are padded with blanks, missing
// rows are empty), 486 characters.
inline std::u16string Level(std::initializer_list<const char*> rows) {
  std::u16string out;
  int n = 0;
  for (const char* r : rows) {
    std::string row(r);
    row.resize(16, ' ');
    out += plat::Utf8ToUtf16(row) + u"\r\n";
    ++n;
  }
  for (; n < 27; ++n) out += std::u16string(16, u' ') + u"\r\n";
  return out;
}

inline std::u16string Levels(int count, const std::u16string& level) {
  std::u16string out;
  for (int i = 0; i < count; ++i) out += level;
  return out;
}

class PaddleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadGameData();
    caromix::SetSeedSource(FixedSeed);
    caromix::SeedRandom();
    ASSERT_EQ(speaker_.open(22050, 16, 1, 1, 16), Z_OK);
    g_pSpeaker = &speaker_;
    CSoundPool::Instance().Reset();
    saved_ = g_sLevelText;
  }
  void TearDown() override {
    CSoundPool::Instance().Reset();
    g_pSpeaker = nullptr;
    caromix::SetSeedSource(nullptr);
    g_sLevelText = saved_;
  }

  // The sound ids started on the speaker since the last call.
  std::vector<uint32_t> Played() {
    std::vector<uint32_t> ids;
    CSoundPool& pool = CSoundPool::Instance();
    for (const plat::SpeakerCall& c : speaker_.calls()) {
      if (c.op != "playSound" && c.op != "playMusic") continue;
      for (uint32_t id = 65600; id <= 66802; ++id) {
        const CSoundChannel* s = pool.FindSound(id);
        const CMusicChannel* m = pool.FindMusic(id);
        if ((s != nullptr && s->GetClip() == c.clip) || (m != nullptr && m->GetClip() == c.clip)) ids.push_back(id);
      }
    }
    speaker_.clearCalls();
    return ids;
  }

  plat::NullSpeaker speaker_;
  std::u16string saved_;
};

// A game of the given level text, started at level 1, drawing into its own
// back surface.
struct Game {
  explicit Game(const std::u16string& levelText, bool clearItems = true) {
    g_sLevelText = levelText;
    manager = std::make_unique<CCaromixManager>();
    manager->SetSurface(&surface);
    state.SetManager(manager.get());
    started = state.StartNewGame() == 1;
    if (clearItems) ClearItems();
  }
  ~Game() { manager.reset(); }

  // No brick carries a bonus item (their draw is random).
  void ClearItems() {
    if (CBrickField* f = Field())
      for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 27; ++r) f->GetCell(c, r)->m_nItemID = -1;
  }
  CBrickField* Field() const { return manager->GetField(); }
  CPaddle* Paddle() const { return manager->GetPaddle(); }
  CBall* Ball(int i = 0) const { return manager->BallCount() > i ? manager->GetBall(i) : nullptr; }
  void Tick(int flags = 0, int stylusX = 0, int times = 1) {
    for (int i = 0; i < times; ++i) manager->Update(flags, stylusX);
  }

  CImageSurface surface{480, 640};
  CPaddleGameState state;
  std::unique_ptr<CCaromixManager> manager;
  bool started = false;
};

// A test that plays a game of its own level text.
class GameTest : public PaddleTest {
 protected:
  void TearDown() override {
    game.reset();
    PaddleTest::TearDown();
  }
  // Starts a new game of the level text.
  void UseLevels(const std::u16string& text) {
    game.reset();
    game = std::make_unique<Game>(text);
    ASSERT_TRUE(game->started);
  }
  CCaromixManager& M() { return *game->manager; }

  std::unique_ptr<Game> game;
};

}  // namespace paddletest
