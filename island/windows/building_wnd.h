// CBuildingWnd: the window through which the player builds. It shows a
// building (or terrain) type's picture in its current orientation, an info
// page with the type's `info_text`, and the build page: one row per cost
// (the good's icon, the amount, an earn button enabled while the stock is
// short, refreshed every 46 ticks). Build checks the rank (the world's tower
// level against the type's `min_rate_to_build`) and the stocks, then puts a
// preview building on the island (placement page): the player drags it (the
// world's pen handling), turns it with the rotate buttons (through the
// type's positive `rotate_types`; hidden below two) and confirms with OK,
// which checks the stocks again, places it through the world, pays the
// costs, registers it (`OnItemBuilt`) and asks to close. Exit and cancel
// drop the preview and ask to close.
//
// A dialog of the pattern of dialog_wnd.h that is not modal (taps reach the
// world during placement) and never writes its place back. Closing: 32 with
// the value 101 to the owner (p: the button pressed), which deletes the
// window (DeleteLater: the request comes from inside a button's
// notification). 66035 (`WM_EARN_RESOURCE`, p = the good) asks the owner for
// the earn window. Placement disables the owner's input (the owner enables
// it again when it closes the window), so the window must not be the
// owner's child: open it as a child of the root.
//
// Opening it (the main menu on 65545 / 65555, the shop): Open() below, or
//   auto* wnd = new CBuildingWnd;
//   if (wnd->Create(201, plat::Rect{}, CBaseWnd::GetRootWnd(), 0, type, world) != 0) delete wnd;
//   else wnd->m_pOwner = owner;
// with `type` a section of the buildings or terrain store (FindType).
//
// Keys of "building_wnd" besides the dialog pattern's: `orientation_rect`,
// `text_rect`, `text_font*`, `text_color`, `res_scroll_rect`,
// `res_item_rect`, `res_item_ico_rect`, `res_item_text_rect`,
// `res_item_btn_rect`, `mess_box_err1` (stocks short), `mess_box_err2`
// (spot taken), `mess_box_err3` (rank, "%d"). Sections
// "building_wnd_{exit,i,b,rot_left,rot_right,build,ok,cancel,info_scr_up,
// info_scr_down,earn}_btn". The type's `%d_build_wnd_img` per orientation.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ui/image_ctrl.h"
#include "island/windows/building_wnd_parts.h"
#include "island/windows/dialog_wnd.h"

class CBuilding;
class CIslandWorld;

// What the island page (and the shop) send the main menu: p the pressed
// button (or none), a the type's description section.
constexpr uint32_t WM_OPEN_BUILDING_WND = 65545;
constexpr uint32_t WM_OPEN_TERRAIN_WND = 65555;
// The id the main menu gives its building and repair-all windows.
constexpr int32_t kBuildSideWndId = 201;

class CBuildingWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 101;
  static constexpr int32_t kOkId = 102;
  static constexpr int32_t kCancelId = 103;
  static constexpr int32_t kBuildId = 104;
  static constexpr int32_t kRotateLeftId = 105;
  static constexpr int32_t kRotateRightId = 106;
  static constexpr int32_t kInfoTabId = 107;
  static constexpr int32_t kBuildTabId = 108;
  static constexpr int32_t kPictureId = 109;
  static constexpr int32_t kCostViewId = 110;
  static constexpr int32_t kTabImageIds = 111;  // 111, 112
  static constexpr CInfoPage::Ids kInfoIds{123, 100, 121, 122};
  static constexpr int32_t kCloseValue = 101;
  // Pages.
  static constexpr int kInfoPage = 0;
  static constexpr int kBuildPage = 1;
  static constexpr int kPlacePage = 2;

  CBuildingWnd();
  // Drops a preview still on the island.
  ~CBuildingWnd() override;

  // A building type of the buildings store, else a terrain type; null.
  static CInoSection* FindType(const char* name);
  // Creates the window for a type (id 201, a child of the root, owned by
  // `owner`); null when it cannot open.
  static CBuildingWnd* Open(CInoSection* type, CIslandWorld* world, CBaseWnd* owner);

  using CBaseWnd::Create;
  // 0; 0xC8661000 without packages; 0xC8660070 without "building_wnd", the
  // type or the world; 0xC8660001 when the type does not load. An empty
  // rect: the section's.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CInoSection* type,
                 CIslandWorld* world);
  ZRESULT Tick(uint32_t flags) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void SetPage(int page);
  // The positive values of the type's `rotate_types` (default [1]).
  static std::vector<int> ReadRotateTypes(const CInoSection* type);
  // Steps the orientation (0 back, 1 on, else keep) and shows its picture.
  void ShowPicture(int direction);
  // Rank and stocks, then the placement page.
  void Build();
  // Places the preview.
  void Place();
  void RefreshEarnButtons();

  int GetPage() const { return m_nPage; }
  int GetRotateType() const { return m_types.empty() ? 1 : m_types[m_nTypeIndex]; }
  const std::vector<int>& GetRotateTypes() const { return m_types; }
  CBuilding* GetPreview() const { return m_pPreview; }
  bool IsPlacing() const { return m_bPlacing; }
  CResourceRows& CostRows() { return m_rows; }
  CImageCtrl* GetPicture() const { return m_pPicture.get(); }
  CImageButton& RotateLeft() { return m_rotLeft; }
  CImageButton& RotateRight() { return m_rotRight; }

 private:
  ZRESULT StartPlacement(int orientation);
  void DropPreview();
  void BuildCostRows();
  // The first row whose stock is short, else null.
  const ZResourceRow* FirstShortRow() const;
  void ShowBox(const char* key, const WCHAR* fallback);
  void Close(intptr_t sender);

  CInoSection* m_pType = nullptr;
  CIslandWorld* m_pWorld = nullptr;
  CBuilding* m_pPreview = nullptr;

  CImageButton m_infoTab, m_buildTab;
  CImageCtrl m_tabImages[2];
  std::unique_ptr<CImageCtrl> m_pPicture;
  CImageButton m_exit, m_build, m_ok, m_cancel, m_rotLeft, m_rotRight;
  int m_nPage = kBuildPage;
  int m_nLastBuildPage = kBuildPage;
  std::vector<int> m_types;
  int m_nTypeIndex = 0;
  plat::Rect m_rcPicture;

  CScrollView m_costView;
  CResourceRows m_rows;
  bool m_bPlacing = false;

  CInfoPage m_info;
  CBitmapFont m_textFontStore;
  CBitmapFont* m_pTextFont = nullptr;
  uint32_t m_nTextColor = 0;
  int m_nRefresh = 45;
};
