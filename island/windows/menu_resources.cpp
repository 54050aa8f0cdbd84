/*
 * Builds the island screen's counter bar and passes its drawing and pen input to a resource table.
 * Create finds the "menu_resources" section, sizes the window, loads the background pair and the
 * font, reads the counter slots from "res_out_rect" and makes the detail pop-up under the bar's
 * parent. BindResources then hands those slots to a table given earlier with SetResourceTable. A
 * press that hits a counter shows the pop-up and takes the capture, and the next PenUp releases it
 * and hides the pop-up.
 */
#include "island/windows/menu_resources.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "framework/core/wide_string.h"
#include "island/windows/bar_images.h"
#include "island/windows/res_detail_wnd.h"

CMenuResources::CMenuResources() { m_nZOrder = kZOrder; }

CMenuResources::~CMenuResources() {
  if (GetCaptureWnd() == this) SetCapture(nullptr);
}

// Slots are numbered from 1 to the stored count, and each needs all three rects. With count 3 and
// slot 2 lacking its press rect, the result holds slots 1 and 3 at indices 0 and 1. A null section
// or a count below 1 gives an empty list.
std::vector<ZCounterLayout> CMenuResources::ReadSlots(const CInoSection* section) {
  std::vector<ZCounterLayout> slots;
  if (section == nullptr) return slots;
  const int count = section->GetStoredCount("count");
  for (int i = 1; i <= count; ++i) {
    ZCounterLayout slot;
    if (section->GetRect(NumberedKey("%d_ico_rect", i).c_str(), slot.icon) &&
        section->GetRect(NumberedKey("%d_text_rect", i).c_str(), slot.text) &&
        section->GetRect(NumberedKey("%d_press_rect", i).c_str(), slot.press))
      slots.push_back(slot);
  }
  return slots;
}

ZRESULT CMenuResources::LoadImages() { return LoadBarBackground(*m_pSection, "sprite", "sprite_a", m_back, m_backA); }

ZRESULT CMenuResources::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  if (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0) return ZE_RESNOTREADY;
  m_pSection = GuiStore().FindSection("menu_resources");
  if (m_pSection == nullptr) return ZE_NOSECTION;
  plat::Rect r = rect;
  if (r.IsEmpty()) m_pSection->GetRect("rect", r);
  // The base Create's result is not checked; Create answers with the image load's result instead.
  CBaseWnd::Create(id, r, parent, style);
  const ZRESULT result = LoadImages();
  m_pFont = CreateFontFromSection(g_pWndPackList, &m_font, m_pSection, "font", "font_a", "font_chars");
  m_slots = ReadSlots(GuiStore().FindSection("res_out_rect"));
  // The pop-up joins the bar's parent: the island screen, which is the root
  // once it is shown (the bar is made before the screen joins the tree).
  m_bDetail = !ZFailed(m_detail.Create(kDetailWndId, plat::Rect{}, parent, 0));
  // A failed pop-up only clears m_bDetail, which turns ShowDetail and HideDetail into no-ops
  // without failing Create.
  return result;
}

int CMenuResources::BindResources() {
  if (m_pTable == nullptr) return 0;
  return m_pTable->SetLayout(m_slots.data(), static_cast<int>(m_slots.size()));
}

ZRESULT CMenuResources::Draw(plat::Surface& target, int x, int y, intptr_t) {
  const int left = x + m_rcWindow.left, top = y + m_rcWindow.top;
  DrawBarBackground(target, left, top, m_back.get(), m_backA.get());
  if (m_pTable != nullptr) m_pTable->DrawCounters(target, left, top, m_pFont);
  return 0;
}

ZRESULT CMenuResources::PenDown(int x, int y, const ZPoint*) {
  CResource* resource = m_pTable != nullptr ? m_pTable->HitTest(x, y) : nullptr;
  if (resource != nullptr) {
    ShowDetail(m_rcWindow.left, m_rcWindow.top, resource);
    SetCapture(this);
  }
  return 0;
}

ZRESULT CMenuResources::PenUp(int, int, const ZPoint*) {
  if (GetCaptureWnd() == this) SetCapture(nullptr);
  HideDetail();
  return 0;
}

void CMenuResources::ShowDetail(int x, int y, CResource* resource) {
  if (m_bDetail) m_detail.Show(x, y, resource);
}

void CMenuResources::HideDetail() {
  if (m_bDetail) m_detail.Hide();
}

intptr_t CMenuResources::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  if (type == kWndMsgReleaseSurfaces) {
    m_back.reset();
    m_backA.reset();
  } else if (type == kWndMsgRestoreSurfaces && m_pSection != nullptr && g_pWndPackList != nullptr) {
    LoadImages();
  }
  return kWndAnswer;
}
