/*
 * Runs one level of the paddle game for the game state. It owns the paddle, ball kind, balls,
 * items, rockets, effects and background, and it only borrows the level, its brick field and the
 * sprites. Update runs a fixed order each tick: input, field, balls, items, rockets, effects, then
 * the life and death countdowns. A pending level change stops the rest of that tick. Clear drops
 * everything that belongs to a level. StartLevel rebuilds it all and draws the first frame.
 */
#include "minigames/paddle/manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "minigames/paddle/ball.h"
#include "minigames/paddle/bricks.h"
#include "minigames/paddle/effects.h"
#include "minigames/paddle/game_sprites.h"
#include "minigames/paddle/game_state.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/items.h"
#include "minigames/paddle/paddle.h"
#include "minigames/paddle/random_seed.h"
#include "minigames/shell/sound_pool.h"
#include "platform/kit/blit.h"

using namespace caromix;

namespace {

// Drops the finished entries, keeping the order of the others.
template <class T, class Done>
void Compact(std::vector<std::unique_ptr<T>>& list, Done done) {
  // Null entries are dropped as well.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const std::unique_ptr<T>& p) { return !p || done(*p); }),
             list.end());
}

}  // namespace

CCaromixManager::CCaromixManager() {
  const int b = LevelCount() / 5;
  // For example, 50 levels give b = 10 and thresholds 1, 11, 21, 31, 41. With fewer than 5 levels,
  // every threshold is 1.
  for (int i = 0; i < 5; ++i) m_thresholds[i] = i * b + 1;
  CSoundPool::Instance().PreloadAll();
}

CCaromixManager::~CCaromixManager() {
  Clear();
  CSoundPool::Instance().StopMusicById(66200);
  m_pBackground.reset();
}

void CCaromixManager::SetSurface(plat::Surface* surface) {
  Clear();
  m_pSurface = surface;
}

int CCaromixManager::BackgroundIndex(int level) const {
  for (int i = 4; i >= 0; --i)
    if (level >= m_thresholds[i]) return i + 1;
  return 1;
}

int CCaromixManager::StartLevel(CLevel* level, CPaddleGameState* state) {
  // A finished game is refused before anything is cleared, so the current state stays as it is.
  if (state != nullptr && state->IsOver()) return 0;
  Clear();
  if (level == nullptr || state == nullptr) return 0;
  m_pLevel = level;
  m_pState = state;
  m_pSprites = level->Sprites();
  m_pField = &level->Field();
  m_pField->SetManager(this);
  m_pPaddle = std::make_unique<CPaddle>(this);
  m_pBallKind = std::make_unique<CBallKind>(this);
  // Reset empties the lists and adds the first stuck ball.
  Reset();
  char section[32];
  // The section name "backgroundN" comes from the level's band. Without that section, no
  // background is drawn and the frame is filled black.
  std::snprintf(section, sizeof section, "background%d", BackgroundIndex(state->GetLevel()));
  if (GuiStore().FindSection(section) != nullptr) LoadBackground(section);
  else m_pBackground.reset();
  Draw();
  return 1;
}

void CCaromixManager::DeleteAll() {
  m_balls.clear();
  m_items.clear();
  m_rockets.clear();
  m_effects.clear();
}

int CCaromixManager::Clear() {
  // Gives 0 when no level is running.
  if (m_pLevel == nullptr) return 0;
  // The level may be gone already (the game state frees it before it starts
  // the next one): nothing of it is touched here.
  m_pLevel = nullptr;
  m_pField = nullptr;
  m_pPaddle.reset();
  m_pLifeLost.reset();
  DeleteAll();
  m_pBallKind.reset();
  m_bFallingBricks = false;
  // -1 means that no death countdown is running.
  m_nDeathCountdown = -1;
  m_bItemsAllowed = true;
  m_nRocketCountdown = 0;
  m_bNextLevelPending = false;
  return 1;
}

void CCaromixManager::Reset() {
  DeleteAll();
  if (m_pPaddle) m_pPaddle->Reset();
  if (m_pBallKind) m_pBallKind->Reset();
  AddStuckBall();
  m_bFallingBricks = false;
  m_nDeathCountdown = -1;
  m_bItemsAllowed = true;
  m_nRocketCountdown = 0;
}

void CCaromixManager::AddStuckBall() {
  // Beyond kMaxBalls, no ball is added.
  if (static_cast<int>(m_balls.size()) < kMaxBalls) m_balls.push_back(std::make_unique<CBall>(42, 1, this));
}

CBall* CCaromixManager::AddFreeBall(int x, int y, int angle) {
  if (static_cast<int>(m_balls.size()) >= kMaxBalls) return nullptr;
  m_balls.push_back(std::make_unique<CBall>(42, 0, this));
  CBall* b = m_balls.back().get();
  b->SetPosition(x, y);
  b->SetAngle(angle);
  return b;
}

int CCaromixManager::LoadBackground(const char* section) {
  m_pBackground.reset();
  const CInoSection* s = GuiStore().FindSection(section != nullptr ? section : "background");
  if (s == nullptr) return ZE_FAIL;
  // The all-ones default marks a missing "image" key.
  const uint32_t id = s->GetUInt("image", 0xFFFFFFFFu);
  void* block = nullptr;
  uint32_t size = 0;
  if (id == 0xFFFFFFFFu || !g_ResPackList.ReadItem(id, &block, &size)) return ZE_FAIL;
  auto image = std::make_unique<CImageSurface>();
  if (image->LoadFromMemory(0, block, size) != Z_OK) return ZE_FAIL;
  m_pBackground = std::move(image);
  return 0;
}

void CCaromixManager::Update(int flags, int stylusX) {
  if (m_pLevel == nullptr) return;
  // New items are allowed only on ticks that start with no items on screen, but several can appear
  // within such a tick.
  m_bItemsAllowed = m_items.empty();
  // Stylus pixels are converted to field units.
  PaddleInput(flags, stylusX * kUnitsPerPixel);
  m_pField->Tick();
  UpdateBalls();
  // A false result means that the level changed and the lists were emptied, so nothing else runs
  // this tick.
  if (!UpdateItems()) return;
  UpdateRockets();
  UpdateEffects();
  // Stops if the level was cleared during the passes above.
  if (m_pLevel == nullptr) return;
  // When the life-lost effect ends, a life is taken and the level restarts with a stuck ball.
  if (m_pLifeLost && m_pLifeLost->IsDone()) {
    m_pLifeLost.reset();
    if (m_pState != nullptr) m_pState->LoseLife();
    Reset();
  }
  // Losing the last ball starts the life-lost effect once, and the effect's presence blocks a
  // repeat.
  if (m_balls.empty() && !m_pLifeLost) {
    StartLifeLost();
    PlayPoolSound(65602);
  }
  // Both countdowns drop by 48 a tick and hold at 0. For example, 400 goes 352, 304, ... 16, 0,
  // which takes 9 ticks.
  if (m_nRocketCountdown > 0) m_nRocketCountdown = std::max(m_nRocketCountdown - kTickTime, 0);
  if (m_nDeathCountdown > 0) m_nDeathCountdown = std::max(m_nDeathCountdown - kTickTime, 0);
  // An expired death countdown costs a life and removes all balls. Reset then puts the countdown
  // back to -1.
  if (m_nDeathCountdown == 0 && !m_pLifeLost) {
    StartLifeLost();
    m_balls.clear();
  }
}

void CCaromixManager::StartLifeLost() {
  m_pLifeLost = std::make_unique<CLifeLostEffect>(m_pPaddle->GetLeftEdge(), m_pPaddle->GetRightEdge());
}

void CCaromixManager::PaddleInput(int flags, int x) {
  // Input is ignored while a life is being lost.
  if (m_pLifeLost) return;
  int move = 0;
  if ((flags & kInputLeft) != 0) move |= CPaddle::kLeft;
  if ((flags & kInputRight) != 0) move |= CPaddle::kRight;
  if ((flags & kInputStylus) != 0) move |= CPaddle::kStylus;
  m_pPaddle->Move(move, x);
  const bool anyStuck = std::any_of(m_balls.begin(), m_balls.end(), [](const auto& b) { return b->IsStuck() != 0; });
  // The gun fires by itself whenever no ball is stuck, subject to the rocket countdown.
  if (m_pPaddle->HasGun() && !anyStuck) FireRockets();
  if ((flags & kInputFire) != 0) {
    int released = 0;
    for (auto& b : m_balls) {
      if (b->IsStuck() == 0) continue;
      b->SetStuck(0);
      PlayPoolSound(65612);
      ++released;
    }
    // The countdown is set before FireRockets, so a press that releases balls does not also fire
    // rockets.
    if (released > 0) m_nRocketCountdown = 400;
    FireRockets();
  }
}

void CCaromixManager::UpdateBalls() {
  for (size_t i = 0; i < m_balls.size(); ++i) {
    CBall& b = *m_balls[i];
    const int result = b.Step();
    // With falling bricks on, each paddle touch drops the bricks.
    if ((result & CBall::kTouchedPaddle) != 0 && m_bFallingBricks && m_pField != nullptr) m_pField->DropBricks();
  }
  Compact(m_balls, [](const CBall& b) { return b.IsLost() != 0; });
}

bool CCaromixManager::UpdateItems() {
  m_bInItemPass = true;
  // By index: a caught item's effect may add items to this list.
  for (size_t i = 0; i < m_items.size() && !m_bNextLevelPending; ++i) m_items[i]->Tick();
  m_bInItemPass = false;
  Compact(m_items, [](const CBonusItem& it) { return it.IsDone(); });
  return !RunPendingLevelChange();
}

bool CCaromixManager::RunPendingLevelChange() {
  if (!m_bNextLevelPending) return false;
  m_bNextLevelPending = false;
  // NextLevel either starts the next level, which clears the manager first, or clears it when the
  // game is won. Either way, the lists are emptied.
  if (m_pState != nullptr) m_pState->NextLevel();
  else Clear();
  return true;
}

void CCaromixManager::UpdateRockets() {
  for (size_t i = 0; i < m_rockets.size(); ++i) m_rockets[i]->Tick();
  Compact(m_rockets, [](const CRocket& r) { return r.IsDone(); });
}

void CCaromixManager::UpdateEffects() {
  for (auto& e : m_effects) e->Tick();
  Compact(m_effects, [](const CEffect& e) { return e.IsFinished(); });
  if (m_pLifeLost) m_pLifeLost->Tick();
}

void CCaromixManager::FireRockets() {
  // A volley needs a level, a gun, an expired countdown and room for both rockets.
  if (m_pLevel == nullptr || !m_pPaddle || !m_pPaddle->HasGun() || m_nRocketCountdown != 0 ||
      static_cast<int>(m_rockets.size()) + 2 > kMaxRockets)
    return;
  m_rockets.push_back(std::make_unique<CRocket>(m_pPaddle->GetLeftEdge() + 400, CPaddle::kTop, this));
  m_rockets.push_back(std::make_unique<CRocket>(m_pPaddle->GetRightEdge() - 400, CPaddle::kTop, this));
  m_nRocketCountdown = 400;
  // The sound is one of four consecutive ids, picked by the low two bits of Random().
  PlayPoolSound(65608 + static_cast<uint32_t>(Random() & 3));
}

void CCaromixManager::SplitBalls(int count, int size, int num, int den) {
  if (count <= 0 || den == 0) return;
  // For example, 8 copies are 50 steps apart, and 2 copies are 201 steps apart, which is opposite
  // directions.
  const int step = kAngleSteps / count;
  std::vector<std::unique_ptr<CBall>> old;
  old.swap(m_balls);
  std::vector<std::unique_ptr<CBall>> copies;
  // Slots are counted as the balls were: the old ones and the copies so far.
  for (auto& ball : old) {
    int angle = ball->GetAngle() + 100;
    int made = 0;
    for (int k = 0; k < count && static_cast<int>(old.size() + copies.size()) < kMaxBalls; ++k, angle += step) {
      auto copy = std::make_unique<CBall>(angle, *ball, this);
      // The speed is rounded down to a multiple of 64. For example, 1000 with 5/4 gives 15*5/4 =
      // 18, times 64 = 1152.
      copy->SetSpeed(num * (ball->GetSpeed() / 64) / den * 64);
      copies.push_back(std::move(copy));
      ++made;
    }
    // A ball that got no copy stays: at the limit a split never loses balls.
    if (made == 0) m_balls.push_back(std::move(ball));
  }
  // Originals that got copies are freed with `old`. The kept originals come first, followed by all
  // copies.
  for (auto& c : copies) m_balls.push_back(std::move(c));
  if (m_pBallKind) m_pBallKind->SetSize(size);
}

void CCaromixManager::SetAllBallsSpeed(int up) {
  for (auto& b : m_balls) {
    if (up == 1) b->SpeedUp();
    else b->SlowDown();
  }
}

void CCaromixManager::AddScore(int code) {
  if (m_pState != nullptr) m_pState->AddPoints(code);
}

void CCaromixManager::AddItem(int id, int x, int y, int vx, int vy) {
  // Items are refused when they are not allowed this tick, when the id is negative, or when the
  // list is full.
  if (m_pLevel == nullptr || !m_bItemsAllowed || id < 0 || static_cast<int>(m_items.size()) >= kMaxItems) return;
  m_items.push_back(std::make_unique<CBonusItem>(id, x, y, vx, vy, this));
}

void CCaromixManager::ApplyItem(int id) {
  if (m_pLevel == nullptr) return;
  // The death item has its own sound. The others sound by their goodness, and neutral ids play
  // nothing.
  if (id == 1) PlayPoolSound(65602);
  else if (ItemGoodness(id) > 0) PlayPoolSound(65604);
  else if (ItemGoodness(id) < 0) PlayPoolSound(65600);
  CPaddle& paddle = *m_pPaddle;
  CBallKind& kind = *m_pBallKind;
  switch (id) {
    case 0: SplitBalls(8, kind.Size(), 5, 4); break;
    case 1:
      // The countdown starts only when none is running. One that has already expired at 0 is not
      // restarted.
      if (m_nDeathCountdown < 0) m_nDeathCountdown = 400;
      break;
    case 2: m_pField->ExpandExplosives(); break;
    // The segment count doubles, capped at kMaxSegments.
    case 3: paddle.SetSegments(std::min(paddle.GetSegments() * 2, CPaddle::kMaxSegments)); break;
    case 4:
      if (m_pState != nullptr) m_pState->AddLife();
      break;
    case 5: m_bFallingBricks = true; break;
    case 6: SetAllBallsSpeed(1); break;
    case 7: kind.SetFire(1); break;
    case 8: paddle.SetCatch(1); break;
    case 9: kind.SetSize(2); break;
    case 10:
      // The level changes once the item pass is over: the pass must not run
      // on over lists that the change empties.
      m_bNextLevelPending = true;
      if (!m_bInItemPass) RunPendingLevelChange();
      break;
    case 11: m_pField->SetOffExplosives(); break;
    case 12:
      paddle.SetGun(1);
      // Resetting the countdown lets the gun fire on the next call.
      m_nRocketCountdown = 0;
      break;
    // For example, 6 becomes 4, 4 becomes 3, 3 becomes 2, and 2 stays 2.
    case 13: paddle.SetSegments(std::max((paddle.GetSegments() + 1) * 2 / 3, 1)); break;
    case 14: SetAllBallsSpeed(0); break;
    case 15: kind.SetSize(1); break;
    case 16: SplitBalls(2, kind.Size(), 1, 1); break;
    case 17: kind.SetThrough(1); break;
    case 18: m_pField->TurnIndestructible(4); break;
    case 19: m_pField->Zap(); break;
    default: break;
  }
}

void CCaromixManager::AddSparks(int x, int y, int angle) {
  if (static_cast<int>(m_effects.size()) >= kMaxEffects) return;
  // Sparks fan out 100 steps either side of the angle and are dropped when the effect list is
  // full.
  m_effects.push_back(std::make_unique<CParticleBurst>(x, y, angle - 100, angle + 100, 15, 45, 250, 500, 12, this));
}

void CCaromixManager::AddBrickDebris(int column, int row, bool byForce) {
  if (static_cast<int>(m_effects.size()) >= kMaxEffects) return;
  // This is the cell's origin plus the offsets also used for released items. A forced break shows
  // an animation, and other breaks show particles over the full turn.
  const int x = column * CBrickField::kCellWidth + 960, y = row * CBrickField::kCellHeight + 512;
  if (byForce) m_effects.push_back(std::make_unique<CBurstAnimation>(x, y, 30053, m_pSprites, this));
  else m_effects.push_back(std::make_unique<CParticleBurst>(x, y, 0, 402, 15, 45, 250, 500, 20, this));
}

bool CCaromixManager::AnyBallOnPaddle() const {
  if (!m_pPaddle) return false;
  return std::any_of(m_balls.begin(), m_balls.end(),
                     [this](const auto& b) { return b->IsStuck() == 0 && m_pPaddle->HitTest(*b); });
}

void CCaromixManager::ResetLoopDetectors() {
  for (auto& b : m_balls) b->LoopDetector().Clear();
}

int CCaromixManager::IsLevelCleared() {
  // Gives 1 when no level is running. When the field is cleared, it also clears the manager.
  if (m_pLevel == nullptr) return 1;
  if (m_pField->IsCleared()) {
    Clear();
    return 1;
  }
  return 0;
}

void CCaromixManager::Draw() {
  if (m_pLevel == nullptr || m_pSurface == nullptr) return;
  plat::Surface& s = *m_pSurface;
  if (m_pSprites != nullptr) m_pSprites->AnimateAll();
  // Without a background the frame starts black rather than on the last one.
  if (m_pBackground) plat::Blit(s, 0, 0, *m_pBackground);
  else s.Fill(0);
  m_pField->Draw(s);
  // The paddle is skipped while the life-lost effect hides it.
  if (!m_pLifeLost || m_pLifeLost->IsPaddleHidden() == 0) m_pPaddle->Draw(s);
  if (m_pLifeLost) m_pLifeLost->Draw(s);
  for (size_t i = 0; i < m_balls.size(); ++i) m_balls[i]->Draw(s);
  for (auto& it : m_items) it->Draw(s);
  for (auto& r : m_rockets) r->Draw(s);
  for (auto& e : m_effects) e->Draw(s);
  // The panel is drawn last, so it stays on top of the field.
  if (m_pState != nullptr) m_pState->DrawPanel(s);
}
