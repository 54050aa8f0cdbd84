// CRepairWnd: the dialog of a working building (item state 1). It shows the
// building's energy as a bar and a percentage and has three pages: the
// building's description (105), the repair page (106: a slider picks the
// target energy T and the rows show what repairing to T costs) and the
// destroy page (107: what destroying gives back).
//
// The world opens it (id 67536, a child of the root, owned by the world)
// and deletes it when it asks to close (32 with the value 201 to the owner):
// after exit, a repair started, a destroy confirmed, or a refresh finding
// the building at energy 0 or out of state 1.
//
// Repair: every limit the building sets at the tower level
// (`max_repair_pollution`, `min_repair_economy`, `min_repair_happiness`,
// against the island's unclamped values) is listed in a box when one is not
// met; a target within half a percent of the energy does nothing; the
// stocks are checked again; then the costs are spent and the repair starts.
// Row amount = trunc((T - E) / 100 x `%d_res_build` x the state's energy cost
// factor), never below 0; an artefact's amount is rounded up past the next
// thousand ((a / 1000 + 1) x 1000). Destroy gives back `%d_res_build` x B / 100
// x the return rate (`%d_res_return`, else the good's
// `destroy_return_rate`), B the energy, or for an artefact at tower level 1
// or more with fixed repair steps the energy above the highest step below it.
// An artefact cannot be destroyed at tower level 0.
//
// Keys of "repair_wnd" besides the dialog pattern's: `orientation_rect`,
// `text_rect`, `text_font*`, `text_color`, `energy_text_font*`,
// `energy_text_color`, `energy_rect`, `energy_text_rect`, `energy_back`,
// `energy_img` (two frames per band: the energy, then the repair bar),
// `energy_img_switch` (four band limits, default 33 60 101 200),
// `slider_rect`, `slider_pr`, `slider_rel`, `repair_text_img`,
// `repair_text_img_a`, `repair_text_param` (text dx dy, image dx dy),
// `rep_scroll_rect`, `get_scroll_rect`, `rep_item_*`, `get_item_*`. Sections
// "repair_wnd_{exit,i,rep,del,destroy,repair}_btn", "repair_wnd_get_res_img".
// The building's type section may hold the box texts `mess_box_poll_err`,
// `mess_box_econ_err`, `mess_box_happ_err`, `mess_box_min_max_head`,
// `mess_box_err1`, `mess_box_del_question1`, `mess_box_artefact_del_err`,
// `mess_box_artefact_del_question1`.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/ui/image_ctrl.h"
#include "framework/ui/slider.h"
#include "island/windows/building_wnd_parts.h"
#include "island/windows/dialog_wnd.h"

class CMapItem;
class CIslandWorld;

class CRepairWnd : public CDialogWnd {
 public:
  static constexpr int32_t kInfoTabId = 105;
  static constexpr int32_t kRepairTabId = 106;
  static constexpr int32_t kDestroyTabId = 107;
  static constexpr int32_t kTabImageIds = 111;  // 111..113
  static constexpr int32_t kExitId = 201;
  static constexpr int32_t kDestroyId = 203;
  static constexpr int32_t kRepairId = 204;
  static constexpr int32_t kSliderId = 205;
  static constexpr int32_t kEnergyLabelId = 200;
  static constexpr int32_t kRepairViewId = 110;
  static constexpr int32_t kReturnViewId = 121;
  static constexpr int32_t kReturnImageId = 122;
  static constexpr CInfoPage::Ids kInfoIds{133, 200, 131, 132};
  // The close request's value.
  static constexpr int32_t kCloseValue = 201;

  CRepairWnd();
  ~CRepairWnd() override;

  using CBaseWnd::Create;
  // 0; 0xC8661000 without packages; 0xC8660070 without "repair_wnd", the
  // building or the world. An empty rect: the section's. Modal.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CMapItem* building,
                 CIslandWorld* world);
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Page 0, 1 or 2 (others refused).
  void SetPage(int page);
  // The energy label, bars, slider range and the close check.
  void UpdateEnergy();
  void UpdateRepairAmounts();
  void UpdateReturnAmounts();
  // What the repair and destroy buttons do.
  void Repair();
  void AskDestroy();
  void Destroy();

  // The amount of a cost entry for a repair from energy E to T (an artefact's
  // rounded up past the next thousand).
  static uint32_t RepairAmount(double target, double energy, uint32_t build, double costFactor, bool artefact);
  // The energy a destroy gives back for: E, or E minus the highest fixed
  // step below E at tower level 1 or more.
  static double ReturnBase(double energy, int towerLevel, const CIntArray* steps);
  // The energy band of E: the first limit E does not exceed, clamped to the
  // bands an image of `frames` frames holds.
  static int EnergyBand(double energy, const int (&limits)[4], int frames);

  int GetPage() const { return m_nPage; }
  double GetTarget() const { return m_slider.GetValue(); }
  int GetTowerLevel() const { return m_nTowerLevel; }
  CSlider& Slider() { return m_slider; }
  CResourceRows& RepairRows() { return m_repairRows; }
  CResourceRows& ReturnRows() { return m_returnRows; }
  CTextLabel& EnergyLabel() { return m_energyLabel; }
  const plat::Rect& GetEnergyBar() const { return m_rcCurEnergy; }
  const plat::Rect& GetRepairBar() const { return m_rcRepairBar; }
  int GetBand() const { return m_nBand; }

 private:
  void BuildRows(CResourceRows& rows, CScrollView& view, const char* prefix, bool returns);
  double Energy() const;
  void Close();
  void LoadBuildingImage();
  void LoadSprites();

  CMapItem* m_pBuilding = nullptr;
  CIslandWorld* m_pWorld = nullptr;
  const CInoSection* m_pType = nullptr;
  int m_nOrientation = 1;

  CImageButton m_tabs[3];
  CImageCtrl m_tabImages[3];
  CSprite m_picture;
  CImageButton m_exit, m_destroy, m_repair;
  int m_nPage = 1;
  plat::Rect m_rcPicture;

  CScrollView m_repairView, m_returnView;
  CResourceRows m_repairRows, m_returnRows;
  CImageCtrl m_returnImage;

  int m_nRefresh = 30;
  plat::Rect m_rcEnergy, m_rcCurEnergy;
  CSprite m_energyBack, m_energyImg;
  int m_nBandLimits[4] = {33, 60, 101, 200};
  int m_nBand = 0;
  plat::Rect m_rcSlider;
  CSlider m_slider;
  plat::Rect m_rcRepairBar;
  bool m_bThumbHeld = false;
  CSprite m_tip, m_tipAlpha;
  int m_nTipParam[4] = {0, 0, 0, 0};
  CTextLabel m_energyLabel;
  CBitmapFont m_energyFontStore;
  CBitmapFont* m_pEnergyFont = nullptr;
  uint32_t m_nEnergyColor = 0;

  const CIntArray* m_pSteps = nullptr;
  int m_nTowerLevel = -1;

  CInfoPage m_info;
  CBitmapFont m_textFontStore;
  CBitmapFont* m_pTextFont = nullptr;
  uint32_t m_nTextColor = 0;
};
