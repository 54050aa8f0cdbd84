/*
 * Runs the build dialog. Create loads a preview CBuilding from the type, lists its build costs as
 * resource rows and reads the orientations from rotate_types. Build checks rank and stocks and
 * moves to the placement page, where StartPlacement hands the preview to the world; Place checks
 * again, places it, pays and gives it up to the world. Until Place succeeds the window owns the
 * preview, and DropPreview (cancel, exit, destructor) takes it back from the world and deletes it.
 */
#include "island/windows/building_wnd.h"

#include <cstdio>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/building.h"
#include "island/core/island_world.h"
#include "island/core/resources.h"

namespace {

constexpr int kRefreshTicks = 45;
constexpr int kPictureTicksPerFrame = 10;

}  // namespace

CBuildingWnd::CBuildingWnd() : CDialogWnd("building_wnd") {}

CBuildingWnd::~CBuildingWnd() {
  m_rows.Clear(m_costView);
  // After a successful Place m_pPreview is null, so a building that was built is not deleted here.
  DropPreview();
}

CInoSection* CBuildingWnd::FindType(const char* name) {
  if (name == nullptr) return nullptr;
  // A name found in both stores gets the buildings store's section.
  if (CInoSection* type = BuildingsStore().FindSection(name)) return type;
  return TerrainStore().FindSection(name);
}

CBuildingWnd* CBuildingWnd::Open(CInoSection* type, CIslandWorld* world, CBaseWnd* owner) {
  auto* wnd = new CBuildingWnd;
  if (ZFailed(wnd->Create(kBuildSideWndId, plat::Rect{}, CBaseWnd::GetRootWnd(), 0, type, world))) {
    delete wnd;
    return nullptr;
  }
  // Set only after Create, so nothing during creation reaches the owner.
  wnd->m_pOwner = owner;
  return wnd;
}

ZRESULT CBuildingWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                             CInoSection* type, CIslandWorld* world) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (type == nullptr || world == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_pType = type;
  m_pWorld = world;
  m_pSection->GetRect("orientation_rect", m_rcPicture);
  m_pTextFont = CreateFontFromPrefix(g_pWndPackList, &m_textFontStore, m_pSection, "text");
  m_pSection->GetColor("text_color", m_nTextColor);
  m_info.Create(this, m_pSection, kInfoIds, m_pTextFont, m_nTextColor, SectionText(type, "info_text", u""));

  AddButton(m_exit, kExitId, "building_wnd_exit_btn");
  AddButton(m_infoTab, kInfoTabId, "building_wnd_i_btn");
  m_tabImages[0].CreateFromSection(kTabImageIds, nullptr, this, kWndStyleKeyedBlit,
                                   GuiStore().FindSection("building_wnd_i_btn"));
  AddButton(m_buildTab, kBuildTabId, "building_wnd_b_btn");
  m_tabImages[1].CreateFromSection(kTabImageIds + 1, nullptr, this, kWndStyleKeyedBlit,
                                   GuiStore().FindSection("building_wnd_b_btn"));
  AddButton(m_rotLeft, kRotateLeftId, "building_wnd_rot_left_btn");
  AddButton(m_rotRight, kRotateRightId, "building_wnd_rot_right_btn");
  AddButton(m_build, kBuildId, "building_wnd_build_btn");
  AddButton(m_ok, kOkId, "building_wnd_ok_btn");
  AddButton(m_cancel, kCancelId, "building_wnd_cancel_btn");

  m_pPreview = new CBuilding;
  // A type that does not load fails the whole create: the preview is deleted and no cost rows are
  // built.
  if (ZFailed(m_pPreview->LoadType(type))) {
    delete m_pPreview;
    m_pPreview = nullptr;
    return ZE_FAIL;
  }

  plat::Rect viewRect;
  m_pSection->GetRect("res_scroll_rect", viewRect);
  m_costView.CreateFromId(kCostViewId, viewRect, this, 0, 0);
  BuildCostRows();
  RefreshEarnButtons();
  SetPage(kBuildPage);
  // Read before ShowPicture(-1), which keeps index 0 and shows its picture.
  m_types = ReadRotateTypes(type);
  m_nTypeIndex = 0;
  m_rotLeft.m_bVisible = m_rotRight.m_bVisible = m_types.size() >= 2 ? 1 : 0;
  ShowPicture(-1);
  world->SelectItem(nullptr, 0);
  EndCreate(false);
  return Z_OK;
}

void CBuildingWnd::BuildCostRows() {
  m_rows.Clear(m_costView);
  const CItemResourceList* list = m_pPreview != nullptr ? m_pPreview->GetResourceList() : nullptr;
  if (m_pWorld == nullptr || list == nullptr || GuiStore().FindSection("building_wnd_earn_btn") == nullptr) return;
  m_rows.ReadLayout(m_pSection, "res_item_");
  CResourceTable& table = m_pWorld->GetResources();
  // A cost whose good is missing from the world's table is skipped, but the rows after it still
  // pass their own list index i.
  for (int i = 0; i < list->GetSize() && i < kMaxRows; ++i) {
    ZItemResource* entry = (*list)[i];
    CResource* good = FindEntryGood(table, entry);
    if (good == nullptr) continue;
    CWideString text;
    text.Format(u"%d", static_cast<int>(entry->build));
    ZResourceRow& row = m_rows.Add(m_costView, i, good, m_pTextFont, m_nTextColor, text.c_str());
    // The amount is kept for the earn check, the stock checks and the payment in Place.
    row.amount = entry->build;
  }
  m_costView.UpdateLayout(false, true);
}

void CBuildingWnd::RefreshEarnButtons() {
  // Runs at create and on the Tick countdown, so the earn buttons follow changes in the stocks.
  for (ZResourceRow& row : m_rows.Rows()) CResourceRows::EnableEarn(row, row.amount);
}

std::vector<int> CBuildingWnd::ReadRotateTypes(const CInoSection* type) {
  std::vector<int> types;
  int values[4] = {0, 0, 0, 0};
  // A missing or unreadable key gives the single orientation 1.
  if (type == nullptr || !type->GetFourInts("rotate_types", values)) return {1};
  for (int v : values)
    if (v > 0) types.push_back(v);
  return types;
}

void CBuildingWnd::ShowPicture(int direction) {
  if (m_pType == nullptr) return;
  const int count = static_cast<int>(m_types.size());
  if (count > 0) {
    // Steps wrap around: with 3 types, back from index 0 gives (0 + 2) % 3 = 2, and on from index
    // 2 gives 0.
    if (direction == 0) m_nTypeIndex = (m_nTypeIndex + count - 1) % count;
    else if (direction == 1) m_nTypeIndex = (m_nTypeIndex + 1) % count;
  }
  char key[32];
  std::snprintf(key, sizeof key, "%d_build_wnd_img", GetRotateType());
  // Replacing the pointer destroys the previous picture control.
  m_pPicture = std::make_unique<CImageCtrl>();
  m_pPicture->CreateFromIds(kPictureId, &m_rcPicture, this, kWndStyleKeyedBlit, m_pType->GetUInt(key, 0), 0,
                            kPictureTicksPerFrame);
}

void CBuildingWnd::SetPage(int page) {
  if (page < kInfoPage || page > kPlacePage) return;
  const bool info = page == kInfoPage;
  m_infoTab.SetState(info ? kButtonDisabled : kButtonReleased, false);
  m_buildTab.SetState(info ? kButtonReleased : kButtonDisabled, false);
  m_tabImages[0].m_bVisible = info ? 1 : 0;
  m_tabImages[1].m_bVisible = info ? 0 : 1;
  m_info.Show(info);
  m_build.m_bVisible = page == kBuildPage ? 1 : 0;
  m_ok.m_bVisible = m_cancel.m_bVisible = page == kPlacePage ? 1 : 0;
  m_costView.m_bVisible = info ? 0 : 1;
  // Remembers build or placement, so the build tab returns to whichever page was left.
  if (!info) m_nLastBuildPage = page;
  // Only the placement page disables the owner's input; leaving that page here does not enable it
  // again.
  if (page == kPlacePage && m_pOwner != nullptr) m_pOwner->m_bInputEnabled = 0;
  m_nPage = page;
}

ZRESULT CBuildingWnd::StartPlacement(int orientation) {
  if (m_pPreview == nullptr) return ZE_FAIL;
  // Before Build reaches placement, a turn only changes the picture.
  if (m_nLastBuildPage != kPlacePage) return Z_OK;
  // A turn keeps the preview where the player dragged it (the placement
  // state brings the orientation's ground rectangle, at the type's origin).
  const ZItemRect was = m_pPreview->m_Rect;
  const ZRESULT r = m_pPreview->SetPlaceState(orientation);
  if (ZFailed(r)) return r;
  // Keeps the dragged top-left and takes the new size: a former rect of {10, 20, 14, 23} and a new
  // 3 × 4 rect give {10, 20, 13, 24}.
  if (m_bPlacing) {
    ZItemRect& now = m_pPreview->m_Rect;
    now = ZItemRect{was.left, was.top, was.left + (now.right - now.left), was.top + (now.bottom - now.top)};
  }
  // The world gets the preview once; later turns only change its state.
  if (!m_bPlacing) {
    m_pWorld->BeginPlacement(m_pPreview);
    m_bPlacing = true;
  }
  m_pPreview->SetSelected(1, 1);
  return Z_OK;
}

void CBuildingWnd::DropPreview() {
  if (m_pPreview == nullptr) return;
  // The world's placement is cancelled only while the world still previews this building.
  if (m_bPlacing && m_pWorld != nullptr && m_pWorld->GetPreview() == m_pPreview) m_pWorld->CancelPlacement();
  if (m_pWorld != nullptr && m_pWorld->GetSelected() == m_pPreview) m_pWorld->SelectItem(nullptr, 0);
  m_pPreview->SetSelected(0, 0);
  // Deleted only after neither the world's placement nor its selection points at it.
  delete m_pPreview;
  m_pPreview = nullptr;
  m_bPlacing = false;
}

const ZResourceRow* CBuildingWnd::FirstShortRow() const {
  for (const ZResourceRow& row : m_rows.Rows())
    if (row.good->count < row.amount) return &row;
  return nullptr;
}

void CBuildingWnd::ShowBox(const char* key, const WCHAR* fallback) {
  NewMessageBox("message_box_info", kMsgBoxId, SectionText(m_pSection, key, fallback).c_str(), kBoxStyleInfo, nullptr);
}

void CBuildingWnd::Build() {
  // The rank check comes first, so a low rank shows its message even when the stocks are short
  // too.
  if (m_pWorld != nullptr && m_pPreview != nullptr && m_pWorld->GetTowerLevel() < m_pPreview->min_rate_to_build) {
    CWideString text;
    text.Format(SectionText(m_pSection, "mess_box_err3", u"\\n \\n You need at least\\n %d rank to build this!").c_str(),
                m_pPreview->min_rate_to_build);
    NewMessageBox("message_box_info", kMsgBoxId, text.c_str(), kBoxStyleInfo, nullptr);
    return;
  }
  if (FirstShortRow() != nullptr) {
    ShowBox("mess_box_err1", u"\\n \\n Not enough resources!");
    return;
  }
  SetPage(kPlacePage);
  if (m_pPreview != nullptr) StartPlacement(GetRotateType());
}

void CBuildingWnd::Place() {
  if (m_pWorld == nullptr || m_pPreview == nullptr || !m_bPlacing) return;
  // World actions may have spent from the stocks since Build.
  if (FirstShortRow() != nullptr) {
    ShowBox("mess_box_err1", u"\\n \\n Not enough resources!");
    return;
  }
  if (m_pWorld->TestPlacement(m_pPreview) != 0) {
    ShowBox("mess_box_err2", u"\\n \\n Can't place here!");
    return;
  }
  m_pPreview->LoadOrientation(GetRotateType());
  // The orientation's full look is loaded before the world places the building. On failure
  // StartPlacement restores the placement state at the dragged spot.
  if (m_pWorld->PlaceItem(m_pPreview) != 0) {
    // Back to the preview's look while it is dragged on.
    StartPlacement(GetRotateType());
    ShowBox("mess_box_err2", u"\\n \\n Can't place here!");
    return;
  }
  // Paid only after the world has accepted the building.
  for (const ZResourceRow& row : m_rows.Rows()) row.good->Spend(row.amount);
  CBuilding* built = m_pPreview;
  // Cleared before OnItemBuilt, so the window no longer owns the building and DropPreview cannot
  // delete it.
  m_pPreview = nullptr;
  m_bPlacing = false;
  m_pWorld->OnItemBuilt(built);
  built->SetSelected(0, 0);
  // The owner receives the OK button as the sender in p.
  Close(reinterpret_cast<intptr_t>(&m_ok));
}

void CBuildingWnd::Close(intptr_t sender) { RequestCloseOnce(sender, kCloseValue); }

ZRESULT CBuildingWnd::Tick(uint32_t) {
  // Counting down from 45, the counter reaches -1 on the 46th tick, so the refresh runs every 46
  // ticks.
  if (--m_nRefresh < 0) {
    m_nRefresh = kRefreshTicks;
    RefreshEarnButtons();
  }
  return Z_OK;
}

intptr_t CBuildingWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type != kWndMsgClick) return kWndAnswer;
  // Clicks after a close request are dropped, so Place or Build cannot run on a closing window.
  if (IsClosing()) return 0;
  switch (a) {
    case kExitId:
    case kCancelId:
      // The preview leaves the world before the close request goes out.
      DropPreview();
      Close(p);
      break;
    case kOkId:
      Place();
      break;
    case kBuildId:
      Build();
      break;
    case kRotateLeftId:
    case kRotateRightId:
      ShowPicture(a == kRotateLeftId ? 0 : 1);
      // The picture steps first so that StartPlacement gets the new orientation; off the placement
      // page StartPlacement returns at once.
      StartPlacement(GetRotateType());
      break;
    case kInfoTabId:
      SetPage(kInfoPage);
      break;
    case kBuildTabId:
      // Goes back to the build or placement page last shown.
      SetPage(m_nLastBuildPage);
      break;
    default:
      // Ids from kRowButtonIds to kRowButtonIds + kMaxRows - 1 are the rows' earn buttons; a click
      // on one asks the owner for that good's earn window.
      if (a >= kRowButtonIds && a < kRowButtonIds + kMaxRows)
        if (ZResourceRow* row = m_rows.FindByButton(a)) RequestEarn(m_pOwner, row->good);
      break;
  }
  return 0;
}
