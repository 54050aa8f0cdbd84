/*
 * Builds and runs the frame that every menu page shares. Create looks up the page's section and
 * then makes, in order, the tab buttons, the page's extra controls, the scroll view with its
 * scroll buttons, the strip through BuildStrip, the scroll bar, the shadows and the press sound.
 * OnMessage releases and reloads the pictures and sound around a display loss, and it splits
 * clicks between the parent (tabs) and the page's OnCommand.
 */
#include "island/windows/menu_page.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/windows/dialog_wnd.h"
#include "platform/kit/blit.h"

namespace {

// The strip's bar: horizontal, hidden while nothing scrolls, keyed.
constexpr uint32_t kBarStyle = kScrollStyleHideEmpty | kScrollStyleHorizontal | kWndStyleKeyedBlit;
constexpr int32_t kTicksPerFrame = 10;

}  // namespace

void DeleteOwnedWindow(const CWndRef& ref) {
  CBaseWnd* wnd = ref.Get();
  // Null or pending windows are left alone, so a window whose deletion is already scheduled is not
  // freed twice.
  if (wnd != nullptr && !wnd->IsDeletePending()) delete wnd;
}

CMenuPage::CMenuPage(const Names& names) : m_names(names) {}

CMenuPage::~CMenuPage() = default;

bool CMenuPage::AddButton(CImageButton& button, int32_t id, const char* sectionName) {
  const CInoSection* section = GuiStore().FindSection(sectionName);
  if (section == nullptr) return false;
  // The button's parent is the page, so its clicks reach this page's OnMessage.
  return ZSucceeded(button.CreateFromSection(id, nullptr, this, 0, section));
}

void CMenuPage::LoadPictures() {
  if (g_pWndPackList == nullptr || m_pSection == nullptr) return;
  const uint32_t tabsId = m_pSection->GetUInt("tabs_sprite", 0);
  const uint32_t tabsAlphaId = m_pSection->GetUInt("tabs_sprite_a", 0);
  const uint32_t backId = m_pSection->GetUInt("back_sprite", 0);
  // The pack search goes background, then tabs, then tabs alpha; all three pictures then load from
  // that one pack.
  CResPack* pack = g_pWndPackList->FindPack(backId);
  if (pack == nullptr) pack = g_pWndPackList->FindPack(tabsId);
  if (pack == nullptr) pack = g_pWndPackList->FindPack(tabsAlphaId);
  if (pack == nullptr) return;
  const struct {
    CSprite* sprite;
    uint32_t id;
  } pictures[] = {{&m_tabs, tabsId}, {&m_tabsAlpha, tabsAlphaId}, {&m_back, backId}};
  for (const auto& picture : pictures)
    if (picture.id != 0 && picture.sprite->GetFrameCount() == 0) picture.sprite->LoadFromPack(pack, picture.id);
}

void CMenuPage::CreateShadow(CImageCtrl& shadow, int32_t id, const char* rectKey, const char* spriteKey,
                             const char* alphaKey) {
  plat::Rect rect;
  // Without the rect key the shadow is left out.
  if (!m_pSection->GetRect(rectKey, rect)) return;
  shadow.CreateFromIds(id, &rect, this, 0, m_pSection->GetUInt(spriteKey, 0), m_pSection->GetUInt(alphaKey, 0),
                       kTicksPerFrame);
}

ZRESULT CMenuPage::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection(m_names.section);
  if (m_pSection == nullptr) return ZE_NOSECTION;
  plat::Rect place = rect;
  if (place.IsEmpty()) m_pSection->GetRect("rect", place);
  CBaseWnd::Create(id, place, parent, style);

  m_pSection->GetRect("tabs_rect", m_rcTabs);
  m_pSection->GetRect("back_rect", m_rcBack);
  LoadPictures();

  AddButton(m_firstTab, m_names.firstTabId, m_names.firstTab);
  AddButton(m_secondTab, m_names.secondTabId, m_names.secondTab);
  CreateExtraControls();

  plat::Rect viewRect;
  m_pSection->GetRect("scroller_wnd_rect", viewRect);
  m_view.CreateFromId(kMenuStripId, viewRect, this, m_names.viewStyle, 0);
  // The scroll buttons get the view as their owner, and their ids are set on the view even when a
  // button could not be made.
  if (AddButton(m_left, kMenuLeftScrollId, m_names.leftScroll)) m_left.m_pOwner = &m_view;
  if (AddButton(m_right, kMenuRightScrollId, m_names.rightScroll)) m_right.m_pOwner = &m_view;
  m_view.SetScrollButtonId(kScrollButtonLeft, kMenuLeftScrollId);
  m_view.SetScrollButtonId(kScrollButtonRight, kMenuRightScrollId);

  BuildStrip();

  AttachSectionScrollBar(m_view, m_bar, kMenuStripId, this, kBarStyle, m_pSection, kAxisHorizontal);

  CreateShadow(m_shadowLeft, kMenuShadowLeftId, "scroller_shadow_left_rect", "scroller_shadow_left_sprite",
               "scroller_shadow_left_sprite_a");
  CreateShadow(m_shadowRight, kMenuShadowRightId, "scroller_shadow_right_rect", "scroller_shadow_right_sprite",
               "scroller_shadow_right_sprite_a");
  m_pressSound.LoadSound(m_pSection->GetUInt("btn_press_sound", 0), false);
  return Z_OK;
}

ZRESULT CMenuPage::Draw(plat::Surface& target, int x, int y, intptr_t) {
  // A picture without frames is skipped. The tabs picture is alpha-blitted when its alpha sprite
  // has a current frame surface and drawn keyed otherwise.
  if (m_tabs.GetFrameCount() > 0) {
    const int tx = x + m_rcTabs.left, ty = y + m_rcTabs.top;
    const CImageSurface* alpha = m_tabsAlpha.GetFrameSurface(-1);
    if (alpha != nullptr)
      m_tabs.DrawAlpha(target, -1, tx, ty, nullptr, *alpha, nullptr);
    else
      m_tabs.Draw(target, -1, tx, ty, nullptr, plat::kBlitKeySrc);
  }
  // The tabs picture and its alpha image advance on every draw, even without frames; the
  // background advances only when it has frames.
  m_tabs.Tick();
  m_tabsAlpha.Tick();
  if (m_back.GetFrameCount() > 0) {
    m_back.Draw(target, -1, x + m_rcBack.left, y + m_rcBack.top, nullptr, plat::kBlitKeySrc);
    m_back.Tick();
  }
  return Z_OK;
}

intptr_t CMenuPage::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_tabs.Release(true);
      m_tabsAlpha.Release(true);
      m_back.Release(true);
      m_pressSound.UnloadSound(false);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      LoadPictures();
      m_pressSound.LoadSound(0, false);
      OnRestored();
      return kWndAnswer;
    case kWndMsgClick:
      // Ids 10000 to 10002 are tab clicks and go to the parent. For example, a = 10001 from a
      // games tab reaches the main menu, which then shows the games page.
      if (a >= kMenuTabIsland && a <= kMenuTabMenu)
        NotifyParent(kWndMsgClick, p, a);
      else
        OnCommand(p, a);
      return 0;
    default:
      return kWndAnswer;
  }
}
