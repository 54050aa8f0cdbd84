// CRepAllWnd: what repairing every working building (no artefact) to full
// energy costs, one row per good of the island (the good's repair-all need
// from CIslandWorld::ComputeRepairAllCost, refreshed every 31 ticks), and
// the button that repairs them all: a total of 0 does nothing, the first
// short good shows a box and spends nothing, otherwise the needs are spent
// and CIslandWorld::RepairAll starts the repairs. No island limit is
// checked and artefacts are never repaired. A help page shows `help_text`.
//
// The main menu opens it on 65545 with a = 1 (id 201, a child of the root,
// owned by the main menu) and deletes it when it asks to close (32 with the
// value 201 to the owner: exit or the repairs started). Not modal; writes
// its place back into the user-settings section "rep_all_wnd" when that
// exists.
//
// Keys of "rep_all_wnd" besides the dialog pattern's: `orientation_rect`,
// `icon_image`, `text_rect`, `text_font*`, `text_color`, `help_text`,
// `rep_scroll_rect`, `rep_item_*`, `mess_box_err1`. Sections
// "rep_all_wnd_{exit,i,rep,repall}_btn".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_ctrl.h"
#include "island/windows/building_wnd_parts.h"
#include "island/windows/dialog_wnd.h"

class CIslandWorld;

class CRepAllWnd : public CDialogWnd {
 public:
  static constexpr int32_t kHelpTabId = 105;
  static constexpr int32_t kRepairTabId = 106;
  static constexpr int32_t kTabImageIds = 111;  // 111, 112
  static constexpr int32_t kExitId = 201;
  static constexpr int32_t kRepairAllId = 204;
  static constexpr int32_t kRowViewId = 110;
  static constexpr CInfoPage::Ids kHelpIds{133, 200, 131, 132};
  static constexpr int32_t kCloseValue = 201;

  CRepAllWnd();
  ~CRepAllWnd() override;

  using CBaseWnd::Create;
  // 0; 0xC8661000 without packages; 0xC8660070 without "rep_all_wnd" or the
  // world. An empty rect: the section's.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CIslandWorld* world);
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void SetPage(int page);
  void UpdateAmounts();
  void RepairAll();

  int GetPage() const { return m_nPage; }
  CResourceRows& Rows() { return m_rows; }

 private:
  void Close();
  void LoadIcon();

  CIslandWorld* m_pWorld = nullptr;
  CImageButton m_tabs[2];
  CImageCtrl m_tabImages[2];
  plat::Rect m_rcIcon;
  CSprite m_icon;
  CImageButton m_exit, m_repairAll;
  int m_nPage = 1;
  CScrollView m_view;
  CResourceRows m_rows;
  int m_nRefresh = 30;
  CInfoPage m_help;
  CBitmapFont m_textFontStore;
  CBitmapFont* m_pTextFont = nullptr;
  uint32_t m_nTextColor = 0;
};
