// CEarnWnd: the dialog in which the player picks a mini-game to earn one
// good. It lists the mini-game catalogue of the addon store that pays that
// good, best-paying first, each entry a picture with two invisible zones: a
// more-info zone (shows its pressed look, does nothing) and a play zone.
// Play asks the application to run the mini-game (the root window's request
// text := the entry's `game_exe`, request flag 1, command 3); when the game
// has ended, the application sends WM_PLUGIN_RETURNED to the modal window,
// this one, which credits the earnings and asks its owner to close it.
//
// Catalogue entries: sections named exactly "zeph_game" (one per addon
// package) whose `type` is "ZEPHGAME" in any case; `res_count`, then
// `%d_res_name` (a good's internal name, byte for byte) and `%d_res_earn`
// (the amount that orders the list; equal amounts keep the store's order),
// `earn_wnd_img`, `earn_wnd_moreinf_rect` and `earn_wnd_play_rect`
// (relative to the picture), `game_exe` (the subkey of the main program's
// key whose `exe` is the program).
//
// The dialog pattern of dialog_wnd.h (gui section "earn_wnd": a remembered
// place is read, never written), modal. Further keys: `header_image_rect`
// (the good's `earn_wnd_head` picture), `scroller_wnd_rect`,
// `scroller_bar_*`, `item_separator_img`, `more_info_btn_pr`,
// `play_btn_pr`; button sections "earn_wnd_exit_btn",
// "earn_wnd_up_scroll_btn", "earn_wnd_down_scroll_btn". Ids of entry k:
// picture 65635 + 3k, more-info 65636 + 3k, play 65637 + 3k; the separator
// above entry k is 65735 + k. The close request is 32 with 101 to the owner.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"
#include "island/windows/dialog_wnd.h"

class CInoSection;
class CResource;
class CResourceTable;

class CEarnWnd : public CDialogWnd {
 public:
  static constexpr int32_t kExitId = 101;
  static constexpr int32_t kViewId = 110;
  static constexpr int32_t kBarId = 112;
  static constexpr int32_t kUpId = 113;
  static constexpr int32_t kDownId = 114;
  static constexpr int32_t kHeaderId = 115;
  static constexpr int32_t kFirstEntryId = 65635;
  static constexpr int32_t kLastEntryId = 65734;
  static constexpr int32_t kFirstSeparatorId = 65735;
  // Drawn frames the play zone ignores the pen for after a request.
  static constexpr int32_t kPlayPause = 10;

  struct Entry {
    const CInoSection* section = nullptr;
    int32_t earn = 0;
    CImageButton* moreInfo = nullptr;
    CImageButton* play = nullptr;
  };

  CEarnWnd();
  // Deletes the entries, leaves the modal stack and credits the earnings
  // again (a report credited already is not there any more).
  ~CEarnWnd() override;

  // 0xC8661000 without packages; 0xC8660070 without "earn_wnd", the good or
  // the table. The catalogue is read here.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CResource* resource,
                 CResourceTable* table);
  // 32 from exit: the close request; 32 from a play zone: Play; 75535:
  // credit the earnings, then the close request.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Reads one catalogue section for the window's good: 0 when it is listed
  // or does not pay that good, 0xC8660001 when it is refused (no section,
  // no good, not of type "ZEPHGAME").
  ZRESULT ReadCatalogueEntry(const CInoSection* section);

  const std::vector<Entry>& GetEntries() const { return m_entries; }
  CResource* GetResource() const { return m_pResource; }
  CScrollView& View() { return m_view; }
  CScrollBar& Bar() { return m_bar; }
  CImageButton& ExitButton() { return m_exit; }

 private:
  void BuildCatalogue();
  void DeleteEntries();
  void Play(size_t k, intptr_t sender);
  void SendCloseRequest(intptr_t p);

  CResourceTable* m_pTable = nullptr;
  CResource* m_pResource = nullptr;
  CImageButton m_up;
  CImageButton m_down;
  CScrollView m_view;
  CScrollBar m_bar;
  CImageCtrl m_header;
  CImageButton m_exit;
  std::vector<Entry> m_entries;
  uint32_t m_nSeparatorImg = 0;
  uint32_t m_nMoreInfoImg = 0;
  uint32_t m_nPlayImg = 0;
};
