/*
 * Menu screens built from gui-store sections. All living screens share one background sprite. The
 * first LoadSignDescription loads it, and the destructor of the last screen frees it, tracked by a
 * count of screens. Each screen draws a head part and two ropes, plus buttons that appear one by
 * one as draws are counted and then settle into their normal look. A click plays the pressed look
 * and a sound, and the button's command goes to the parent only when that animation ends. Calls
 * must come in order: CreateFromDescription, then LoadSignDescription, then AddButton, since each
 * needs values the one before sets.
 */
#include "minigames/shell/menu_screen.h"

#include <climits>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/ui/image_ctrl.h"
#include "suite/game_services.h"
#include "minigames/shell/sound_pool.h"

// In this policy the ropes are drawn by DrawOverlay, above the buttons. In the bubble policy they
// are drawn in Draw, beneath them.
const MenuScreenPolicy kPaddleMenuPolicy = {
    /*ropesOverButtons=*/true, /*preloadSounds=*/true, /*releasedPlaysOnce=*/true,
    /*clickSound=*/66800,      /*clickVolume=*/50,     /*menuMusic=*/66201,
    /*musicVolume=*/50,        /*keepCurrentMusic=*/true, /*shownCommand=*/0,
    /*saveStateOnDestroy=*/false};

const MenuScreenPolicy kBubbleMenuPolicy = {
    /*ropesOverButtons=*/false, /*preloadSounds=*/false, /*releasedPlaysOnce=*/false,
    /*clickSound=*/30510,       /*clickVolume=*/64,     /*menuMusic=*/31001,
    /*musicVolume=*/64,         /*keepCurrentMusic=*/false, /*shownCommand=*/10008,
    /*saveStateOnDestroy=*/true};

namespace {

// Created by the first LoadSignDescription of any screen and deleted when g_nLivingScreens drops
// to zero.
CSprite* g_pSharedBackground = nullptr;
int g_nLivingScreens = 0;

// An image of the window layer's packages; id 0 or 0xFFFFFFFF (-1): none.
// Whether it loaded.
bool LoadImage(CSprite& sprite, uint32_t id) {
  // With no pack list loaded, no image loads at all.
  if (id == 0 || id == 0xFFFFFFFFu || g_pWndPackList == nullptr) return false;
  return sprite.LoadFromPack(g_pWndPackList->FindPack(id), id) == Z_OK;
}

// An image and its mask from "<part>_spt" and "<part>_mask"; the rect's
// position from "<part>_rect" only with a mask.
void LoadSignPart(const CInoSection& s, const std::string& part, CSprite& image, CSprite& mask, plat::Rect& rect) {
  // Everything is cleared first, so a part whose keys are gone leaves nothing from an earlier
  // load.
  image.Release(true);
  mask.Release(true);
  rect = plat::Rect{};
  LoadImage(image, s.GetUInt((part + "_spt").c_str(), 0xFFFFFFFFu));
  if (LoadImage(mask, s.GetUInt((part + "_mask").c_str(), 0xFFFFFFFFu))) {
    int v[4] = {0, 0, 0, 0};
    // The rect is stored as x, y, width, height. For example, {10, 20, 30, 40} becomes left 10,
    // top 20, right 40, bottom 60. Without a mask the rect stays zero and the part is drawn at the
    // window's origin.
    if (s.GetFourInts((part + "_rect").c_str(), v)) rect = plat::Rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
  }
}

void SetPlayOnce(CImageButton& button, int32_t look) {
  // These are the same animation settings RestartMenuLook applies, but the current frame is not
  // rewound.
  for (CSprite* s : {button.GetStateSprite(look), button.GetStateAlphaSprite(look)})
    if (s != nullptr) s->SetAnimation(1, -1, INT_MAX, 1, -1);
}

bool ShowsLastFrame(CImageButton& button, int32_t look) {
  const CSprite* s = button.GetStateSprite(look);
  // A missing or frameless sprite counts as finished, so such a button goes straight to its normal
  // look.
  return s == nullptr || s->GetFrameCount() == 0 || s->GetCurrentFrame() >= s->GetFrameCount() - 1;
}

}  // namespace

void RestartMenuLook(CImageButton& button, int32_t look) {
  for (CSprite* s : {button.GetStateSprite(look), button.GetStateAlphaSprite(look)}) {
    if (s == nullptr) continue;
    s->SetAnimation(1, -1, INT_MAX, 1, -1);
    s->SetFrame(0);
  }
}

namespace {

CWideString MenuStatePath(const CWideString& menuName) {
  CWideString path = GetProgramFolder();
  path += menuName;
  path += u".ino";
  return path;
}

}  // namespace

CMenuScreen::CMenuScreen(const MenuScreenPolicy& policy) : m_policy(policy) { ++g_nLivingScreens; }

CMenuScreen::~CMenuScreen() {
  if (m_policy.saveStateOnDestroy) SaveMenuState();
  --g_nLivingScreens;
  // The buttons and images go before the window they sit in.
  m_buttons.clear();
  m_children.clear();
  // The shared background is released only when no screen remains.
  if (g_nLivingScreens <= 0) ReleaseSharedBackground();
}

const CSprite* CMenuScreen::SharedBackground() { return g_pSharedBackground; }
int CMenuScreen::LivingScreens() { return g_nLivingScreens; }

ZRESULT CMenuScreen::CreateFromDescription(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                           uint32_t buttonStyle) {
  // When ropes go over the buttons, the overlay style is added. DrawOverlay is where those ropes
  // are drawn.
  CBaseWnd::Create(id, rect, parent, m_policy.ropesOverButtons ? (style | kWndStyleOverlay) : style);
  PreloadSounds();
  OnCreated();
  PlayMenuMusic();
  // AddButton uses this style, so buttons can be added only after this call.
  m_nButtonStyle = buttonStyle;
  return Z_OK;
}

ZRESULT CMenuScreen::LoadSignDescription(const char* name) {
  const CInoSection* s = GuiStore().FindSection(name);
  if (s == nullptr) return ZE_FAIL;
  // Only the first screen loads the background. The "background" key of later screens is not read
  // while it exists.
  if (g_pSharedBackground == nullptr) {
    g_pSharedBackground = new CSprite();
    LoadImage(*g_pSharedBackground, s->GetUInt("background", 0));
  }
  LoadSignPart(*s, "head", m_head, m_headMask, m_headRect);
  LoadSignPart(*s, "left_rope", m_leftRope, m_leftRopeMask, m_leftRopeRect);
  LoadSignPart(*s, "right_rope", m_rightRope, m_rightRopeMask, m_rightRopeRect);
  // AddButton uses these tick values when it schedules buttons, so they must be loaded before any
  // button is added.
  m_nButtonsShowDelay = s->GetInt("ButtonsShowDelayTicks", 0);
  m_nBetweenButtons = s->GetInt("BetweenButtonsTicks", 0);
  m_nShowTime = s->GetInt("showTimeInTicks", 0);
  m_bCloseOnTap = s->GetInt("closeOnTap", 0);
  return Z_OK;
}

void CMenuScreen::ReleaseSharedBackground() {
  delete g_pSharedBackground;
  g_pSharedBackground = nullptr;
}

CMenuButton* CMenuScreen::AddButton(const char* name, int32_t id, int32_t command, bool wantedVisible, bool advance) {
  const CInoSection* section = GuiStore().FindSection(name);
  if (section == nullptr) return nullptr;
  auto button = std::make_unique<CMenuButton>(id, command);
  button->CreateFromSection(id, nullptr, this, m_nButtonStyle | kMenuScreenButtonStyle, section);
  button->m_bPlaySound = section->GetBool("play_sound", true);
  SetPlayOnce(*button, kMenuLookAppearing);
  SetPlayOnce(*button, kMenuLookPressed);
  if (m_policy.releasedPlaysOnce) SetPlayOnce(*button, kMenuLookNormal);
  // Hidden and not yet in its normal look until it has appeared.
  button->m_bVisible = 0;
  button->SetState(kMenuLookAppearing, true);
  button->m_bWantedVisible = wantedVisible;
  // For example, with a show delay of 10 and 5 ticks between buttons, four buttons whose third has
  // advance false show at ticks 10, 15, 15 and 20.
  if (m_buttons.empty()) {
    button->m_nShowTick = m_nButtonsShowDelay;
  } else {
    button->m_nShowTick = m_buttons.back()->m_nShowTick + (advance ? m_nBetweenButtons : 0);
    if (button->m_nShowTick > m_nLastShowTick) m_nLastShowTick = button->m_nShowTick;
  }
  // A section whose name ends in "_back_btn" supplies the Escape command. If several do, the last
  // one added wins.
  if (SectionNameEndsWith(name, "_back_btn")) m_nEscapeCommand = command;
  m_buttons.push_back(std::move(button));
  return m_buttons.back().get();
}

bool CMenuScreen::Escape() {
  // With no back button added, Escape does nothing and returns false.
  if (m_nEscapeCommand == 0) return false;
  NotifyParent(static_cast<uint32_t>(m_nEscapeCommand), 0, 0);
  return true;
}

CImageCtrl* CMenuScreen::AddChild(const char* name, bool keyed) {
  const CInoSection* section = GuiStore().FindSection(name);
  if (section == nullptr) return nullptr;
  auto control = std::make_unique<CImageCtrl>();
  // Children get increasing ids from m_nNextChildId.
  control->CreateFromSection(m_nNextChildId++, nullptr, this, keyed ? kWndStyleKeyedBlit : 0, section);
  m_children.push_back(std::move(control));
  return m_children.back().get();
}

CMenuButton* CMenuScreen::FindButton(int32_t id) {
  for (const auto& b : m_buttons)
    if (b->m_nButtonId == id) return b.get();
  return nullptr;
}

bool CMenuScreen::AllButtonsNormal() const {
  // Buttons not wanted visible are skipped, so they never hold this check back.
  for (const auto& b : m_buttons)
    if (b->m_bWantedVisible && b->GetState() != kMenuLookNormal) return false;
  return true;
}

void CMenuScreen::PreloadSounds() {
  if (m_policy.preloadSounds) CSoundPool::Instance().PreloadAll();
}

void CMenuScreen::PlayMenuMusic() {
  CSoundPool& pool = CSoundPool::Instance();
  // With keepCurrentMusic set, a track that is already playing is not restarted.
  if (m_policy.keepCurrentMusic && pool.GetCurrentMusic() == m_policy.menuMusic) return;
  pool.PlayMusic(m_policy.menuMusic, m_policy.musicVolume, 0);
}

void CMenuScreen::StopMusic() { CSoundPool::Instance().StopMusic(); }

void CMenuScreen::NotifyShown() {
  if (m_policy.shownCommand != 0) NotifyParent(static_cast<uint32_t>(m_policy.shownCommand), 0, 0);
}

ZRESULT CMenuScreen::Draw(plat::Surface& target, int x, int y, intptr_t) {
  // The draw count is the screen's clock. Up to the last show tick, each wanted button appears
  // exactly at its own tick.
  ++m_nDrawCount;
  if (m_nDrawCount <= m_nLastShowTick) {
    for (const auto& b : m_buttons) {
      if (b->m_nShowTick == m_nDrawCount && !b->m_bVisible && b->m_bWantedVisible) {
        b->m_bVisible = 1;
        b->SetState(kMenuLookAppearing, true);
      }
    }
  } else {
    // After the schedule, visibility follows m_bWantedVisible on every draw. A newly wanted button
    // rewinds its pressed look and plays the appearing look. A button no longer wanted is hidden
    // and its appearing look rewound. Any button whose appearing look reaches its last frame
    // switches to normal.
    for (const auto& b : m_buttons) {
      if (!b->m_bVisible && b->m_bWantedVisible) {
        b->m_bVisible = 1;
        RestartMenuLook(*b, kMenuLookPressed);
        b->SetState(kMenuLookAppearing, true);
      } else if (b->m_bVisible && !b->m_bWantedVisible) {
        b->m_bVisible = 0;
        RestartMenuLook(*b, kMenuLookAppearing);
      }
      if (b->GetState() == kMenuLookAppearing && ShowsLastFrame(*b, kMenuLookAppearing))
        b->SetState(kMenuLookNormal, true);
    }
  }
  const int ox = x + m_rcWindow.left;
  const int oy = y + m_rcWindow.top;
  if (g_pSharedBackground != nullptr && g_pSharedBackground->GetFrameCount() > 0) {
    // The window's own rect is the source, so each screen shows its own region of the shared
    // background.
    const plat::Rect source = m_rcWindow;
    g_pSharedBackground->Draw(target, -1, ox, oy, &source);
  }
  DrawSignPart(target, m_head, m_headMask, ox + m_headRect.left, oy + m_headRect.top);
  if (!m_policy.ropesOverButtons) DrawRopes(target, ox, oy);
  return Z_OK;
}

ZRESULT CMenuScreen::DrawOverlay(plat::Surface& target, int x, int y, intptr_t) {
  if (m_policy.ropesOverButtons) DrawRopes(target, x + m_rcWindow.left, y + m_rcWindow.top);
  return Z_OK;
}

void CMenuScreen::DrawRopes(plat::Surface& target, int x, int y) const {
  DrawSignPart(target, m_leftRope, m_leftRopeMask, x + m_leftRopeRect.left, y + m_leftRopeRect.top);
  DrawSignPart(target, m_rightRope, m_rightRopeMask, x + m_rightRopeRect.left, y + m_rightRopeRect.top);
}

void CMenuScreen::DrawSignPart(plat::Surface& target, const CSprite& image, const CSprite& mask, int x, int y) {
  if (image.GetFrameCount() == 0) return;
  // With a mask, the image is blended through it. Without one, it is blitted with the source color
  // key.
  if (const CImageSurface* m = mask.GetFrameCount() > 0 ? mask.GetFrameSurface(-1) : nullptr) {
    image.DrawAlpha(target, -1, x, y, nullptr, *m, nullptr);
    return;
  }
  image.Draw(target, -1, x, y, nullptr, plat::kBlitKeySrc);
}

ZRESULT CMenuScreen::Tick(uint32_t) {
  // Once more than m_nShowTime draws have passed, every tick sends the close command while it is
  // set.
  if (m_nShowTime > 0 && m_nDrawCount > m_nShowTime && m_nCloseCommand != 0)
    NotifyParent(static_cast<uint32_t>(m_nCloseCommand), 0, 0);
  return Z_OK;
}

ZRESULT CMenuScreen::PenDown(int, int, const ZPoint*) {
  if (m_bCloseOnTap) NotifyParent(static_cast<uint32_t>(m_nCloseCommand), 0, 0);
  return Z_OK;
}

ZRESULT CMenuScreen::PenUp(int, int, const ZPoint*) { return Z_OK; }
ZRESULT CMenuScreen::PenMove(int, int, const ZPoint*) { return Z_OK; }

intptr_t CMenuScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // On a click, the button shows its pressed look and the click sound plays if the button allows
  // it. The command itself waits for kWndMsgAnimationEnd of the pressed look, whose last argument
  // carries the button id.
  if (type == kWndMsgClick) {
    if (CMenuButton* b = FindButton(static_cast<int32_t>(a))) {
      b->SetState(kMenuLookPressed, true);
      if (b->m_bPlaySound) CSoundPool::Instance().PlaySound(m_policy.clickSound, m_policy.clickVolume, 1);
    }
  } else if (type == kWndMsgAnimationEnd && p == kMenuLookPressed) {
    if (CMenuButton* b = FindButton(static_cast<int32_t>(a)))
      NotifyParent(static_cast<uint32_t>(b->m_nCommand), 0, 0);
  }
  return kWndAnswer;
}

ZRESULT CMenuScreen::SaveMenuState() const {
  if (GetProgramFolder().IsEmpty()) return ZE_FAIL;
  CInoFile doc;
  const int document = doc.NewDocument(0);
  if (document < 0) return ZE_FAIL;
  // The state file holds a "menu" section with the menu's name, then one section per button id
  // holding its wanted visibility as 0 or 1.
  CInoSection* menu = doc.GetSection(doc.AddSection(document, "menu", CInoFile::kSectionRoom));
  if (menu == nullptr || menu->SetString("m_sMenuName", m_sMenuName) < 0) return ZE_FAIL;
  for (const auto& b : m_buttons) {
    CInoSection* s = doc.GetSection(doc.AddSection(document, std::to_string(b->m_nButtonId).c_str(), 64));
    if (s == nullptr || s->SetInt("visible", b->m_bWantedVisible ? 1 : 0) < 0) return ZE_FAIL;
  }
  return doc.SaveDocument(document, MenuStatePath(m_sMenuName).c_str()) == 1 ? Z_OK : ZE_FAIL;
}

ZRESULT CMenuScreen::LoadMenuState() {
  if (GetProgramFolder().IsEmpty()) return ZE_FAIL;
  CInoFile doc;
  if (LoadOwnFile(doc, MenuStatePath(m_sMenuName), "menu state", kMaxMenuStateBytes) < 0) return ZE_FAIL;
  const CInoSection* menu = doc.FindSection("menu");
  CWideString name;
  // A file written for another menu name is not used.
  if (menu == nullptr || !menu->GetString("m_sMenuName", name) || !(name == m_sMenuName)) return ZE_FAIL;
  for (const auto& b : m_buttons)
    if (const CInoSection* s = doc.FindSection(std::to_string(b->m_nButtonId).c_str()))
      b->m_bWantedVisible = s->GetBool("visible", false);
  return Z_OK;
}
