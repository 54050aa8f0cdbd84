/*
 * Implements a draggable progress window. Create reads the "speedup_wnd" GUI section to get the
 * layout, the background and bar sprites and an optional text label; it then shows 0 %.
 * SetProgress stores the percentage, rewrites the label, and narrows the source rectangle that
 * Draw uses to crop the bar image. SetShown pushes or pops the window as the modal one. Pen events
 * drag the window by its header, and the surface messages release the sprites and then reload them
 * from the stored ids.
 */
#include "island/windows/speedup_wnd.h"

#include <algorithm>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/windows/dialog_wnd.h"

namespace {

constexpr uint32_t kLabelStyle = kWndStyleDisabled | kWndStyleKeyedBlit;
const WCHAR kDefaultFormat[] = u"%d%%";

}  // namespace

CSpeedupWnd::CSpeedupWnd() { m_nZOrder = kZOrder; }

CSpeedupWnd::~CSpeedupWnd() {
  // A window that is destroyed mid-drag gives back the pen capture. A shown window gives back the
  // modal slot.
  if (m_bDragging && GetCaptureWnd() == this) SetCapture(nullptr);
  if (m_bShown) PopModal(this);
}

bool CSpeedupWnd::LoadSprite(CSprite& sprite, uint32_t id) {
  // An id of 0, or no window package list, returns false and leaves the sprite untouched.
  if (id == 0 || g_pWndPackList == nullptr) return false;
  return ZSucceeded(sprite.LoadFromPack(g_pWndPackList->FindPack(id), id));
}

ZRESULT CSpeedupWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // With extra 0, the five-argument Create returns ZE_NOSECTION before it builds anything.
  return Create(id, rect, parent, style, 0);
}

ZRESULT CSpeedupWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, intptr_t extra) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection("speedup_wnd");
  // Both checks come before CBaseWnd::Create, so a failed Create leaves no window behind.
  if (m_pSection == nullptr || extra == 0) return ZE_NOSECTION;
  m_nExtra = extra;
  plat::Rect place = rect;
  // An empty rectangle takes the section's `rect`.
  if (place.IsEmpty()) m_pSection->GetRect("rect", place);
  CBaseWnd::Create(id, place, parent, style);
  m_nZOrder = kZOrder;
  m_pSection->GetRect("header_rect", m_rcHeader);
  m_nBackId = m_pSection->GetUInt("back_sprite", 0);
  LoadSprite(m_back, m_nBackId);
  m_pSection->GetRect("percent_rect", m_rcBar);
  // The source rectangle starts at the bar's top-left corner; SetProgress sets only its right
  // edge.
  m_rcSource = plat::Rect{0, 0, m_rcBar.Width(), m_rcBar.Height()};
  m_nStep = m_pSection->GetInt("percent_step", 0);
  m_nBarId = m_pSection->GetUInt("percent_img", 0);
  LoadSprite(m_bar, m_nBarId);
  plat::Rect textRect;
  if (m_pSection->GetRect("text_rect", textRect)) {
    CBitmapFont* font = CreateFontFromPrefix(g_pWndPackList, &m_font, m_pSection, "text");
    m_pSection->GetColor("text_color", m_textColor);
    m_sFormat = kDefaultFormat;
    m_pSection->GetString("out_text_format", m_sFormat);
    m_label.CreateWithFont(kTextId, textRect, this, kLabelStyle, font, u"", kLabelAlignCenter, m_textColor);
    m_bHasLabel = 1;
  }
  // m_nPercent starts at -1, so this call is never the unchanged case, and it fills in the label
  // and the bar.
  SetProgress(0);
  return Z_OK;
}

void CSpeedupWnd::SetProgress(int32_t percent) {
  // The comparison is made before clamping: at 100, SetProgress(150) passes it, clamps to 100 and
  // formats the same text again.
  if (percent == m_nPercent) return;
  m_nPercent = std::clamp(percent, 0, 100);
  if (m_bHasLabel) {
    m_sText.Format(m_sFormat.c_str(), m_nPercent);
    m_label.SetText(m_sText);
  }
  int32_t w = static_cast<int32_t>(m_rcBar.Width() * m_nPercent * 0.01);
  // For example, a bar 200 wide at 37 % gives trunc(74.0) = 74; with a step of 10 it becomes 70.
  if (m_nStep > 0) w -= w % m_nStep;
  m_rcSource.right = std::max(0, w);
}

void CSpeedupWnd::SetShown(bool shown) {
  if (shown == m_bShown) return;
  m_bShown = shown;
  // Visibility follows the shown state, so a hidden window is not drawn.
  m_bVisible = shown ? 1 : 0;
  if (shown) PushModal(this);
  else PopModal(this);
}

ZRESULT CSpeedupWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  const int left = x + m_rcWindow.left, top = y + m_rcWindow.top;
  if (m_back.GetFrameCount() > 0) {
    m_back.Draw(target, -1, left, top, nullptr, plat::kBlitKeySrc);
    // The background animation advances once per drawn frame.
    m_back.Tick();
  }
  // The bar is cropped to m_rcSource from its left edge, so 0 % draws nothing.
  if (m_bar.GetFrameCount() > 0 && m_rcSource.right > 0)
    m_bar.Draw(target, -1, left + m_rcBar.left, top + m_rcBar.top, &m_rcSource, plat::kBlitKeySrc);
  return Z_OK;
}

ZRESULT CSpeedupWnd::PenDown(int x, int y, const ZPoint*) {
  if (g_nScreenSaverMode != 0) {
    // In screen-saver mode any tap sets the exit command on the root window, and no drag starts.
    if (CBaseWnd* root = GetRootWnd()) root->m_nPendingCommand = kCmdExit;
    return Z_OK;
  }
  // All four header edges count as inside.
  if (x >= m_rcHeader.left && x <= m_rcHeader.right && y >= m_rcHeader.top && y <= m_rcHeader.bottom) {
    m_ptDrag = ZPoint{x, y};
    m_bDragging = 1;
  }
  return Z_OK;
}

ZRESULT CSpeedupWnd::PenUp(int, int, const ZPoint*) {
  m_bDragging = 0;
  return Z_OK;
}

ZRESULT CSpeedupWnd::PenMove(int x, int y, const ZPoint*) {
  // Moves the window by the pen's offset from the point where the drag began; PenUp ends the drag.
  if (m_bDragging) CDialogWnd::DragBy(*this, m_ptDrag, x, y, nullptr);
  return Z_OK;
}

intptr_t CSpeedupWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CBaseWnd::OnMessage(type, p, a);
  // When the base answers 0, the sprites are left alone.
  if (base == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    m_back.Release(true);
    m_bar.Release(true);
  } else if (type == kWndMsgRestoreSurfaces) {
    // Only sprites that have no frames are reloaded, using the ids that Create stored.
    if (m_back.GetFrameCount() == 0) LoadSprite(m_back, m_nBackId);
    if (m_bar.GetFrameCount() == 0) LoadSprite(m_bar, m_nBarId);
  }
  return kWndAnswer;
}
