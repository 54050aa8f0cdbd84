/*
 * Runs one bubble game inside a window. Create starts a saved, puzzle or classic game. Each Tick
 * steps the flying shot, the field and the gun, and moves the state to lost or cleared. Input aims
 * and fires, and the destructor reports earnings and saves. Field and gun are always replaced
 * together by NewField, while the window keeps the shot in flight, a shot counter driving pushes
 * and new rows, and the difficulty values. The saved game is an ino document holding "maingame",
 * the field's and gun's own sections, and "finalize".
 */
#include "minigames/bubble/windows/game_wnd.h"

#include <algorithm>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "suite/game_services.h"
#include "minigames/shell/sound_pool.h"
#include "platform/kit/blit.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

const CGameEarnings kOrbelloEarnings = {"Orbello", "water"};

namespace {

constexpr uint32_t kLossFadeColor = 0x141414;
constexpr uint32_t kAboutStyle = 0x30000;  // an information box, its text centred

// Shot intervals are divisors of the shot counter.
int Interval(int v) { return std::max(1, v); }

// Gives an empty string when the section is null or lacks the key, so callers can compare and
// store it directly.
std::string SectionText(const CInoSection* s, const char* key) {
  const char* v = s ? s->FindValue(key) : nullptr;
  return v ? v : "";
}

}  // namespace

// Missing keys take the defaults given here. The name is stored only when the section exists,
// which is how StartClassic tells whether a difficulty was chosen.
void CDifficultySettings::Load(const char* section) {
  const CInoSection* s = section ? GuiStore().FindSection(section) : nullptr;
  if (s == nullptr) return;
  m_name = section;
  m_nFieldCols = s->GetInt("m_nFieldCols", 10);
  m_nFieldInitRows = s->GetInt("m_nFieldInitRows", 3);
  m_nShootsToFieldDown = s->GetInt("m_nShootsToFieldDown", 20);
  m_nShootsToNewRow = s->GetInt("m_nShootsToNewRow", 40);
  m_nGunAmmoSize = s->GetInt("m_nGunAmmoSize", 30);
  m_nMaxAmmoBomb = s->GetInt("m_nMaxAmmoBomb", 5);
  m_nMaxAmmoPointers = s->GetInt("m_nMaxAmmoPointers", 5);
  m_nMaxAmmoMulticolors = s->GetInt("m_nMaxAmmoMulticolors", 5);
  m_nShowNextAmmo = s->GetInt("m_nShowNextAmmo", 3);
  m_nShootsToTraceOff = s->GetInt("m_nShootsToTraceOff", 3);
}

CBubbleGameWnd::CBubbleGameWnd() { NewField(); }

// Reporting and saving happen only for a window whose Create finished. The about box is deleted
// here, and focus goes back to the parent if this window held it.
CBubbleGameWnd::~CBubbleGameWnd() {
  if (m_bCreated) {
    ReportEarnings();
    SaveGame();
  }
  delete m_about.Get();
  if (GetFocusWnd() == this) SetFocus(m_pParent);
}

void CBubbleGameWnd::NewField() {
  m_field = std::make_unique<CBubbleField>();
  m_gun = std::make_unique<CBubbleGun>();
}

void CBubbleGameWnd::ReadLayout() {
  const CInoSection* s = GuiStore().FindSection("main_wnd");
  if (s == nullptr) return;
  m_fieldRect = plat::Rect{s->GetInt("wndTopX", 0), s->GetInt("wndTopY", 0), s->GetInt("wndBotX", 240),
                           s->GetInt("wndBotY", 320)};
  m_infoRect = plat::Rect{s->GetInt("infoTopX", 0), s->GetInt("infoTopY", 0), s->GetInt("infoBotX", 0),
                          s->GetInt("infoBotY", 0)};
  m_gameMode = SectionText(s, "gamemode");
  m_nRotateIncrease = s->GetInt("rotateIncrease", 100);
  m_nRotateTurboStep = s->GetInt("rotateTurboStep", 100);
  m_nRotateSwitch = s->GetInt("rotateSwitch", 10);
}

// The start requests fall through in order: a failed continue or puzzle start turns into a classic
// start, so a failed start ends as a new classic game.
ZRESULT CBubbleGameWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style | kWndStyleOverlay);
  m_storeName = "OrbelloStdStore";
  ReadLayout();
  if (m_nGameState == kStartContinue) {
    if (LoadGame() == Z_OK) {
      m_gun->Reload(false);
      m_field->SetGun(m_gun.get());
    } else {
      m_nGameState = kStartClassic;
    }
  }
  if (m_nGameState == kStartPuzzle) {
    if (StartPuzzleLevel(m_puzzleSet + "_" + std::to_string(m_nPuzzleLevel)) == Z_OK) {
      m_gun->Reload(false);
      m_field->SetGun(m_gun.get());
      m_field->SetPuzzle(true);
    } else {
      m_nGameState = kStartClassic;
    }
  }
  if (m_nGameState == kStartClassic) StartClassic();
  if (const CInoSection* b = GuiStore().FindSection("mainwnd_menu_btn"))
    m_menuButton.CreateFromSection(kMenuButtonId, nullptr, this, 0x202, b);
  m_shot.Kill();
  SetFocus(this);
  // Play begins whatever start request was given; m_bCreated lets the destructor report and save.
  m_nGameState = kPlaying;
  m_bCreated = true;
  PlayGameMusic();
  return Z_OK;
}

// A new classic game. A start that failed part-way leaves nothing behind: the
// field and the gun are made anew, with the fallback difficulty when none
// was given.
void CBubbleGameWnd::StartClassic() {
  NewField();
  m_nGameType = kClassic;
  m_nStartScore = 0;
  if (m_settings.GetName().empty()) m_settings.Load(kFallbackDifficulty);
  const CDifficultySettings& d = m_settings;
  m_field->Create(m_fieldRect.left, m_fieldRect.top, m_fieldRect.right, m_fieldRect.bottom, 5, d.m_nFieldCols,
                  m_storeName.c_str());
  m_gun->Init(m_field.get(), d.m_nGunAmmoSize, d.m_nShowNextAmmo, d.m_nMaxAmmoBomb, d.m_nMaxAmmoMulticolors,
              d.m_nMaxAmmoPointers);
  m_gun->Reload(true);
  m_field->SetGun(m_gun.get());
  m_field->SetPuzzle(false);
  for (int i = 0; i < d.m_nFieldInitRows; ++i) m_field->AddRow();
  m_field->SetShootsToTraceOff(d.m_nShootsToTraceOff);
  m_nShootCounter = 1;
}

void CBubbleGameWnd::PlayGameMusic() { CSoundPool::Instance().PlayMusic(kGameMusic, kBubbleVolume, 0); }

void CBubbleGameWnd::SetStartScore(int score) {
  m_gun->SetScore(score);
  m_nStartScore = score;
}

void CBubbleGameWnd::SetShotIntervals(int fieldDown, int newRow) {
  m_settings.m_nShootsToFieldDown = Interval(fieldDown);
  m_settings.m_nShootsToNewRow = Interval(newRow);
}

void CBubbleGameWnd::Fire() {
  if (IsShotFlying() || m_gun->GetState() != CBubbleGun::kReady) return;
  m_shot = m_gun->Fire();
}

// Every placed shot advances the counter. When it reaches a multiple of the field-down interval
// the field is pushed down and the counter bumped once more: with interval 20, the shot that makes
// it 20 pushes the field and leaves 21. New rows work the same way with their own interval.
void CBubbleGameWnd::PlacedShot() {
  ++m_nShootCounter;
  m_shot.Kill();
  if (m_nShootCounter % Interval(m_settings.m_nShootsToFieldDown) == 0) {
    m_field->PushDown();
    ++m_nShootCounter;
  }
  if (m_nShootCounter % Interval(m_settings.m_nShootsToNewRow) == 0) {
    m_field->AddRow();
    ++m_nShootCounter;
  }
}

ZRESULT CBubbleGameWnd::Tick(uint32_t) {
  // While the about box is open nothing advances, not even the loss countdown.
  if (m_about.Get() != nullptr) return Z_OK;
  if (m_nGameState == kPlaying) {
    // An empty field counts as cleared only after its falling and dying bubbles are gone.
    if (m_field->m_nTotalBubbleCount <= 0) {
      if (m_field->Falling().empty() && m_field->Dying().empty()) m_nGameState = kCleared;
    } else if (IsShotFlying() && m_field->StepShot(&m_shot) == 1) {
      PlacedShot();
    }
    // A field that was just cleared is not lost.
    if (m_nGameState == kPlaying && m_field->IsLost()) {
      m_nGameState = kLost;
    } else if (m_nGameState == kPlaying) {
      m_field->Tick();
      m_gun->Tick();
      if (m_bLeftHeld || m_bRightHeld) {
        // Holding a direction rotates by the first step each tick. After m_nRotateSwitch ticks the
        // step grows by the turbo step every tick: with 100, 100 and 10 that gives eleven ticks of
        // 100, then 200, 300 and so on.
        if (m_nHeldTicks > m_nRotateSwitch) m_nRotateStep += m_bLeftHeld ? -m_nRotateTurboStep : m_nRotateTurboStep;
        m_gun->Rotate(m_nRotateStep);
        ++m_nHeldTicks;
      }
    }
  }
  // A loss waits kLossTicks ticks, while the overlay fades, before the parent hears of it along
  // with the score.
  if (m_nGameState == kLost && --m_nLossCountdown <= 0) NotifyParent(kNotifyLost, m_gun->GetScore(), 0);
  if (m_nGameState == kCleared) {
    if (m_nGameType == kClassic)
      NotifyParent(kNotifyClassicCleared, m_gun->GetScore(), 0);
    else
      NotifyParent(kNotifyPuzzleCleared, 0, 0);
  }
  return Z_OK;
}

// Pressing a direction restarts the hold count and the rotate step; any of the four fire keys
// fires.
int32_t CBubbleGameWnd::KeyDown(int32_t code, uint32_t) {
  switch (code) {
    case kWndKeyLeft:
      m_bLeftHeld = true;
      m_nHeldTicks = 0;
      m_nRotateStep = -m_nRotateIncrease;
      break;
    case kWndKeyRight:
      m_bRightHeld = true;
      m_nHeldTicks = 0;
      m_nRotateStep = m_nRotateIncrease;
      break;
    case kWndKeyStart:
    case kWndKeyA:
    case kWndKeyB:
    case kWndKeyC:
      Fire();
      break;
    default:
      break;
  }
  return 0;
}

int32_t CBubbleGameWnd::KeyUp(int32_t code, uint32_t) {
  if (code == kWndKeyLeft) m_bLeftHeld = false;
  if (code == kWndKeyRight) m_bRightHeld = false;
  return 0;
}

ZRESULT CBubbleGameWnd::PenDown(int x, int y, const ZPoint* screenPt) {
  if (m_nGameState == kLost) return 0;
  // The info rectangle is tested against the screen point when one is given, else the window
  // point, edges included; other taps go to the gun.
  const int sx = screenPt ? screenPt->x : x, sy = screenPt ? screenPt->y : y;
  if (sx >= m_infoRect.left && sx <= m_infoRect.right && sy >= m_infoRect.top && sy <= m_infoRect.bottom) {
    ShowAbout();
    return 0;
  }
  m_gun->PenDown(x, y);
  return 0;
}

void CBubbleGameWnd::ShowAbout() {
  if (m_about.Get() != nullptr) return;
  // Its answer comes here, not to the root window: OK only closes it.
  CMessageBox* box = CMessageBox::Open(kAboutBoxId, kAboutText, kAboutStyle, GuiStore().FindSection("message_box"), this);
  if (box == nullptr) return;
  m_about = CWndRef(box);
}

ZRESULT CBubbleGameWnd::PenUp(int, int, const ZPoint*) {
  // A pen release that the gun reports as a fire request fires only when no shot is flying.
  if (m_gun->PenUp() == CBubbleGun::kFireRequest && !IsShotFlying()) m_shot = m_gun->Fire();
  return 0;
}

ZRESULT CBubbleGameWnd::PenMove(int x, int y, const ZPoint*) {
  m_gun->PenMove(x, y);
  return 0;
}

intptr_t CBubbleGameWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  if (type == kWndMsgPressed) {
    if (a == kMenuButtonId) NotifyParent(kNotifyMenu, 0, 0);
    return 0;
  }
  // The about box's answer clears the reference, which lets Tick run again.
  if (type == kWndMsgBoxAnswer && reinterpret_cast<const CBaseWnd*>(p) == m_about.Address()) {
    m_about.Reset();
    return 0;
  }
  return kWndAnswer;
}

ZRESULT CBubbleGameWnd::Draw(plat::Surface& target, int, int, intptr_t) {
  const plat::Rect clip = target.Clip();
  // Clipping is lifted while field, gun and shot draw, and the caller's clip is put back
  // afterwards.
  target.SetClip(nullptr);
  m_field->Draw(&target);
  m_gun->Draw(&target);
  if (IsShotFlying()) m_shot.Draw(&target);
  target.SetClip(&clip);
  return Z_OK;
}

ZRESULT CBubbleGameWnd::DrawOverlay(plat::Surface& target, int, int, intptr_t) {
  if (m_nGameState != kLost) return Z_OK;
  // Only a lost game gets the overlay. Opacity is used before it grows, so frames go 0, 17, 34 …
  // 136, then stay at 150.
  plat::FillRect(target, nullptr, plat::ColorRefTo565(kLossFadeColor), m_nFadeOpacity);
  m_nFadeOpacity = std::min(m_nFadeOpacity + kFadeStep, kFadeMax);
  return Z_OK;
}

// --- saved game ------------------------------------------------------------------

std::string CBubbleGameWnd::SavePath() const { return GetProgramFolder().ToUtf8() + "gamestate.ino"; }

// Writes the whole document in one call at the end; a game marked over deletes the file instead.
ZRESULT CBubbleGameWnd::SaveGame() {
  const std::string path = SavePath();
  if (m_bGameOver) {
    // Nothing to resume.
    plat::DeleteFile(path);
    return Z_OK;
  }
  CInoFile doc;
  const int d = doc.NewDocument(1);
  // Adds a top-level section to document d and returns it, or null when adding failed, so each
  // block below is skipped on failure.
  auto add = [&](const char* name) {
    const int i = doc.AddSection(d, name, CInoFile::kSectionRoom);
    return i >= 0 ? doc.GetSection(i) : nullptr;
  };
  if (CInoSection* s = add("maingame")) {
    s->SetValue("gamemode", m_gameMode.c_str());
    s->SetInt("gametype", m_nGameType);
    if (m_nGameType == kClassic) {
      s->SetValue("m_sSecName", m_settings.GetName().c_str());
    } else {
      s->SetValue("pzl_lvl_name", m_puzzleSet.c_str());
      s->SetInt("pzl_lvl_num", m_nPuzzleLevel);
    }
    s->SetValue("bubblestore", m_storeName.c_str());
    s->SetInt("m_nShootCounter", m_nShootCounter);
    s->SetInt("m_nShootsToFieldDown", m_settings.m_nShootsToFieldDown);
    s->SetInt("m_nShootsToNewRow", m_settings.m_nShootsToNewRow);
    s->SetInt("m_nMaxAmmoBomb", m_settings.m_nMaxAmmoBomb);
    s->SetInt("m_nMaxAmmoPointers", m_settings.m_nMaxAmmoPointers);
    s->SetInt("m_nMaxAmmoMulticolors", m_settings.m_nMaxAmmoMulticolors);
  }
  m_field->Save(doc, d);
  m_gun->Save(doc, d);
  if (CInoSection* s = add("finalize")) s->SetInt("saved_ok", 1);
  doc.SaveDocument(d, plat::Utf8ToUtf16(path).c_str());
  return Z_OK;
}

// Fails when the file cannot be read, lacks "maingame" or "finalize", was saved under another game
// mode, or when the field or gun does not load. Create then starts a classic game, which makes
// field and gun anew.
ZRESULT CBubbleGameWnd::LoadGame() {
  CInoFile store;
  store.SetScramble(1);
  if (LoadOwnFile(store, CWideString(plat::Utf8ToUtf16(SavePath()).c_str()), "saved game", kMaxSavedGameBytes) < 0)
    return ZE_FAIL;
  const CInoSection* m = store.FindSection("maingame");
  if (m == nullptr || store.FindSection("finalize") == nullptr) return ZE_FAIL;
  if (SectionText(m, "gamemode") != m_gameMode) return ZE_FAIL;
  // Any stored type other than kPuzzle loads as classic.
  m_nGameType = m->GetInt("gametype", kClassic) == kPuzzle ? kPuzzle : kClassic;
  if (m_nGameType == kClassic) {
    m_settings.Load(SectionText(m, "m_sSecName").c_str());
  } else {
    m_puzzleSet = SectionText(m, "pzl_lvl_name");
    m_nPuzzleLevel = m->GetInt("pzl_lvl_num", 0);
  }
  m_nShootCounter = m->GetInt("m_nShootCounter", 1);
  // SetShotIntervals raises intervals below 1 to 1, since the counter is taken modulo them.
  SetShotIntervals(m->GetInt("m_nShootsToFieldDown", 10), m->GetInt("m_nShootsToNewRow", 20));
  m_settings.m_nMaxAmmoBomb = m->GetInt("m_nMaxAmmoBomb", 5);
  m_settings.m_nMaxAmmoPointers = m->GetInt("m_nMaxAmmoPointers", 5);
  m_settings.m_nMaxAmmoMulticolors = m->GetInt("m_nMaxAmmoMulticolors", 5);
  const std::string stored = SectionText(m, "bubblestore");
  m_storeName = stored.empty() ? "OrbelloStdStore" : stored;
  if (m_field->Load(store, m_fieldRect.left, m_fieldRect.top, m_fieldRect.right, m_fieldRect.bottom,
                    m_storeName.c_str()) != Z_OK ||
      m_gun->Load(m_field.get(), store) != Z_OK)
    return ZE_FAIL;
  // The loaded score becomes the start score, so only points won after resuming are reported.
  m_nStartScore = m_gun->GetScore();
  return Z_OK;
}

ZRESULT CBubbleGameWnd::StartPuzzleLevel(const std::string& level) {
  // The level needs a section named level+"_bubble_field" in the gui store; an empty name fails at
  // once.
  const CInoSection* s = level.empty() ? nullptr : GuiStore().FindSection((level + "_bubble_field").c_str());
  if (s == nullptr) return ZE_FAIL;
  m_nGameType = kPuzzle;
  m_nShootCounter = 1;
  // Puzzle games push down at the section's interval but add a row only every 30000 counted steps,
  // and allow no special ammo.
  SetShotIntervals(s->GetInt("m_nShootsToFieldDown", 10), 30000);
  m_settings.m_nMaxAmmoBomb = m_settings.m_nMaxAmmoPointers = m_settings.m_nMaxAmmoMulticolors = 0;
  if (m_field->LoadPuzzle(level.c_str(), m_fieldRect.left, m_fieldRect.top, m_fieldRect.right, m_fieldRect.bottom,
                          "OrbelloStdStore") != Z_OK ||
      m_gun->LoadPuzzleAmmo(m_field.get(), level.c_str()) != Z_OK)
    return ZE_FAIL;
  return Z_OK;
}

// Reports only a gain: score 250 over start 100 reports 150. With no gain nothing is written and
// Z_OK comes back.
ZRESULT CBubbleGameWnd::ReportEarnings() {
  const int amount = m_gun->GetScore() - m_nStartScore;
  if (amount < 1) return Z_OK;
  return WriteGameReport(kOrbelloEarnings, amount);
}
