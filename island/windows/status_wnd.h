// CStatusWnd: the island's status, opened from the clock menu. It shows the
// game date and time, the days played, the numbers of people and buildings,
// a rank picture for the gravity tower's level and three bars with their
// numbers (pollution, economy, happiness), each with an info button that
// explains the indicator in a message box. Everything is computed once, in
// Create; the window does not follow the island while it is open.
//
// Opening: `CStatusWnd::Open(owner)` makes the window (id 103, the section's
// rectangle, the root as parent) and gives it its owner. The exit button
// sends the owner 32 with p = the window and a = 900; the owner hides it and
// deletes it with DeleteLater (the notification comes from inside the
// button's). Without an owner the window closes itself.
//
// Bars: filled = (indicator clamped to 0..10000) × full-scale / 100, then at
// most the full scale; width = bar width × filled / full-scale, snapped to
// the nearest multiple of the step (a remainder of exactly half rounds
// down) and never wider than the bar. A full-scale value of 0 or less (or a
// missing parameter key) gives an empty bar. The numbers show the computed
// indicators unclamped.
//
// Keys of "status_wnd" besides the dialog pattern's (dialog_wnd.h; never
// sticky, the place is not remembered): `text_font`, `text_font_a`,
// `text_font_chars`, `text_color`; the label rectangles
// `status_date_rect`, `days_in_game_rect`, `people_count_rect`,
// `buildings_count_rect` (a label without its key is left out); the rank
// picture `rank_ot_rect` with "%d_rank_img" per tower level; per bar
// `{pollution,economy,happiness}_{rect,img,text_rect,msg_info}`; the bar
// parameters "full-scale step - -": pollution and economy read
// `economy_param`, happiness `happiness_param`. Button sections
// "status_wnd_exit_btn", "status_{pol,econ,happ}_info_btn"; the info boxes
// use "message_box_info2".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/core/ino_file.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/text_label.h"
#include "island/windows/dialog_wnd.h"

class CIslandWorld;

class CStatusWnd : public CDialogWnd {
 public:
  static constexpr int32_t kWndId = 103;
  static constexpr int32_t kExitId = 900;
  static constexpr int32_t kDateId = 1000;
  static constexpr int32_t kDaysId = 1001;
  static constexpr int32_t kPeopleId = 1002;
  static constexpr int32_t kBuildingsId = 1003;
  static constexpr int32_t kRankId = 1004;
  static constexpr int32_t kValueIds = 1006;  // 1006..1008
  static constexpr int32_t kInfoIds = 1016;   // 1016..1018
  static constexpr int32_t kZOrder = 999;
  enum Bar : int { kPollution = 0, kEconomy = 1, kHappiness = 2, kBarCount = 3 };

  CStatusWnd();
  ~CStatusWnd() override;

  // A new status window over the root, owned by `owner`; null when it could
  // not be made (no packages, no section "status_wnd").
  static CStatusWnd* Open(CBaseWnd* owner);

  // The dialog pattern's Create (an empty rect: the section's) with the
  // current island world (none: counts and values 0, no rank picture);
  // modal. 0, 0xC8661000 without packages, 0xC8660070 without the section.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // The same for a given world (null: none).
  ZRESULT CreateFor(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CIslandWorld* world);

  // Overshadow, background, then the filled part of each bar.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // 21/22 (also the bar images); 32 from exit (the close request) and from
  // the info buttons (a message box). 2, 0 when the base answers 0.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The filled width of a bar `barWidth` wide for a filled value, a
  // full-scale value and a width step (0: none).
  static int32_t BarWidth(int32_t barWidth, int32_t filled, int32_t fullScale, int32_t step);

  int32_t GetBarWidth(int bar) const { return m_bars[bar].source.right; }
  int32_t GetBarValue(int bar) const { return m_bars[bar].value; }
  int32_t GetTowerLevel() const { return m_nTowerLevel; }
  bool HasRankPicture() const { return m_bHasRank != 0; }
  CTextLabel& Label(int32_t id);
  CTextLabel& ValueLabel(int bar) { return m_bars[bar].label; }
  CImageButton& InfoButton(int bar) { return m_bars[bar].info; }
  CImageCtrl& RankPicture() { return m_rank; }

 private:
  struct BarState {
    plat::Rect rect;
    plat::Rect source;
    int params[4] = {0, 0, 0, 0};
    int32_t filled = 0;
    int32_t value = 0;
    uint32_t imageId = 0;
    CSprite sprite;
    CTextLabel label;
    CImageButton info;
  };
  void AddLabel(CTextLabel& label, int32_t id, const char* key, const CWideString& text);
  void ShowInfo(int bar);

  // The font goes before the labels that draw with it.
  CBitmapFont m_font;
  CBitmapFont* m_pFont = nullptr;
  ZColorRef m_textColor = 0;
  CImageButton m_exit;
  CTextLabel m_labels[4];
  CImageCtrl m_rank;
  int32_t m_bHasRank = 0;
  int32_t m_nTowerLevel = 0;
  BarState m_bars[kBarCount];
};
