/*
 * Runs the menu's games page: a scrolling strip with an exchange button and one button per
 * resource that can be earned. BuildStrip fills the strip and m_entries. OnCommand maps a button
 * id to opening the exchange window or an earn window, and maps close notices to CloseWindows.
 * Press remembers the pressed button and disables it; CloseWindows re-enables it and deletes the
 * open earn window. Only one earn window is kept, and the destructor deletes it.
 */
#include "island/windows/menu_games.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/resources.h"
#include "island/windows/earn_wnd.h"
#include "island/windows/res_exch_wnd.h"

namespace {

const CMenuPage::Names kGamesNames = {"menu_games",
                                      "menu_games_island_btn",
                                      kMenuTabIsland,
                                      "menu_games_menu_btn",
                                      kMenuTabMenu,
                                      "menu_games_left_scroll_btn",
                                      "menu_games_right_scroll_btn",
                                      0};

}  // namespace

CMenuGames::CMenuGames() : CMenuPage(kGamesNames) {}

CMenuGames::~CMenuGames() { DeleteOwnedWindow(m_earn); }

CEarnWnd* CMenuGames::GetEarnWnd() const { return static_cast<CEarnWnd*>(m_earn.Get()); }

CImageButton* CMenuGames::GetRemembered() const { return dynamic_cast<CImageButton*>(m_remembered.Get()); }

// Rebuilds the strip from nothing, so m_pExchange is cleared before the exchange button is made
// again.
void CMenuGames::BuildStrip() {
  m_view.RemoveAllItems(true);
  m_entries.clear();
  m_pExchange = nullptr;
  const plat::Rect none{};
  if (const CInoSection* exchange = GuiStore().FindSection("menu_games_exch_wnd_btn")) {
    auto* button = new CImageButton;
    if (ZSucceeded(button->CreateFromSection(kExchangeBtnId, &none, &m_view, 0, exchange))) {
      m_pExchange = button;
      m_view.AddItem(button, kPlaceRight);
    } else {
      // The view did not take a button that failed, so it is deleted here.
      delete button;
    }
  }
  for (int i = 0; m_pTable != nullptr && i < m_pTable->GetCount(); ++i) {
    CResource* resource = m_pTable->GetAt(i);
    if (resource == nullptr || !(resource->flags & kResCanEarn)) continue;
    auto* button = new CImageButton;
    // Ids count entries, not table slots. For example, if table slots 0 and 2 can be earned, their
    // ids are kFirstResourceId + 0 and + 1, and OnCommand maps them back to m_entries indices.
    const auto k = static_cast<int32_t>(m_entries.size());
    // Keyed: the looks are pictures with a transparent surround.
    if (ZFailed(button->CreateFromIds(kFirstResourceId + k, &none, &m_view, kWndStyleKeyedBlit, resource->menu_btn_dis,
                                      0, resource->menu_btn, resource->menu_btn_pr, nullptr))) {
      delete button;
      continue;
    }
    m_view.AddItem(button, kPlaceRight);
    m_entries.push_back(Entry{resource, button});
  }
  m_view.UpdateLayout(true, true);
}

int32_t CMenuGames::SelectResource(CResource* resource) {
  if (resource == nullptr) return 0;
  // The loop runs over a copy, so a change to m_entries during OnMessage cannot invalidate it. The
  // result is 1 for any non-null resource, whether or not it was found.
  for (const Entry& entry : std::vector<Entry>(m_entries))
    if (entry.resource == resource) OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(entry.button), entry.button->m_nId);
  return 1;
}

void CMenuGames::Press(CBaseWnd* button) {
  m_remembered = CWndRef(button);
  if (CImageButton* pressed = GetRemembered()) {
    PlayPressSound();
    // The button shows disabled until CloseWindows releases it, so it cannot be pressed again
    // while its window is open.
    pressed->SetState(kButtonDisabled, true);
  }
}

void CMenuGames::CloseWindows() {
  if (CImageButton* button = GetRemembered()) button->SetState(kButtonReleased, true);
  m_remembered.Reset();
  if (CEarnWnd* earn = GetEarnWnd()) {
    earn->m_bVisible = 0;
    if (!earn->IsDeletePending()) earn->DeleteLater();
  }
  m_earn.Reset();
}

CBaseWnd* CMenuGames::CreateExchangeWnd() { return CResExchWnd::Open(nullptr, m_pWorld); }

void CMenuGames::OpenExchange(intptr_t p) {
  CBaseWnd* wnd = CreateExchangeWnd();
  if (wnd == nullptr) return;
  // The owner is set only when the window was made; the pressed button is disabled only then.
  wnd->m_pOwner = this;
  Press(reinterpret_cast<CBaseWnd*>(p));
}

void CMenuGames::OpenEarn(size_t k) {
  // Only one earn window at a time: one still open (asked for by another
  // window through the main menu) goes first.
  CloseWindows();
  auto* earn = new CEarnWnd;
  m_earn = CWndRef(earn);
  // The button is pressed before Create, so the failure path's CloseWindows also releases it.
  Press(m_entries[k].button);
  if (ZFailed(earn->Create(kEarnWndId, plat::Rect{}, Root(), 0, m_entries[k].resource, m_pTable))) {
    // A window that could not be made would leave the button pressed for
    // good and itself detached: both are dropped.
    m_earn.Reset();
    delete earn;
    CloseWindows();
    return;
  }
  earn->m_pOwner = this;
}

void CMenuGames::OnCommand(intptr_t p, intptr_t a) {
  if (a == CEarnWnd::kExitId || a == kExchangeCloseId) {
    CloseWindows();
    return;
  }
  if (a == kExchangeBtnId) {
    OpenExchange(p);
    return;
  }
  // Maps an id back to an m_entries index; ids outside the entries are ignored.
  const intptr_t k = a - kFirstResourceId;
  if (k >= 0 && k < static_cast<intptr_t>(m_entries.size())) OpenEarn(static_cast<size_t>(k));
}
