/*
 * Builds the pieces the building dialogs share: a scrolling description page, rows of good icons
 * with amounts and earn buttons, and the lookup and earn request of a good. CInfoPage::Create
 * makes a scroll view with a label inside it and two scroll buttons handed to the view, and Show
 * switches all three together. CResourceRows takes its row rectangles from ReadLayout, then Add
 * stacks rows down the view, builds each row's control ids from its entry index and keeps a
 * ZResourceRow per row. FindByButton maps a clicked earn button back to its row, and ShowAmount
 * and EnableEarn refresh a row's text and button state from a value and the good's stock.
 */
#include "island/windows/building_wnd_parts.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/message_box.h"
#include "island/core/island_world.h"
#include "island/core/map_item.h"
#include "island/core/resources.h"
#include "island/windows/dialog_wnd.h"

namespace {

// The scroll steps of an info page: slow, fast, the delay before fast.
constexpr int32_t kInfoSlowStep = 5;
constexpr int32_t kInfoFastStep = 10;
constexpr int32_t kInfoFastDelay = 30;
constexpr uint32_t kInfoLabelStyle = kLabelStyleFitHeight | kWndStyleKeyedBlit;
constexpr int32_t kIconTicksPerFrame = 10;

// Shifts both corners by the same amount, so the width and height stay unchanged.
plat::Rect Offset(const plat::Rect& r, int dx, int dy) { return plat::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

// Starts from the fallback, which is what comes back when the section is null or the key is
// absent.
CWideString SectionText(const CInoSection* section, const char* key, const WCHAR* fallback) {
  CWideString text(fallback);
  if (section != nullptr) section->GetString(key, text);
  return text;
}

// A null good is ignored. An earnable good is sent to the owner as a pointer in the message's
// first argument. Any other good only gets an info box with its earn message, and because the box
// has no owner its answer is not acted on.
void RequestEarn(CBaseWnd* owner, CResource* good) {
  if (good == nullptr) return;
  if (good->flags & kResCanEarn) {
    CBaseWnd::SendTo(owner, WM_EARN_RESOURCE, reinterpret_cast<intptr_t>(good), 0);
    return;
  }
  NewMessageBox("message_box_info", kMsgBoxId, good->res_earn_msg.c_str(), kBoxStyleInfo, nullptr);
}

// A nonzero cached id is tried first. If the id is zero or no longer found, the name lookup runs
// and is given the address of the entry's id.
CResource* FindEntryGood(const CResourceTable& table, ZItemResource* entry) {
  if (entry == nullptr) return nullptr;
  if (entry->id != 0)
    if (CResource* good = table.FindById(entry->id)) return good;
  return table.FindByName(entry->name, &entry->id);
}

// ===================================================================== info page

void CInfoPage::Create(CBaseWnd* parent, const CInoSection* section, const Ids& ids, CBitmapFont* font,
                       uint32_t color, const CWideString& text) {
  // Without a section the rectangle stays default-constructed, and the view gets that.
  plat::Rect rect;
  if (section != nullptr) section->GetRect("text_rect", rect);
  view.CreateFromId(ids.view, rect, parent, kScrollViewKeepItems, 0);
  view.SetScrollSteps(kAxisVertical, kInfoSlowStep, kInfoFastStep, kInfoFastDelay);
  // The label lies in the view's own coordinates, at its origin and with the view's size.
  const plat::Rect inside = plat::Rect::XYWH(0, 0, rect.Width(), rect.Height());
  label.CreateWithFont(ids.label, inside, &view, kInfoLabelStyle, font, text.c_str(), kLabelAlignLeft, color);
  up.CreateFromSection(ids.up, nullptr, parent, 0, GuiStore().FindSection("building_wnd_info_scr_up_btn"));
  // Making the view the owner of each button, together with the ids registered below, is what lets
  // the buttons scroll it.
  up.m_pOwner = &view;
  down.CreateFromSection(ids.down, nullptr, parent, 0, GuiStore().FindSection("building_wnd_info_scr_down_btn"));
  down.m_pOwner = &view;
  view.SetScrollButtonId(kScrollButtonUp, ids.up);
  view.SetScrollButtonId(kScrollButtonDown, ids.down);
  // The label is added only after the buttons are registered, and the layout is then updated so
  // the scroll range covers it.
  view.AddItem(&label, 0);
  view.UpdateLayout(false, true);
}

void CInfoPage::Show(bool shown) {
  // The view and both buttons always share one visibility, and IsShown reads only the view's.
  view.m_bVisible = up.m_bVisible = down.m_bVisible = shown ? 1 : 0;
}

// ================================================================= resource rows

void CResourceRows::ReadLayout(const CInoSection* section, const char* prefix) {
  // Without a section the rectangles keep whatever they held before.
  if (section == nullptr) return;
  const std::string p(prefix);
  section->GetRect((p + "rect").c_str(), m_first);
  section->GetRect((p + "ico_rect").c_str(), m_icon);
  section->GetRect((p + "text_rect").c_str(), m_text);
  section->GetRect((p + "btn_rect").c_str(), m_button);
}

void CResourceRows::Clear(CScrollView& view) {
  // Deleting the view's items frees the controls Add created, so m_rows is emptied with them to
  // drop its pointers. Resetting the count puts the next row back at the top of the view.
  view.RemoveAllItems(true);
  m_rows.clear();
  m_nCount = 0;
}

ZResourceRow& CResourceRows::Add(CScrollView& view, int32_t entry, CResource* good, CBitmapFont* font,
                                 uint32_t color, const WCHAR* text) {
  // Rows stack by the first row's height. With m_first {0,0,200,40} and two rows already added, dy
  // is 80 and the new row is {0,80,200,120}. The icon, text and button rectangles are placed
  // relative to that row.
  const int dy = m_nCount * m_first.Height();
  const plat::Rect row = Offset(m_first, 0, dy);
  ZResourceRow made;
  made.good = good;
  made.entry = entry;

  auto* icon = new CImageCtrl;
  const plat::Rect iconRect = Offset(m_icon, row.left, row.top);
  // The icon id is kRowIconIds plus the entry, so the ids differ only when the entries given to
  // one view differ.
  icon->CreateFromIds(kRowIconIds + entry, &iconRect, &view, kWndStyleKeyedBlit, good->build_wnd, 0,
                      kIconTicksPerFrame);
  view.AddItem(icon, 0);

  auto* label = new CTextLabel;
  const plat::Rect textRect = Offset(m_text, row.left, row.top);
  label->CreateWithFont(kRowTextIds + entry, textRect, &view, kWndStyleKeyedBlit, font, text, kLabelAlignLeft,
                        color);
  view.AddItem(label, 0);
  made.text = label;

  // Without this gui section the row has no button, and ShowAmount and EnableEarn leave it alone.
  if (const CInoSection* earn = GuiStore().FindSection("building_wnd_earn_btn")) {
    auto* button = new CImageButton;
    const plat::Rect buttonRect = Offset(m_button, row.left, row.top);
    button->CreateFromSection(kRowButtonIds + entry, &buttonRect, &view, kWndStyleKeyedBlit, earn);
    view.AddItem(button, 0);
    made.button = button;
  }
  ++m_nCount;
  m_rows.push_back(made);
  // The reference points into m_rows, so it holds only until the next Add or Clear, which may
  // reallocate or empty the vector.
  return m_rows.back();
}

// A linear search that inverts the id rule of Add: a button id of kRowButtonIds + 3 returns the
// row whose entry is 3.
ZResourceRow* CResourceRows::FindByButton(intptr_t id) {
  for (ZResourceRow& row : m_rows)
    if (kRowButtonIds + row.entry == id) return &row;
  return nullptr;
}

// The label shows the raw value. When earn is set, the button follows the stock; otherwise it is
// forced to disabled. SetState is called only when the state actually changes.
void CResourceRows::ShowAmount(ZResourceRow& row, uint32_t value, bool earn) {
  if (row.text != nullptr) {
    CWideString text;
    text.Format(u"%lu", static_cast<unsigned long>(value));
    row.text->SetText(text);
  }
  if (earn) {
    EnableEarn(row, value);
  } else if (row.button != nullptr && row.button->GetState() != kButtonDisabled) {
    row.button->SetState(kButtonDisabled, false);
  }
}

void CResourceRows::EnableEarn(ZResourceRow& row, uint32_t need) {
  if (row.button == nullptr) return;
  // Earning is offered only while the stock falls short. With need 5, a stock of 3 gives released,
  // and a stock of 5 or a null good gives disabled.
  const int32_t state = row.good != nullptr && row.good->count < need ? kButtonReleased : kButtonDisabled;
  if (row.button->GetState() != state) row.button->SetState(state, false);
}
