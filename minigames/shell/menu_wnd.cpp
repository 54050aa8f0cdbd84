/*
 * Builds a menu window from gui sections and schedules its buttons to appear one after another.
 * AddButton creates each image button hidden and gives it a show tick. Tick counts calls and shows
 * each button on its tick. OnMessage turns a button's press into the shared click sound and its
 * click into a parent notification carrying the button's command. LoadDescription must run before
 * AddButton, because the first button's tick and the chain spacing come from the timings it reads.
 */
#include "minigames/shell/menu_wnd.h"

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/image_ctrl.h"

namespace {

// One sound object shared by every menu; it is held here until it is freed or replaced.
std::unique_ptr<CSoundObject> g_clickSound;

constexpr int kClickVolume = 64;

}  // namespace

void LoadMenuClickSound(const char* name) {
  // Freeing first means a failed lookup below leaves no sound from an earlier call.
  FreeMenuClickSound();
  const CInoSection* section = SoundStore().FindSection(name);
  if (!section) return;
  const uint32_t id = section->GetUInt("soundRCID", 0xFFFFFFFF);
  // Only an id of 0 leaves the menus without a sound.
  if (id == 0) return;
  g_clickSound = std::make_unique<CSoundObject>();
  g_clickSound->LoadSound(id, false);
  g_clickSound->SetSoundVolume(section->GetInt("sound_vol", 0));
}

void FreeMenuClickSound() { g_clickSound.reset(); }

void PlayMenuClickSound() {
  if (g_clickSound) g_clickSound->PlaySound(1, kClickVolume);
}

bool HasMenuClickSound() { return g_clickSound != nullptr; }

CMenuWnd::CMenuWnd() = default;

CMenuWnd::~CMenuWnd() {
  // The buttons and images go before the window they sit in.
  m_buttons.clear();
  m_controls.clear();
}

ZRESULT CMenuWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style);
  return Z_OK;
}

ZRESULT CMenuWnd::Draw(plat::Surface&, int, int, intptr_t) { return Z_OK; }

ZRESULT CMenuWnd::Tick(uint32_t) {
  ++m_nTicks;
  // Once the tick count passes m_nMaxShowTick, the loop over buttons is skipped.
  if (m_buttons.empty() || m_nTicks > m_nMaxShowTick) return Z_OK;
  // A button shows only when the count equals its showTick exactly. With a delay of 5, it appears
  // on the fifth Tick after creation or after ResetButtons.
  for (Button& b : m_buttons)
    if (b.showTick == m_nTicks && b.showWhenDue && !b.wnd->m_bVisible) b.wnd->OnMessage(kWndMsgSetVisible, 1, 0);
  return Z_OK;
}

ZRESULT CMenuWnd::PenDown(int, int, const ZPoint*) { return Z_OK; }

intptr_t CMenuWnd::OnMessage(uint32_t type, intptr_t, intptr_t a) {
  // Every path returns 2, whether or not the message was handled.
  if (type != kWndMsgClick && type != kWndMsgPressed) return 2;
  Button* button = FindButton(static_cast<int32_t>(a));
  if (!button) return 2;
  if (type == kWndMsgPressed) {
    if (button->playSound) PlayMenuClickSound();
    return 2;
  }
  // Deferred-click buttons have their pressed state cleared before the command goes out.
  if (button->wnd->m_dwStyle & kButtonStyleDeferredClick) button->wnd->SetState(kButtonPressed, false);
  // The command number itself is sent to the parent as the message type.
  NotifyParent(static_cast<uint32_t>(button->command), 0, 0);
  return 2;
}

bool CMenuWnd::Escape() {
  if (m_nEscapeCommand == 0) return false;
  NotifyParent(static_cast<uint32_t>(m_nEscapeCommand), 0, 0);
  return true;
}

const CInoSection* CMenuWnd::LoadDescription(const char* name) {
  m_pSection = GuiStore().FindSection(name);
  m_nShowDelay = m_pSection ? m_pSection->GetInt("ButtonsShowDelayTicks", 0) : 0;
  m_nBetween = m_pSection ? m_pSection->GetInt("BetweenButtonsTicks", 0) : 0;
  return m_pSection;
}

CImageCtrl* CMenuWnd::AddChild(const char* name, uint32_t flags) {
  const CInoSection* section = GuiStore().FindSection(name);
  if (!section) return nullptr;
  auto control = std::make_unique<CImageCtrl>();
  // Images and buttons draw ids from the same counter, so their ids never collide.
  control->CreateFromSection(m_nNextChildId++, nullptr, this, (flags & 2) ? kWndStyleKeyedBlit : 0, section);
  m_controls.push_back(std::move(control));
  return m_controls.back().get();
}

CImageButton* CMenuWnd::AddButton(const char* name, int32_t command, bool showWhenDue, bool chained) {
  const CInoSection* section = GuiStore().FindSection(name);
  if (!section) return nullptr;
  Button b;
  b.id = m_nNextChildId++;
  b.wnd = std::make_unique<CImageButton>();
  b.wnd->CreateFromSection(b.id, nullptr, this, kMenuButtonStyle, section);
  b.command = command;
  b.showWhenDue = showWhenDue;
  b.playSound = section->GetInt("play_sound", 1) != 0;
  // A later back button replaces the escape command of an earlier one.
  if (SectionNameEndsWith(name, "_back_btn")) m_nEscapeCommand = command;
  // The button starts hidden until Tick reaches its showTick.
  b.wnd->OnMessage(kWndMsgSetVisible, 0, 0);
  if (m_buttons.empty()) {
    b.showTick = m_nShowDelay;
  } else {
    // For example, with delay 10 and between 4, the first button shows at 10, a chained second at
    // 14, and an unchained third also at 14.
    b.showTick = m_buttons.back().showTick + (chained ? m_nBetween : 0);
    if (b.showTick > m_nMaxShowTick) m_nMaxShowTick = b.showTick;
  }
  m_buttons.push_back(std::move(b));
  return m_buttons.back().wnd.get();
}

CMenuWnd::Button* CMenuWnd::FindButton(int32_t id) {
  for (Button& b : m_buttons)
    if (b.id == id) return &b;
  return nullptr;
}

void CMenuWnd::CreateCloseButton() {
  const CInoSection* section = GuiStore().FindSection("close_x_btn");
  if (!section) return;
  m_closeButton.CreateFromSection(kMenuCloseButtonId, nullptr, this, kWndStyleKeyedBlit, section);
  // The close button's clicks go to the menu's parent instead of the menu.
  m_closeButton.m_pOwner = m_pParent;
  m_closeButton.m_nZOrder = 1100;
  m_bCloseButton = true;
}

void CMenuWnd::ResetButtons() {
  // Resetting the count to 0 lets every scheduled showTick be reached again.
  m_nTicks = 0;
  for (Button& b : m_buttons) {
    b.wnd->OnMessage(kWndMsgSetVisible, 0, 0);
    b.wnd->SetState(kButtonAppearing, true);
  }
}
