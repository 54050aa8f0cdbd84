// CShopWnd: the artefact shop the boss opens. A scrolling list of the
// artefacts the buildings store offers (section "main_artefacts": `count`,
// then "1".."count" naming the artefacts' sections; a key without a value, a
// missing section or a section without `artefact_img` is left out, and the
// next artefact takes the next ids), each shown by its `artefact_img` with a
// buy button under it. The shop has no prices: buying closes it and asks the
// main menu (4444001) to open the building window for the artefact
// (WM_OPEN_BUILDING_WND, p = 0, a = the artefact's section in the buildings
// store, a const CInoSection*), where the player places it and pays its
// building cost. The exit button (section "res_exch_wnd_exit_btn", the
// exchange's) closes it. It has no owner and deletes itself.
//
// Layout: the pictures flow left to right in the list and wrap when a
// picture does not fit the remaining width (the first one too: its row then
// follows an empty one); a new row starts (height x 4) / 3 + 10 pixels lower,
// with the height of the picture that wraps. Each buy button sits under its
// picture.
//
// Keys of "shop_wnd" besides the dialog pattern's (dialog_wnd.h; the drag is
// never sticky and the place is written back into the user settings' "shop_wnd"):
// `scroll_wnd_rect` and the scroll bar's keys (dialog_scroll.h). Button
// sections "shop_wnd_up_scroll_btn", "shop_wnd_down_scroll_btn",
// "shop_wnd_buy_btn" (`rel_ID`, `pres_ID`, `rect`: only its size counts).
//
// Threads: the window tree's passes under the application lock (the boss
// opens it from the game thread).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"
#include "island/windows/building_wnd.h"
#include "island/windows/dialog_wnd.h"

class CIslandWorld;
class CInoSection;

// Buy asks the main menu to open the building window for the artefact:
// WM_OPEN_BUILDING_WND (island/windows/building_wnd.h) with p = 0 and a =
// its section in the buildings store.

class CShopWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 7701;
  static constexpr int32_t kViewId = 100;
  static constexpr int32_t kUpId = 110;
  static constexpr int32_t kDownId = 111;
  static constexpr int32_t kBarId = 200;
  static constexpr int32_t kImageBase = 500;
  static constexpr int32_t kBuyBase = 600;
  static constexpr int32_t kMainMenuWndId = 4444001;

  struct Row {
    const CInoSection* section = nullptr;  // in the buildings store
    CImageCtrl* image = nullptr;           // owned by the view
    CImageButton* buy = nullptr;           // owned by the view
  };

  CShopWnd();
  ~CShopWnd() override;

  // Opens the shop the way the boss does: id 57294, the section's rectangle,
  // the root window as parent, no owner, the world (null: the current one).
  // The window, or null when Create failed (it is then deleted).
  static CShopWnd* Open(CIslandWorld* world = nullptr);

  // 0, 0xC8661000 without packages, 0xC8660070 without "shop_wnd" or without
  // a world.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CIslandWorld* world);
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // 32 from exit or a buy button (see the file comment) answer 0, other
  // clicks too; else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  const std::vector<Row>& Rows() const { return m_rows; }
  CScrollView& View() { return m_view; }
  const plat::Rect& GetListRect() const { return m_rcList; }

 private:
  void BuildList();

  CIslandWorld* m_pWorld = nullptr;
  CImageButton m_exit;
  plat::Rect m_rcList;
  CScrollView m_view;
  CImageButton m_up;
  CImageButton m_down;
  CScrollBar m_bar;
  std::vector<Row> m_rows;
};
