// What the building dialogs share (building window, building status,
// repair, repair-all): the info page (a scrolling text with its up and down
// buttons), the resource rows (an icon, an amount and an earn button per
// good, in a scroll view) and the earn request. Their message boxes are the
// dialog pattern's (NewMessageBox for a box nobody answers, OpenBox for a
// question the dialog acts on).
//
// Row layouts are read from the dialog's section with a prefix:
// `<prefix>rect` (the first row inside the view), `<prefix>ico_rect`,
// `<prefix>text_rect`, `<prefix>btn_rect` (relative to the row). Every row
// takes the ids 65635 + i (icon), 65735 + i (amount) and 65835 + i (earn
// button) for its entry i. The earn buttons come from the gui section
// "building_wnd_earn_btn".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/image_button.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/text_label.h"

class CInoSection;
class CResource;
class CResourceTable;
class CMessageBox;

// Ids of a resource row's controls: base + entry index.
constexpr int32_t kRowIconIds = 65635;
constexpr int32_t kRowTextIds = 65735;
constexpr int32_t kRowButtonIds = 65835;
// Entries a row list takes at most (the button ids 65835..65934).
constexpr int kMaxRows = 100;

// Message box styles of the building dialogs.
constexpr uint32_t kBoxStyleInfo = 0x30000;
constexpr uint32_t kBoxStyleError = 0x2030100;
constexpr uint32_t kBoxStyleQuestion = 0x2030200;
// The id of a box whose answer a dialog acts on.
constexpr int32_t kQuestionBoxId = 0x2000001;

// A text of a section (the default when the section or key is absent).
CWideString SectionText(const CInoSection* section, const char* key, const WCHAR* fallback);

// The earn request of a good: 66035 with the good to `owner` when the
// mini-games can earn it, else a box with its `res_earn_msg`.
void RequestEarn(CBaseWnd* owner, CResource* good);

// The scrolling description text of a dialog: a view (style 0x10) at the
// section's `text_rect`, the label inside it (style 0x1002, left aligned)
// and the gui buttons "building_wnd_info_scr_up_btn" and
// "building_wnd_info_scr_down_btn" as its scroll buttons.
class CInfoPage {
 public:
  struct Ids {
    int32_t view, label, up, down;
  };
  void Create(CBaseWnd* parent, const CInoSection* section, const Ids& ids, CBitmapFont* font, uint32_t color,
              const CWideString& text);
  void Show(bool shown);
  bool IsShown() const { return view.m_bVisible != 0; }

  CScrollView view;
  CTextLabel label;
  CImageButton up, down;
};

// One resource row.
struct ZResourceRow {
  CResource* good = nullptr;
  int32_t entry = 0;     // the index the row's ids are made from
  uint32_t amount = 0;   // what the row stands for (the entry's build amount)
  double rate = 0.0;     // return rate (destroy rows)
  CTextLabel* text = nullptr;    // owned by the view
  CImageButton* button = nullptr;  // owned by the view
};

// The rows of a scroll view.
class CResourceRows {
 public:
  // The row rectangles of a section under a prefix ("rep_item_", ...).
  void ReadLayout(const CInoSection* section, const char* prefix);
  // Empties the view (its items deleted) and the rows.
  void Clear(CScrollView& view);
  // Appends a row for entry `entry` of `good`: its `build_wnd` icon (10
  // ticks a frame), the amount label (style 2, `text` shown), an earn button
  // (style 2) from "building_wnd_earn_btn"; each added to the view when made.
  // The next row goes right below.
  ZResourceRow& Add(CScrollView& view, int32_t entry, CResource* good, CBitmapFont* font, uint32_t color,
                    const WCHAR* text);
  // The row whose earn button has this id, else null.
  ZResourceRow* FindByButton(intptr_t id);
  // A row's amount label shows "%lu" of the value; with `earn` its button
  // is enabled (2) when the stock is below the value, else it is disabled
  // (0).
  static void ShowAmount(ZResourceRow& row, uint32_t value, bool earn = true);
  // The earn button alone: enabled (2) while the stock is below `need`.
  static void EnableEarn(ZResourceRow& row, uint32_t need);

  std::vector<ZResourceRow>& Rows() { return m_rows; }
  const std::vector<ZResourceRow>& Rows() const { return m_rows; }

 private:
  plat::Rect m_first, m_icon, m_text, m_button;
  int m_nCount = 0;
  std::vector<ZResourceRow> m_rows;
};

struct ZItemResource;
// The good of a building's cost entry: by its cached id, else by its name
// (the id is then cached). Null when the island has no such good.
CResource* FindEntryGood(const CResourceTable& table, ZItemResource* entry);
