/*
 * Runs the end-of-game screen. Create reads "gameover_wnd", replaces the game music's piece with
 * the win music and shows the first picture with a countdown. Tick counts it down; at zero, or on
 * a tap while it counts, ShowSecondPicture swaps in the second picture and creates the yes and no
 * buttons. A countdown of -1 marks this second stage, so neither path repeats. OnMessage turns the
 * two buttons' clicks into pending commands.
 */
#include "island/windows/game_over_wnd.h"

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/island_app.h"

namespace {

// At this music volume and below no music plays.
constexpr int kSilentMusicVolume = 4;
constexpr int kMusicVolume = 64;

}  // namespace

CGameOverWnd::CGameOverWnd() = default;

CGameOverWnd::~CGameOverWnd() {
  g_GameMusic.StopMusic();
  g_GameMusic.UnloadMusic(true);
}

ZRESULT CGameOverWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection("gameover_wnd");
  if (m_pSection == nullptr) return ZE_NOSECTION;
  plat::Rect place = rect;
  // An empty rect takes the section's `rect`.
  if (place.IsEmpty()) m_pSection->GetRect("rect", place);
  CBaseWnd::Create(id, place, parent, style);

  // The piece the game music held before is let go first: a loaded piece
  // would otherwise play in place of the new id.
  g_GameMusic.StopMusic();
  g_GameMusic.UnloadMusic(true);
  // With no speaker, or a music volume of 4 or less, the piece is loaded silent.
  const bool silent = g_pSpeaker == nullptr || g_pSpeaker->volumeMusics() <= kSilentMusicVolume;
  g_GameMusic.LoadMusic(m_pSection->GetUInt("win_music", 0), silent);
  g_GameMusic.PlayMusic(1, kMusicVolume);

  LoadPicture("back1_img");
  m_nCountdown = m_pSection->GetInt("back1_timeout", kDefaultTimeout);
  // A negative timeout is raised to 0, because -1 would mean the second stage. A timeout of 60
  // gives 61 ticks: 60 decrements, then the switch.
  if (m_nCountdown < 0) m_nCountdown = 0;
  return Z_OK;
}

void CGameOverWnd::LoadPicture(const char* key) {
  const uint32_t id = m_pSection->GetUInt(key, 0);
  // The old picture is cleared first; an id of 0 leaves it empty, and Draw then paints nothing.
  m_picture.Clear(true);
  if (id != 0) m_picture.LoadFromPack(g_pWndPackList->FindPack(id), id);
}

void CGameOverWnd::ShowSecondPicture() {
  // Set first, so neither Tick nor PenDown calls this again.
  m_nCountdown = -1;
  LoadPicture("back2_img");
  m_yes.CreateFromSection(kYesId, nullptr, this, 0, GuiStore().FindSection("gameover_yes_btn"));
  m_no.CreateFromSection(kNoId, nullptr, this, 0, GuiStore().FindSection("gameover_no_btn"));
}

ZRESULT CGameOverWnd::Draw(plat::Surface& target, int, int, intptr_t) {
  if (m_picture.GetFrameCount() > 0) m_picture.Draw(target, -1, 0, 0);
  return Z_OK;
}

ZRESULT CGameOverWnd::Tick(uint32_t) {
  if (m_nCountdown < 0) return Z_OK;
  if (m_nCountdown > 0) {
    --m_nCountdown;
    return Z_OK;
  }
  ShowSecondPicture();
  return Z_OK;
}

ZRESULT CGameOverWnd::PenDown(int, int, const ZPoint*) {
  // Only taps during the first picture count.
  if (m_nCountdown >= 0) ShowSecondPicture();
  return Z_OK;
}

intptr_t CGameOverWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgClick) {
    // Both clicks answer 0, with or without a known id.
    if (a == kYesId) m_nPendingCommand = kCmdNewGame;
    else if (a == kNoId) m_nPendingCommand = kCmdDeleteAndQuit;
    return 0;
  }
  return kWndAnswer;
}
