/*
 * Runs one paddle game in a window: input handlers gather flags and a stylus x, Tick feeds them to
 * the manager once per game tick, and Draw lets the manager paint the back surface before copying
 * it out. The state, linked to the manager in Create, says when a game runs, ends or moves on a
 * level. The destructor then saves or deletes savedstate.ino and reports the points gained.
 */
#include "minigames/paddle/windows/game_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/ui/image_button.h"
#include "suite/game_services.h"
#include "minigames/paddle/random_seed.h"
#include "minigames/shell/earnings.h"
#include "minigames/shell/sound_pool.h"
#include "platform/kit/blit.h"
#include "platform/system/files.h"

namespace {

constexpr int kBackWidth = 480;
constexpr int kBackHeight = 640;
// Style of the menu button: keyed, 35 when a play-once look ends.
constexpr uint32_t kMenuButtonStyle = kWndStyleKeyedBlit | kButtonStyleNotifyAnimEnd;

}  // namespace

CWideString PaddleSavePath() {
  const CWideString& folder = GetProgramFolder();
  if (folder.IsEmpty()) return CWideString();
  CWideString path = folder;
  path += u"savedstate.ino";
  return path;
}

bool HasSavedPaddleGame() {
  const CWideString path = PaddleSavePath();
  if (path.IsEmpty()) return false;
  CInoFile store;
  // Reads the file scrambled, as SaveState writes it; a result of 0 or more counts as a saved
  // game.
  store.SetScramble(1);
  return LoadOwnFile(store, path, "saved game", kMaxSavedGameBytes) >= 0;
}

CPaddleGameWnd::CPaddleGameWnd() = default;

CPaddleGameWnd::~CPaddleGameWnd() {
  // The manager's surface pointer is cleared before the back surface it points to is freed.
  m_manager.SetSurface(nullptr);
  m_pBack.reset();
  if (m_state.IsOver()) DeleteSavedState();
  else SaveState(nullptr, 0);
  m_pMenuButton.reset();
  // Paid after saving, while the state still holds the score and the start score.
  PayEarnings();
  // Drops the focus if this window held it, so the focus is not left on a destroyed window.
  if (GetFocusWnd() == this) SetFocus(nullptr);
}

ZRESULT CPaddleGameWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style);
  caromix::SeedRandom();
  m_pBack = std::make_unique<CImageSurface>(kBackWidth, kBackHeight);
  m_manager.SetSurface(m_pBack.get());
  m_state.SetManager(&m_manager);
  if (const CInoSection* s = GuiStore().FindSection("mainwnd_menu_btn")) {
    m_pMenuButton = std::make_unique<CImageButton>();
    m_pMenuButton->CreateFromSection(kPaddleMenuButtonId, nullptr, this, kMenuButtonStyle, s);
    m_pMenuButton->m_pOwner = this;
  }
  SetFocus(this);
  return Z_OK;
}

ZRESULT CPaddleGameWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_pBack) return Z_OK;
  const plat::Rect oldClip = target.Clip();
  // The target's clip is lifted so the whole back surface is copied, then it is put back.
  target.SetClip(nullptr);
  m_manager.Draw();
  plat::Blit(target, x + m_rcWindow.left, y + m_rcWindow.top, *m_pBack);
  target.SetClip(&oldClip);
  return Z_OK;
}

ZRESULT CPaddleGameWnd::Tick(uint32_t) {
  // While the game is over, this repeats on every tick; zero or fewer lives reports a loss,
  // otherwise a win, with the score.
  if (m_state.IsOver()) {
    m_state.SetInProgress(0);
    NotifyParent(m_state.GetLives() <= 0 ? kPaddleGameLost : kPaddleGameWon, m_state.GetScore(), 0);
  }
  if (!m_state.IsRunning()) return Z_OK;
  // A hovering desktop pointer steers as a held stylus does.
  const uint32_t input = m_nInput | (m_bFollowPointer ? kInputStylus : 0);
  m_manager.Update(static_cast<int>(input), m_nStylusX);
  // Fire counts for one tick only; only a new key press or pen lift sets it again.
  m_nInput &= ~kInputFire;
  // Only a result of exactly 1 moves the state on to its next level.
  if (m_manager.IsLevelCleared() == 1) m_state.NextLevel();
  return Z_OK;
}

namespace {

uint32_t KeyFlag(int32_t code) {
  // Start and the A, B and C keys all fire; other keys give 0 and leave the flags as they are.
  switch (code) {
    case kWndKeyLeft: return CPaddleGameWnd::kInputLeft;
    case kWndKeyRight: return CPaddleGameWnd::kInputRight;
    case kWndKeyStart:
    case kWndKeyA:
    case kWndKeyB:
    case kWndKeyC: return CPaddleGameWnd::kInputFire;
    default: return 0;
  }
}

}  // namespace

int32_t CPaddleGameWnd::KeyDown(int32_t code, uint32_t) {
  const uint32_t flag = KeyFlag(code);
  if (flag & (kInputLeft | kInputRight)) m_bFollowPointer = false;  // the keys steer again
  m_nInput |= flag;
  return 0;
}

int32_t CPaddleGameWnd::KeyUp(int32_t code, uint32_t) {
  // A fire press stays latched until the next tick has fired: a press
  // released before it is not lost.
  m_nInput &= ~(KeyFlag(code) & ~kInputFire);
  return 0;
}

ZRESULT CPaddleGameWnd::PenDown(int x, int, const ZPoint*) {
  m_nStylusX = x;
  m_nInput |= kInputStylus;
  return Z_OK;
}

ZRESULT CPaddleGameWnd::PointerHover(int x, int, const ZPoint*) {
  m_nStylusX = x;
  // Hover sets no stylus flag; Tick adds it while the pointer is being followed.
  m_bFollowPointer = true;
  return Z_OK;
}

ZRESULT CPaddleGameWnd::PenUp(int, int, const ZPoint*) {
  // Lifting the stylus fires only when it went down here: the lift of the
  // tap that started the game (on the menu's button) reaches this window
  // too, and must not launch the ball before the player moved.
  if (m_nInput & kInputStylus) m_nInput |= kInputFire;
  m_nInput &= ~kInputStylus;
  return Z_OK;
}

ZRESULT CPaddleGameWnd::PenDoubleClick(int, int, const ZPoint*) { return Z_OK; }

ZRESULT CPaddleGameWnd::PenMove(int x, int, const ZPoint*) {
  // Only the x is stored; it steers while the stylus flag is set or the pointer is followed.
  m_nStylusX = x;
  return Z_OK;
}

intptr_t CPaddleGameWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // A base result of 0 is passed straight back; clicks are swallowed, and a press or a message of
  // the menu button's id asks the parent for the menu.
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  if (type == kWndMsgClick) return 0;
  if (type == kWndMsgPressed || type == static_cast<uint32_t>(kPaddleMenuButtonId)) NotifyParent(kPaddleGameMenu, 0, 0);
  return kWndAnswer;
}

void CPaddleGameWnd::PlayGameMusic() { CSoundPool::Instance().PlayMusic(kPaddleGameMusic, 50, 0); }

int CPaddleGameWnd::StartNewGame() {
  const int started = m_state.StartNewGame();
  if (started != 0) PlayGameMusic();
  return started;
}

void CPaddleGameWnd::ContinueSavedGame() {
  // A load result of 0 falls back to a new game; the music plays either way.
  if (m_state.LoadSavedGame(PaddleSavePath()) == 0) m_state.StartNewGame();
  PlayGameMusic();
}

void CPaddleGameWnd::PauseGame() { m_state.SetInProgress(0); }

void CPaddleGameWnd::ResumeGame() {
  m_state.SetInProgress(1);
  PlayGameMusic();
}

int CPaddleGameWnd::SaveState(CInoFile* store, int document) {
  CInoFile own;
  const CWideString path = PaddleSavePath();
  if (store == nullptr) {
    // The safe save replaces the old file only once the new one is whole.
    if (path.IsEmpty()) return ZE_FAIL;
    own.SetScramble(1);
    document = own.NewDocument(1);
    if (document < 0) return ZE_FAIL;
  }
  // With a store given, only its document is written and no file is saved, so the result is 0.
  CInoFile& target = store != nullptr ? *store : own;
  m_state.Save(target, document);
  // The status section goes in after the state's sections.
  if (CInoSection* s = target.GetSection(target.AddSection(document, "saved_status", 64))) s->SetInt("finalized", 1);
  if (store == nullptr && own.SaveDocument(document, path.c_str()) != 1) return ZE_FAIL;
  return 0;
}

void CPaddleGameWnd::DeleteSavedState() {
  const CWideString path = PaddleSavePath();
  if (!path.IsEmpty()) plat::DeleteFile(path.ToUtf8());
}

void CPaddleGameWnd::PayEarnings() {
  // A score of 1500 on a game that started at 1000 reports 500; no gain, or a loss, reports
  // nothing.
  const int amount = m_state.GetScore() - m_state.GetStartScore();
  if (amount > 0) WriteGameReport(kPaddleEarnings, amount);
}
