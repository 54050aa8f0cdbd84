/*
 * Runs the artefact shop dialog: Create checks for the window packages and a world, adds the exit
 * button and the scroll view with its arrows and bar, then fills the view from the buildings store
 * through BuildList. Each artefact gets an image and a buy button whose ids share its row index,
 * so OnMessage finds the row by subtracting kBuyBase from the clicked id. A buy click hides the
 * window, sends the artefact's section to the main menu window and closes the shop.
 */
#include "island/windows/shop_wnd.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/boss_ai.h"
#include "island/core/island_world.h"
#include "island/windows/dialog_scroll.h"

namespace {

constexpr int32_t kTicksPerFrame = 10;

}  // namespace

CShopWnd::CShopWnd() : CDialogWnd("shop_wnd") { SetWritesPosition(true); }

CShopWnd::~CShopWnd() {
  // Clears the focus only when it is this window, so focus does not point at a deleted window.
  if (GetFocusWnd() == this) SetFocus(nullptr);
}

CShopWnd* CShopWnd::Open(CIslandWorld* world) {
  if (world == nullptr) world = CIslandWorld::Current();
  return NewCreatedWnd<CShopWnd>(kBossJobWindowId, plat::Rect{}, GetRootWnd(), 0u, world);
}

ZRESULT CShopWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  return Create(id, rect, parent, style, CIslandWorld::Current());
}

ZRESULT CShopWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CIslandWorld* world) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (world == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  m_pWorld = world;
  AddButton(m_exit, kExitId, "res_exch_wnd_exit_btn");
  CreateDialogScroll(*this, *m_pSection, ZDialogScrollIds{kViewId, kUpId, kDownId, kBarId}, "scroll_wnd_rect",
                     "shop_wnd_up_scroll_btn", "shop_wnd_down_scroll_btn", m_view, m_up, m_down, m_bar);
  // Taken after the view exists, so BuildList wraps pictures at the view's width.
  m_rcList = m_view.m_rcWindow;
  BuildList();
  EndCreate(true);
  return Z_OK;
}

void CShopWnd::BuildList() {
  uint32_t released = 0, pressed = 0;
  plat::Rect buttonRect;
  if (const CInoSection* button = GuiStore().FindSection("shop_wnd_buy_btn")) {
    released = button->GetUInt("rel_ID", 0);
    pressed = button->GetUInt("pres_ID", 0);
    button->GetRect("rect", buttonRect);
  }
  CInoFile& store = BuildingsStore();
  const CInoSection* list = store.FindSection("main_artefacts");
  // A missing list gives count 0, so the loop never reads through a null list.
  const int count = list != nullptr ? list->GetStoredCount("count") : 0;
  const int width = m_rcList.Width();
  int x = 0, rowTop = 0;
  for (int k = 1; k <= count; ++k) {
    const char* name = list->FindValue(std::to_string(k).c_str());
    if (name == nullptr || *name == 0) continue;
    const CInoSection* artefact = store.FindSection(name);
    if (artefact == nullptr || artefact->FindValue("artefact_img") == nullptr) continue;
    // The index comes from the row count, not from k, so skipped keys leave no gaps: valid keys 1
    // and 3 get images 500, 501 and buttons 600, 601.
    const int32_t n = static_cast<int32_t>(m_rows.size());

    auto* image = new CImageCtrl;
    image->CreateFromIds(kImageBase + n, nullptr, &m_view, kWndStyleKeyedBlit, artefact->GetUInt("artefact_img", 0), 0,
                         kTicksPerFrame);
    const int w = image->m_rcWindow.Width(), h = image->m_rcWindow.Height();
    // Example: width 300, x 250, picture 80 wide and tall: x becomes 0 and rowTop grows by 80 * 4
    // / 3 + 10 = 116.
    if (x + w > width) {
      x = 0;
      rowTop += (h * 4) / 3 + 10;
    }
    const plat::Rect place{x, rowTop, x + w, rowTop + h};
    image->SetRect(&place);
    m_view.AddItem(image, 0);
    x += w;

    auto* buy = new CImageButton;
    buy->CreateFromIds(kBuyBase + n, &buttonRect, &m_view, 0, 0, 0, released, pressed, nullptr);
    m_view.AddItem(buy, kPlaceBelow);
    m_rows.push_back(Row{artefact, image, buy});
  }
  m_view.UpdateLayout(false, true);
}

intptr_t CShopWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  // A 0 from the dialog pattern means it took the message.
  if (base == 0) return 0;
  if (type != kWndMsgClick) return kWndAnswer;
  if (a == kExitId) {
    CloseQuietly();
  } else if (a >= kBuyBase && a < kBuyBase + static_cast<intptr_t>(m_rows.size())) {
    const CInoSection* artefact = m_rows[static_cast<size_t>(a - kBuyBase)].section;
    m_bVisible = 0;
    SendTo(FindWindowById(kMainMenuWndId), WM_OPEN_BUILDING_WND, 0, reinterpret_cast<intptr_t>(artefact));
    CloseQuietly();
  }
  return 0;
}
