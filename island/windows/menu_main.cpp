/*
 * Runs the main menu bar. Create builds the three pages as children and shows only the island
 * page. OnMessage routes tab clicks to ShowPage, open requests from the island page to OpenChild,
 * and earn requests to the games page. The one build-side window and the button that asked for it
 * are tracked in m_child and m_pressed; CloseChild ends both, and OpenChild always calls it first.
 */
#include "island/windows/menu_main.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/windows/building_wnd.h"
#include "island/windows/rep_all_wnd.h"

namespace {

// The pages are drawn and hit-tested from last to first.
constexpr uint32_t kPageStyle = kWndStyleReverseHit;
// Entries of the open requests: from this value on, a type's section.
constexpr uintptr_t kFirstSectionEntry = 11;

}  // namespace

CMenuMain::CMenuMain() { m_nZOrder = kZOrder; }

CMenuMain::~CMenuMain() { DeleteOwnedWindow(m_child); }

ZRESULT CMenuMain::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0) return ZE_RESNOTREADY;
  const CInoSection* section = GuiStore().FindSection("menu_main");
  if (section == nullptr) return ZE_NOSECTION;
  plat::Rect place = rect;
  // An empty rect takes the section's rect.
  if (place.IsEmpty()) section->GetRect("rect", place);
  CBaseWnd::Create(id, place, parent, style);
  m_tabSound.LoadSound(section->GetUInt("tabs_sound", 0), false);
  m_island.Create(kIslandPageId, plat::Rect{}, this, kPageStyle);
  // The table and world reach the games page before its Create, because the page frame fills its
  // strip during Create.
  m_games.SetResourceTable(m_pTable);
  m_games.SetWorld(m_pWorld);
  m_games.Create(kGamesPageId, plat::Rect{}, this, kPageStyle);
  // Only the island page starts visible; the pages' Create results are not checked.
  m_games.m_bVisible = 0;
  m_menu.Create(kMenuPageId, plat::Rect{}, this, kPageStyle);
  m_menu.m_bVisible = 0;
  return Z_OK;
}

CImageButton* CMenuMain::GetPressed() const { return dynamic_cast<CImageButton*>(m_pressed.Get()); }

void CMenuMain::ShowPage(CBaseWnd* page) {
  for (CBaseWnd* each : {static_cast<CBaseWnd*>(&m_island), static_cast<CBaseWnd*>(&m_games),
                         static_cast<CBaseWnd*>(&m_menu)})
    each->m_bVisible = each == page ? 1 : 0;
}

void CMenuMain::CloseChild() {
  // The pressed button is released even when no window is open, as after an entry that made no
  // window.
  if (CImageButton* pressed = GetPressed()) pressed->SetState(kButtonReleased, true);
  m_pressed.Reset();
  if (CBaseWnd* child = m_child.Get()) {
    child->m_bVisible = 0;
    // A window already pending deletion is left to that deletion rather than scheduled twice.
    if (!child->IsDeletePending()) child->DeleteLater();
    m_child.Reset();
    // Input comes back only when a window was open.
    m_bInputEnabled = 1;
  }
}

CBaseWnd* CMenuMain::CreateChild(intptr_t entry) {
  CBaseWnd* root = GetRootWnd();
  if (entry == kMenuRepairAllEntry)
    return NewCreatedWnd<CRepAllWnd>(kBuildSideWndId, plat::Rect{}, root, 0u, m_pWorld);
  return NewCreatedWnd<CBuildingWnd>(kBuildSideWndId, plat::Rect{}, root, 0u, reinterpret_cast<CInoSection*>(entry),
                                     m_pWorld);
}

void CMenuMain::OpenChild(intptr_t p, intptr_t a) {
  CloseChild();
  // p is the button that sent the request.
  m_pressed = CWndRef(reinterpret_cast<CBaseWnd*>(p));
  if (CImageButton* pressed = GetPressed()) pressed->SetState(kButtonDisabled, true);
  // Only entry 1 (repair-all) and entries of 11 or more (a section) make a window; for entries 2
  // to 10 the call ends here.
  if (static_cast<uintptr_t>(a) < kFirstSectionEntry && a != kMenuRepairAllEntry) return;
  CBaseWnd* child = CreateChild(a);
  if (child == nullptr) return;
  child->m_pOwner = this;
  m_child = CWndRef(child);
}

intptr_t CMenuMain::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // A zero from the base ends handling at once.
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_tabSound.UnloadSound(false);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      m_tabSound.LoadSound(0, false);
      return kWndAnswer;
    case kWndMsgClick:
      switch (a) {
        case kBuildingCloseId:
        case kChildId:
          ShowPage(&m_island);
          // Both 101 and 201 switch to the island page before the child is closed.
          CloseChild();
          break;
        case kMenuTabIsland:
          ShowPage(&m_island);
          m_tabSound.PlaySound(1, kMenuSoundVolume);
          break;
        case kMenuTabGames:
          ShowPage(&m_games);
          m_tabSound.PlaySound(1, kMenuSoundVolume);
          break;
        case kMenuTabMenu:
          // The menu tab closes the child first; the island and games tabs leave it open.
          CloseChild();
          ShowPage(&m_menu);
          m_tabSound.PlaySound(1, kMenuSoundVolume);
          break;
        default:
          break;
      }
      return 0;
    case WM_OPEN_BUILDING_WND:
    case WM_OPEN_TERRAIN_WND:
      OpenChild(p, a);
      return kWndAnswer;
    case WM_EARN_RESOURCE:
      // A null good is ignored.
      if (p != 0) {
        ShowPage(&m_games);
        m_games.SelectResource(reinterpret_cast<CResource*>(p));
      }
      return kWndAnswer;
    default:
      return kWndAnswer;
  }
}
