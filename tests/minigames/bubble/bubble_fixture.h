// Shared set-up of the bubble game tests: prototypes built in memory (plain
// 32×32 frames with masks, no art), a field made from them and driven
// headless, a gun that records what the field reports, and gui sections
// written into the description store.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "platform/system/random.h"
#include "platform/system/text.h"
#include "minigames/bubble/bubble.h"
#include "minigames/bubble/bubble_field.h"

namespace bubbletest {

constexpr int kCell = 32;
constexpr int kRowY = 28;

// A sprite of `frames` plain frames of a size.
inline void MakeFrames(CSprite& s, int frames, int w = kCell, int h = kCell) {
  s.CreateFrames(frames);
  for (int i = 0; i < frames; ++i) s.AddFrame(w, h, 0);
}

// A bubble of a prototype index and type with an on-field visual and mask.
inline CBubble MakeBubble(int index, int type, int frames = 1) {
  CBubble b;
  MakeFrames(b.Sprite(CBubble::kOnField), frames);
  MakeFrames(b.Mask(CBubble::kOnField), frames);
  for (int v = CBubble::kInArmor; v < CBubble::kVisualCount; ++v) {
    b.Sprite(v) = b.Sprite(CBubble::kOnField);
    b.Mask(v) = b.Mask(CBubble::kOnField);
  }
  b.SetIndex(index);
  b.SetType(type);
  b.SetRect(plat::Rect{0, 0, kCell, kCell});
  return b;
}

// The store: colours 1..4, pointers 5..8 (colours 1..4), bomb 9, multicolour
// 10 (P = 5, B = 9, M = 10).
inline std::vector<CBubble> TestStore() {
  std::vector<CBubble> store;
  for (int i = 1; i <= 4; ++i) store.push_back(MakeBubble(i, CBubble::kOrdinary));
  for (int i = 5; i <= 8; ++i) store.push_back(MakeBubble(i, CBubble::kPointer));
  store.push_back(MakeBubble(9, CBubble::kBomb));
  store.push_back(MakeBubble(10, CBubble::kMulticolour));
  return store;
}

struct RecordingGun : CBubbleFieldGun {
  std::vector<int> scores;
  int traceShots = 0;
  void AddScore(int points) override { scores.push_back(points); }
  void AddTraceShots(int shots) override { traceShots += shots; }
};

class FieldTest : public ::testing::Test {
 protected:
  static constexpr int kLeft = 0, kTop = 0, kRight = 480, kBottom = 640;

  void SetUp() override {
    plat::SRand(1234);
    MakeField(field, 10, 10);
    field.SetGun(&gun);
    field.SetScores(10, 20, 30, 40);
  }
  static void MakeField(CBubbleField& f, int rows, int cols) {
    f.UseStore(TestStore());
    f.SetRowSpacing(16, kRowY);
    ASSERT_EQ(f.Create(kLeft, kTop, kRight, kBottom, rows, cols, nullptr), Z_OK);
    f.SetRopeTop(560);
  }
  // Puts a bubble of prototype k into a cell as a placement would.
  void Put(int col, int row, int k) {
    CBubble& cell = field.Cell(col, row);
    cell = field.Prototype(k);
    cell.SetIndex(k);
    cell.SetRect(field.CellRect(row, col));
    ++field.m_nTotalBubbleCount;
  }
  // A shot of prototype k at a position with a velocity.
  CBubble Shot(int k, double x, double y, double dx, double dy) {
    CBubble b = field.Prototype(k);
    b.SetIndex(k);
    b.SetPosition(x, y);
    b.SetVelocity(dx, dy);
    return b;
  }
  int Occupied() const {
    int n = 0;
    for (int r = field.GetFirstRow(); r < field.GetRows(); ++r)
      for (int c = 0; c < field.GetCols(); ++c) n += field.Cell(c, r).IsOccupied() ? 1 : 0;
    return n;
  }

  CBubbleField field;
  RecordingGun gun;
};

// Writes sections into a new document of the gui store.
class GuiSections {
 public:
  GuiSections() { m_doc = GuiStore().NewDocument(0); }
  ~GuiSections() { GuiStore().RemoveAll(); }
  GuiSections& Section(const std::string& name, std::initializer_list<std::pair<const char*, std::string>> keys) {
    const int i = GuiStore().AddSection(m_doc, name.c_str(), 256);
    EXPECT_GE(i, 0) << name;
    if (i < 0) return *this;
    CInoSection* s = GuiStore().GetSection(i);
    for (const auto& kv : keys) s->SetValue(kv.first, kv.second.c_str());
    return *this;
  }

 private:
  int m_doc = -1;
};

// The built packages of the game: registered once per process (gui and
// sound); LoadGameTexts fills the gui store from the gui package's texts
// and the sound store from the sound package's.
inline void AddGamePackages() {
  static const bool added = [] {
    for (const char* name : {"orbello_sound.pak", "orbello_gui.pak"}) {
      const std::string pak = std::string(ZEPH_BINARY_DIR) + "/data/" + name;
      EXPECT_GE(g_ResPackList.AddPack(plat::Utf8ToUtf16(pak).c_str()), 0) << pak << ": build zeph_data";
    }
    return true;
  }();
  (void)added;
}

inline void LoadDescription(CInoFile& store, uint32_t id) {
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(g_ResPackList.ReadItem(id, &block, &size)) << id;
  ASSERT_GE(store.LoadFromMemory(block, static_cast<int>(size), u"mem"), 0) << id;
}

inline void LoadGameTexts() {
  AddGamePackages();
  GuiStore().RemoveAll();
  SoundStore().RemoveAll();
  LoadDescription(GuiStore(), 1200001);
  LoadDescription(GuiStore(), 1200002);
  LoadDescription(GuiStore(), 1200003);
  LoadDescription(SoundStore(), 30001);
}

}  // namespace bubbletest
