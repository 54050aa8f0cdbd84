/*
 * Builds and runs the repair-all dialog. Create reads the layout, adds the exit button, the two
 * tab buttons with their images and the repair-all button, then one row per island good in a
 * scroll view. UpdateAmounts asks the world to recompute its repair-all cost and then shows each
 * good's need; Tick calls it periodically. RepairAll checks every row against its stock before
 * spending anything, then starts the world's repairs and asks the owner to close the window.
 * SetPage switches between the help page (0) and the repair page (1).
 */
#include "island/windows/rep_all_wnd.h"

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/island_world.h"
#include "island/core/resources.h"

namespace {

// Value the refresh counter is reset to; Tick counts it down to -1 before refreshing, so amounts
// refresh every 31 ticks.
constexpr int kRefreshTicks = 30;
// Indexed by page (0 help, 1 repair); the same sections give both the tab buttons and their
// images.
const char* const kTabSections[2] = {"rep_all_wnd_i_btn", "rep_all_wnd_rep_btn"};

// A zero or negative repair_all_amount counts as no need, e.g. -5 gives 0 and 12 gives 12.
uint32_t Need(const ZResourceRow& row) {
  return row.good->repair_all_amount > 0 ? static_cast<uint32_t>(row.good->repair_all_amount) : 0;
}

}  // namespace

CRepAllWnd::CRepAllWnd() : CDialogWnd("rep_all_wnd") { SetWritesPosition(true); }

CRepAllWnd::~CRepAllWnd() { m_rows.Clear(m_view); }

ZRESULT CRepAllWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                           CIslandWorld* world) {
  // Both checks come before BeginCreate, so a failed call leaves the window uncreated.
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (world == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  // The world is stored only after BeginCreate succeeds; UpdateAmounts and RepairAll use it
  // without a null check.
  m_pWorld = world;
  m_pSection->GetRect("orientation_rect", m_rcIcon);
  m_pTextFont = CreateFontFromPrefix(g_pWndPackList, &m_textFontStore, m_pSection, "text");
  m_pSection->GetColor("text_color", m_nTextColor);
  m_help.Create(this, m_pSection, kHelpIds, m_pTextFont, m_nTextColor, SectionText(m_pSection, "help_text", u"none"));

  AddButton(m_exit, kExitId, "rep_all_wnd_exit_btn");
  for (int i = 0; i < 2; ++i) {
    AddButton(m_tabs[i], kHelpTabId + i, kTabSections[i]);
    m_tabImages[i].CreateFromSection(kTabImageIds + i, nullptr, this, kWndStyleKeyedBlit,
                                     GuiStore().FindSection(kTabSections[i]));
  }
  AddButton(m_repairAll, kRepairAllId, "rep_all_wnd_repall_btn");

  plat::Rect viewRect;
  m_pSection->GetRect("rep_scroll_rect", viewRect);
  m_view.CreateFromId(kRowViewId, viewRect, this, 0, 0);
  m_rows.Clear(m_view);
  // Rows are built only when the "building_wnd_earn_btn" section exists; otherwise the view stays
  // empty and RepairAll finds a total of 0.
  if (GuiStore().FindSection("building_wnd_earn_btn") != nullptr) {
    m_rows.ReadLayout(m_pSection, "rep_item_");
    CResourceTable& table = world->GetResources();
    // Row i is the table's good i; goods past kMaxRows get no row, so they are neither checked nor
    // spent.
    for (int i = 0; i < table.GetCount() && i < kMaxRows; ++i) m_rows.Add(m_view, i, table.GetAt(i), m_pTextFont, m_nTextColor, u"0");
  }
  m_view.UpdateLayout(false, true);
  // Amounts are filled before the first page is shown; m_nPage starts at 1, so the window opens on
  // the repair page.
  UpdateAmounts();
  SetPage(m_nPage);
  LoadIcon();
  EndCreate(false);
  return Z_OK;
}

void CRepAllWnd::LoadIcon() {
  // Loads only when the sprite has no frames, so the restore message reloads it without loading
  // twice.
  if (m_icon.GetFrameCount() == 0) LoadSprite(m_icon, m_pSection->GetUInt("icon_image", 0));
}

void CRepAllWnd::UpdateAmounts() {
  // Recomputing first makes Need read the world's current costs, not last refresh's.
  m_pWorld->ComputeRepairAllCost();
  for (ZResourceRow& row : m_rows.Rows()) CResourceRows::ShowAmount(row, Need(row));
}

void CRepAllWnd::SetPage(int page) {
  if (page != 0 && page != 1) return;
  for (int i = 0; i < 2; ++i) {
    // The active tab is disabled so it cannot be clicked again; the other is released.
    m_tabs[i].SetState(i == page ? kButtonDisabled : kButtonReleased, false);
    m_tabImages[i].m_bVisible = i == page ? 1 : 0;
  }
  m_help.Show(page == 0);
  m_repairAll.m_bVisible = m_view.m_bVisible = page == 1 ? 1 : 0;
  m_nPage = page;
}

void CRepAllWnd::RepairAll() {
  m_pWorld->ComputeRepairAllCost();
  // Summed in 64 bits so many 32-bit needs cannot overflow the total.
  uint64_t total = 0;
  for (const ZResourceRow& row : m_rows.Rows()) total += Need(row);
  if (total == 0) return;
  for (const ZResourceRow& row : m_rows.Rows()) {
    // Every row is checked before any is spent: the first short good shows the box and nothing is
    // taken.
    if (row.good->count < Need(row)) {
      NewMessageBox("message_box_info", kMsgBoxId,
                    SectionText(m_pSection, "mess_box_err1", u"\\n \\n Not enough resources!").c_str(), kBoxStyleError,
                    nullptr);
      return;
    }
  }
  for (const ZResourceRow& row : m_rows.Rows()) row.good->Spend(Need(row));
  m_pWorld->RepairAll();
  Close();
}

void CRepAllWnd::Close() { RequestCloseOnce(reinterpret_cast<intptr_t>(this), kCloseValue); }

ZRESULT CRepAllWnd::Draw(plat::Surface& target, int x, int y, intptr_t) {
  DrawOvershadow(target);
  DrawBack(target, x, y, false);
  if (m_icon.GetFrameCount() > 0)
    m_icon.Draw(target, -1, x + m_rcWindow.left + m_rcIcon.left, y + m_rcWindow.top + m_rcIcon.top, nullptr,
                plat::kBlitKeySrc);
  return Z_OK;
}

ZRESULT CRepAllWnd::Tick(uint32_t) {
  m_back.Tick();
  if (IsClosing()) return Z_OK;
  // With the counter at 0 the decrement gives -1 and triggers the refresh; the reset to 30 means
  // another 31 ticks pass before the next one.
  if (--m_nRefresh < 0) {
    m_nRefresh = kRefreshTicks;
    UpdateAmounts();
  }
  return Z_OK;
}

intptr_t CRepAllWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  // A 0 from the dialog pattern means it already handled the message.
  if (base == 0) return 0;
  switch (type) {
    case kWndMsgReleaseSurfaces:
      m_icon.Release(true);
      return kWndAnswer;
    case kWndMsgRestoreSurfaces:
      LoadIcon();
      return kWndAnswer;
    case kWndMsgClick:
      // Clicks arriving after the close request are swallowed.
      if (IsClosing()) return 0;
      if (a == kExitId) {
        Close();
      } else if (a == kHelpTabId || a == kRepairTabId) {
        // Tab ids map to pages: 105 gives 0, 106 gives 1.
        SetPage(static_cast<int>(a - kHelpTabId));
      } else if (a == kRepairAllId) {
        RepairAll();
      } else if (a >= kRowButtonIds && a < kRowButtonIds + kMaxRows) {
        // A row button asks the owner to earn that row's good.
        if (ZResourceRow* row = m_rows.FindByButton(a)) RequestEarn(m_pOwner, row->good);
      }
      return 0;
    default:
      return kWndAnswer;
  }
}
