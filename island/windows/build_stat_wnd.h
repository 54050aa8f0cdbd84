// CBuildStatWnd: the dialog of a building under construction (item state 0,
// style 0: the build variant) or under repair (state 3, style 0x100: the
// repair variant). It shows the building's picture, the progress (the
// building's script variable A, 0..100) as a bar and "%d %%", the list of
// stages with the current one (script variable B) lit, and the building's
// description on the info page. The build variant of a building that is no
// artefact has a destroy button, which asks first.
//
// The world opens it (id 67535, a child of the root, owned by the world)
// and deletes it when it asks to close (32 with the value 101 to the owner):
// after exit, a destroy confirmed, the progress reaching 100, or in the
// repair variant the building leaving state 3. The refresh runs every 31
// ticks; a close request goes out once.
//
// Stage texts: the type section's `build_repair_wnd` names a section of the
// same store with `build_state_count` and `%d_build` (repair variant:
// `repair_state_count`, `%d_repair`); without it the four default texts of
// the variant.
//
// Keys of "build_stat_wnd" besides the dialog pattern's: `orientation_rect`,
// `text_rect`, `text_font*`, `text_color`, `rate_rect`, `rate_back`,
// `rate_img`, `rate_text_font*`, `rate_text_color`, `rate_text_rect`,
// `build_scroll_rect`, `mess_box_del_question1`. Sections
// "build_stat_wnd_{exit,i,b,b_rep,destroy}_btn" and "build_stat_wnd_state"
// (`build_item_rect`, `build_item_text_rect`, `build_item_btn_rect` and the
// stage button's looks); the info page's scroll buttons of the building
// window.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/ui/image_ctrl.h"
#include "island/windows/building_wnd_parts.h"
#include "island/windows/dialog_wnd.h"

class CMapItem;

// The style of the repair variant.
constexpr uint32_t kBuildStatRepair = 0x100;

class CBuildStatWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 101;
  static constexpr int32_t kDestroyId = 103;
  static constexpr int32_t kInfoTabId = 107;
  static constexpr int32_t kStagesTabId = 108;
  static constexpr int32_t kPictureId = 109;
  static constexpr int32_t kStageViewId = 110;
  static constexpr int32_t kTabImageIds = 111;  // 111, 112
  static constexpr int32_t kRateLabelId = 100;
  static constexpr CInfoPage::Ids kInfoIds{123, 100, 121, 122};
  static constexpr int32_t kCloseValue = 101;

  CBuildStatWnd();
  ~CBuildStatWnd() override;

  using CBaseWnd::Create;
  // 0; 0xC8661000 without packages; 0xC8660070 without "build_stat_wnd" or
  // the building. An empty rect: the section's. Modal.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CMapItem* building);
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  void SetPage(int page);
  // Row i: 0 done (i < B), 3 current (i = B), 2 to come.
  void UpdateStages();
  // The bar, "%d %%", and the close check.
  void UpdateProgress();

  bool IsRepairVariant() const { return (m_dwStyle & kBuildStatRepair) != 0; }
  int GetPage() const { return m_nPage; }
  const std::vector<CWideString>& GetStageTexts() const { return m_stages; }
  CImageButton* GetStageButton(int i) const { return i >= 0 && i < static_cast<int>(m_rows.size()) ? m_rows[i] : nullptr; }
  const plat::Rect& GetProgressRect() const { return m_rcProgress; }
  CTextLabel& ProgressLabel() { return m_rateLabel; }
  CImageButton& DestroyButton() { return m_destroy; }
  bool HasDestroyButton() const { return m_destroy.m_pParent == this; }

 private:
  void LoadStageTexts(const CInoSection* section);
  void BuildStageRows();
  void ShowPicture();
  void LoadSprites();
  void Close(intptr_t sender);

  CMapItem* m_pBuilding = nullptr;
  const CInoSection* m_pType = nullptr;
  int m_nOrientation = 1;

  CImageButton m_infoTab, m_stagesTab, m_exit, m_destroy;
  CImageCtrl m_tabImages[2];
  CImageCtrl m_picture;
  int m_nPage = 1;
  plat::Rect m_rcPicture;

  CScrollView m_stageView;
  std::vector<CImageButton*> m_rows;  // owned by the view
  int m_nRefresh = 30;

  plat::Rect m_rcRate, m_rcProgress;
  CSprite m_rateBack, m_rateImg;
  CTextLabel m_rateLabel;
  CBitmapFont m_rateFontStore;
  CBitmapFont* m_pRateFont = nullptr;
  uint32_t m_nRateColor = 0;

  std::vector<CWideString> m_stages;
  CInfoPage m_info;
  CBitmapFont m_textFontStore;
  CBitmapFont* m_pTextFont = nullptr;
  uint32_t m_nTextColor = 0;
};
