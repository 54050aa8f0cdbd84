/*
 * Shows a mailbox as a scrolling list of message rows beside a scrolling text pane, and marks,
 * deletes and re-lists messages. Create reads fonts, row geometry and icons from the sections,
 * builds both panes and calls BuildList, which rebuilds every row from the inbox, unread messages
 * first. Each row keeps only its message id and weak references to its windows, so RowMessage
 * looks the message up again on each call. Selecting a row fills the text pane and starts a read
 * countdown that Tick turns into MarkRead. The delete buttons open a question box and act only on
 * its OK answer, then rebuild the list.
 */
#include "island/windows/mail_wnd.h"

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "island/core/mailbox.h"
#include "island/core/world_people.h"
#include "island/windows/dialog_scroll.h"

namespace {

// The scroll bars: vertical, hidden while nothing can scroll, keyed.
constexpr uint32_t kBarStyle = kScrollStyleHideEmpty | kScrollStyleVertical | kWndStyleKeyedBlit;
constexpr uint32_t kLabelStyle = kWndStyleKeyedBlit;
constexpr uint32_t kQuestionStyle = 0x2030200;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// The text label's margin inside its pane and below its text.
constexpr int kTextMargin = 2;
constexpr int kTextBottom = 5;

// Each key yields the section keys <key>_font, <key>_font_a, <key>_font_chars and <key>_color for
// the m_fonts slot at the same index.
const char* const kFontKeys[] = {"subj_text", "subj_b_text", "date_text", "date_b_text", "msg_text"};
// Parallel to kKindFlags. The first kind whose flag a message carries decides its icon and
// animation speed.
const char* const kKindNames[] = {"alert", "info", "msg"};
const uint32_t kKindFlags[] = {kMailAlert, kMailInfo, kMailMessage};

// A message's line feeds (the boss's texts hold real ones) as the label's
// two-character breaks; a carriage return before one goes.
CWideString WithLabelBreaks(const CWideString& text) {
  std::u16string out;
  for (const WCHAR* c = text.c_str(); c != nullptr && *c != 0; ++c) {
    // Example: a, CR, LF, b becomes a, backslash, n, b, while a lone CR is kept.
    if (*c == u'\r' && c[1] == u'\n') continue;
    if (*c == u'\n') out += u"\\n";
    else out += *c;
  }
  return CWideString(out.c_str());
}

plat::Rect Offset(const plat::Rect& r, const plat::Rect& by) {
  return plat::Rect{r.left + by.left, r.top + by.top, r.right + by.left, r.bottom + by.top};
}

}  // namespace

CMailWnd::CMailWnd() : CDialogWnd("mail_wnd") {}

CMailWnd::~CMailWnd() {
  // The rows are the list's items: it deletes them.
  m_rows.clear();
}

CMailWnd* CMailWnd::Open(CBaseWnd* owner, CMailbox* inbox) {
  CMailWnd* wnd = NewCreatedWnd<CMailWnd>(kWndId, plat::Rect{}, GetRootWnd(), 0u,
                                          inbox != nullptr ? inbox : &IslandInbox(), &BossOutbox());
  if (wnd != nullptr) wnd->m_pOwner = owner;
  return wnd;
}

ZRESULT CMailWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  // With both mailboxes null, the six-argument Create returns ZE_NOSECTION (or ZE_RESNOTREADY
  // without packages), so a working window needs Open or the six-argument form with mailboxes.
  return Create(id, rect, parent, style, nullptr, nullptr);
}

void CMailWnd::SetUpPane(CScrollView& view, CImageButton& up, int32_t upId, const char* upSection, CImageButton& down,
                         int32_t downId, const char* downSection, CScrollBar& bar, int32_t barId,
                         const CInoSection* barSection) {
  AddScrollButton(up, upId, upSection, view, kScrollButtonUp);
  AddScrollButton(down, downId, downSection, view, kScrollButtonDown);
  // The bar is attached only when its section was found.
  if (barSection != nullptr) AttachSectionScrollBar(view, bar, barId, this, kBarStyle, barSection, kAxisVertical);
  view.SetScrollSteps(kAxisVertical, kDialogScrollSlow, kDialogScrollFast, kDialogScrollDelay);
}

ZRESULT CMailWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CMailbox* inbox,
                         CMailbox* outbox) {
  if (g_pWndPackList == nullptr) return ZE_RESNOTREADY;
  if (inbox == nullptr || outbox == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_bHeaderSticky = 0;
  m_pInbox = inbox;
  m_pOutbox = outbox;

  // Fonts are read first because the text label below takes the body font and the rows are styled
  // from them.
  for (int i = 0; i < kFontCount; ++i) {
    const std::string key = std::string(kFontKeys[i]) + "_font";
    m_fonts[i].used = CreateFontFromSection(g_pWndPackList, &m_fonts[i].font, m_pSection, key.c_str(),
                                            (key + "_a").c_str(), (key + "_chars").c_str());
    m_pSection->GetColor((std::string(kFontKeys[i]) + "_color").c_str(), m_fonts[i].color);
  }

  AddButton(m_exit, kExitId, "mail_wnd_exit_btn");
  AddButton(m_delete, kDeleteId, "mail_wnd_del_msg_btn");
  AddButton(m_deleteAll, kDeleteAllId, "mail_wnd_del_all_msg_btn");

  const CInoSection* rows = GuiStore().FindSection("mail_wnd_msg");
  // Without this section the row rectangles stay empty and every icon id is 0, so no row gets an
  // icon and the list gets no scroll bar.
  if (rows != nullptr) {
    rows->GetRect("msg_rect", m_rcRow);
    m_nRowBackId = rows->GetUInt("msg_back_ID", 0);
    m_nRowSelectedId = rows->GetUInt("msg_back_pr_ID", 0);
    rows->GetRect("ico_rect", m_rcIcon);
    rows->GetRect("subj_text_rect", m_rcSubject);
    rows->GetRect("date_text_rect", m_rcDate);
    for (int k = 0; k < kKindCount; ++k) {
      const std::string name(kKindNames[k]);
      m_nIcons[k][0] = rows->GetUInt((name + "_unread_ID").c_str(), 0);
      m_nIcons[k][1] = rows->GetUInt((name + "_read_ID").c_str(), 0);
      m_nIconSpeed[k] = rows->GetInt((name + "_animspeed").c_str(), 0);
    }
  }

  plat::Rect listRect;
  m_pSection->GetRect("msg_scroll_rect", listRect);
  m_list.CreateFromId(kListId, listRect, this, 0, 0);
  SetUpPane(m_list, m_listUp, kListUpId, "mail_wnd_msg_up_scroll_btn", m_listDown, kListDownId,
            "mail_wnd_msg_down_scroll_btn", m_listBar, kListBarId, rows);

  plat::Rect textRect;
  m_pSection->GetRect("text_scroll_rect", textRect);
  m_textView.CreateFromId(kTextViewId, textRect, this, kScrollViewKeepItems, 0);
  const Font& body = m_fonts[kMessage];
  const plat::Rect labelRect{kTextMargin, 0, textRect.Width() - kTextMargin, textRect.Height()};
  m_text.CreateWithFont(kTextId, labelRect, &m_textView, kLabelStyle | kLabelStyleWordWrap, body.used, u"",
                        kLabelAlignLeft, body.color);
  // The label becomes the view's item before BuildList, whose ClearList lays the text pane out
  // again through PlaceText.
  m_textView.AddItem(&m_text, 0);
  SetUpPane(m_textView, m_textUp, kTextUpId, "mail_wnd_text_up_scroll_btn", m_textDown, kTextDownId,
            "mail_wnd_text_down_scroll_btn", m_textBar, kTextBarId, GuiStore().FindSection("mail_wnd_text"));

  BuildList(kListMask);
  EndCreate(true);
  return Z_OK;
}

// --- The list -----------------------------------------------------------------------------------

void CMailWnd::ClearList() {
  m_rows.clear();
  // RemoveAllItems(true) drops every row window; m_rows, cleared just before, holds only weak
  // references to them.
  m_list.RemoveAllItems(true);
  m_text.SetText(u"");
  m_list.UpdateLayout(false, true);
  PlaceText(m_text.m_rcWindow.Height());
  m_nSelected = -1;
  m_nReadCountdown = -1;
}

uint32_t CMailWnd::IconFor(uint32_t flags) const {
  // Index 0 is the unread icon and 1 the read one. A message with no kind flag gets 0, which means
  // no icon.
  const int read = (flags & kMailUnread) ? 0 : 1;
  for (int k = 0; k < kKindCount; ++k)
    if (flags & kKindFlags[k]) return m_nIcons[k][read];
  return 0;
}

int32_t CMailWnd::IconSpeedFor(uint32_t flags) const {
  for (int k = 0; k < kKindCount; ++k)
    if (flags & kKindFlags[k]) return m_nIconSpeed[k];
  return 0;
}

void CMailWnd::AddRow(const CMailMessage& message, plat::Rect& rowRect) {
  // The row's index is the row count before it is added, so ids run kRowIds + 0, + 1, and so on in
  // list order.
  const int i = GetRowCount();
  Row row;
  row.messageId = message.id;

  auto* button = new CImageButton;
  button->CreateFromIds(kRowIds + i, &rowRect, &m_list, kWndStyleKeyedBlit, m_nRowSelectedId, 0, m_nRowBackId, m_nRowSelectedId,
                        nullptr);
  m_list.AddItem(button, 0);
  row.button = CWndRef(button);

  if (const uint32_t iconId = IconFor(message.flags); iconId != 0) {
    auto* icon = new CImageCtrl;
    const plat::Rect iconRect = Offset(m_rcIcon, rowRect);
    icon->CreateFromIds(kIconIds + i, &iconRect, &m_list, kLabelStyle, iconId, 0, IconSpeedFor(message.flags));
    m_list.AddItem(icon, 0);
    row.icon = CWndRef(icon);
  }

  auto* subject = new CTextLabel;
  subject->CreateWithFont(kSubjectIds + i, Offset(m_rcSubject, rowRect), &m_list, kLabelStyle, nullptr,
                          message.subject.c_str(), kLabelAlignLeft, 0);
  m_list.AddItem(subject, 0);
  row.subject = CWndRef(subject);

  auto* date = new CTextLabel;
  date->CreateWithFont(kDateIds + i, Offset(m_rcDate, rowRect), &m_list, kLabelStyle, nullptr,
                       CGameClock::FormatSecondsTimeAndDay(message.GetTotalSeconds(), u"\\n").c_str(),
                       kLabelAlignCenter, 0);
  m_list.AddItem(date, 0);
  row.date = CWndRef(date);

  StyleRow(row, (message.flags & kMailUnread) == 0);
  m_rows.push_back(row);
  // Shifts the rectangle down by its own height for the next row, so 0..30 becomes 30..60.
  const int height = rowRect.Height();
  rowRect.top = rowRect.bottom;
  rowRect.bottom = rowRect.top + height;
}

void CMailWnd::BuildList(uint32_t mask) {
  ClearList();
  if (m_pInbox == nullptr) return;
  plat::Rect rowRect = m_rcRow;
  CPointerArray<CMailMessage*> found;
  // Unread messages are queried and added before read ones, so they head the list.
  for (const uint32_t state : {static_cast<uint32_t>(kMailUnread), static_cast<uint32_t>(kMailRead)}) {
    m_pInbox->QueryMessages(found, mask, state, kAllBits);
    for (const CMailMessage* message : found) AddRow(*message, rowRect);
  }
  m_list.UpdateLayout(false, true);

  // Each list index remembers the id of its last selected message. If that message is listed again
  // it is reselected and scrolled into view; otherwise the memory is cleared.
  uint32_t& remembered = m_nRemembered[m_nListIndex];
  if (remembered == 0) return;
  for (int i = 0; i < GetRowCount(); ++i) {
    if (m_rows[i].messageId != remembered) continue;
    SelectMessage(i);
    m_list.EnsureVisible(kRowIds + i, false);
    return;
  }
  remembered = 0;
}

void CMailWnd::StyleRow(const Row& row, bool read) {
  // Read rows take the regular subject and date fonts and unread rows the bold ones; a row label
  // that no longer exists is skipped.
  const Font& subject = m_fonts[read ? kSubject : kSubjectBold];
  const Font& date = m_fonts[read ? kDate : kDateBold];
  const struct {
    const CWndRef& ref;
    const Font& font;
  } labels[] = {{row.subject, subject}, {row.date, date}};
  for (const auto& l : labels) {
    auto* label = static_cast<CTextLabel*>(l.ref.Get());
    if (label == nullptr) continue;
    label->SetColor(l.font.color);
    label->SetFont(l.font.used, false);
    label->Layout();
  }
}

void CMailWnd::RestyleList() {
  for (int i = 0; i < GetRowCount(); ++i) {
    const CMailMessage* message = RowMessage(i);
    // A row whose message has gone is styled as unread.
    StyleRow(m_rows[i], message != nullptr && (message->flags & kMailUnread) == 0);
  }
}

CMailMessage* CMailWnd::RowMessage(int i) const {
  if (i < 0 || i >= GetRowCount() || m_pInbox == nullptr) return nullptr;
  // Looked up by id on each call, so the result follows the inbox's current contents.
  return m_pInbox->Find(m_rows[i].messageId);
}

uint32_t CMailWnd::GetRowMessageId(int i) const {
  return i >= 0 && i < GetRowCount() ? m_rows[i].messageId : 0;
}

// at() throws std::out_of_range for an index outside the rows.
CImageButton& CMailWnd::RowButton(int i) { return *static_cast<CImageButton*>(m_rows.at(i).button.Get()); }
CTextLabel* CMailWnd::RowSubject(int i) const { return static_cast<CTextLabel*>(m_rows.at(i).subject.Get()); }
CTextLabel* CMailWnd::RowDate(int i) const { return static_cast<CTextLabel*>(m_rows.at(i).date.Get()); }
CImageCtrl* CMailWnd::RowIcon(int i) const { return static_cast<CImageCtrl*>(m_rows.at(i).icon.Get()); }

void CMailWnd::PlaceText(int height) {
  // Back at the pane's top: the layout takes the label to stand unscrolled.
  const plat::Rect r{kTextMargin, 0, m_textView.m_rcWindow.Width() - kTextMargin, height};
  m_text.SetRect(&r);
  m_textView.UpdateLayout(false, true);
}

void CMailWnd::SelectMessage(int i) {
  // The previously selected button goes back to released, and the new one is put in the disabled
  // state, which marks the selection.
  if (m_nSelected >= 0 && m_nSelected < GetRowCount())
    if (auto* previous = static_cast<CImageButton*>(m_rows[m_nSelected].button.Get()))
      previous->SetState(kButtonReleased, true);
  m_text.SetText(u"");
  m_nSelected = -1;
  m_nReadCountdown = -1;
  const CMailMessage* message = RowMessage(i);
  // An invalid index leaves nothing selected and the text empty, but keeps the remembered id.
  if (message == nullptr) {
    PlaceText(m_text.m_rcWindow.Height());
    return;
  }
  if (auto* button = static_cast<CImageButton*>(m_rows[i].button.Get())) button->SetState(kButtonDisabled, true);
  // Only an unread message starts the countdown; Tick marks it read on the tick after kReadDelay
  // ticks have passed.
  m_nReadCountdown = (message->flags & kMailUnread) ? kReadDelay : -1;
  m_text.SetText(WithLabelBreaks(message->text));
  // The label is as high as its text (and at least the pane while the text
  // fits), so that the pane scrolls over the whole text.
  const int wanted = m_text.GetTextHeight() + kTextBottom;
  const int pane = m_textView.m_rcWindow.Height();
  int height = m_text.m_rcWindow.Height();
  // Examples with a 100-pixel pane: label 100 and text 150 give 150; label 300 from a longer
  // message and text 45 give 45; label 100 and text 45 keep 100.
  if (height < wanted || (wanted < pane && height > pane)) height = wanted;
  PlaceText(height);
  m_nSelected = i;
  m_nRemembered[m_nListIndex] = message->id;
}

void CMailWnd::MarkRead(int i) {
  CMailMessage* message = RowMessage(i);
  if (message == nullptr) return;
  // Clears the unread bit and sets the read bit on the inbox's own message, then restyles the row
  // in the regular fonts.
  message->flags = (message->flags & ~static_cast<uint32_t>(kMailUnread)) | kMailRead;
  StyleRow(m_rows[i], true);
  // The icon is rebuilt in place with the read icon. A row created without an icon, because its
  // unread id was 0, stays without one.
  if (auto* icon = static_cast<CImageCtrl*>(m_rows[i].icon.Get())) {
    const plat::Rect place = icon->m_rcWindow;
    icon->CreateFromIds(icon->m_nId, &place, icon->m_pParent, kLabelStyle, IconFor(message->flags),
                        0, IconSpeedFor(message->flags));
  }
}

ZRESULT CMailWnd::Tick(uint32_t) {
  if (m_nReadCountdown > 0) {
    --m_nReadCountdown;
  } else if (m_nReadCountdown == 0) {
    m_nReadCountdown = -1;
    MarkRead(m_nSelected);
  }
  return Z_OK;
}

// --- Messages -----------------------------------------------------------------------------------

void CMailWnd::Ask(int32_t boxId, const char* key, const WCHAR* fallback) {
  CWideString text(fallback);
  // The fallback text stays when the section has no such key, and the question is recorded only if
  // the box opened.
  m_pSection->GetString(key, text);
  if (CMessageBox* box = OpenBox("message_box_qerry", boxId, text.c_str(), kQuestionStyle)) {
    m_question = CWndRef(box);
    m_nQuestionId = boxId;
  }
}

intptr_t CMailWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgClick) {
    if (a == kExitId) {
      if (m_pOwner != nullptr) RequestClose(kExitId);
      else CloseQuietly();
    } else if (a == kDeleteId) {
      // Delete asks only while a listed message is selected; delete-all always asks.
      if (RowMessage(m_nSelected) != nullptr) Ask(kDeleteBoxId, "mess_box_question1", u"\\n \\n \\n Delete message ?");
    } else if (a == kDeleteAllId) {
      Ask(kDeleteAllBoxId, "mess_box_question2", u"\\n \\n \\n Delete all messages ?");
    } else if (a >= kRowIds && a < kRowIds + kSelectableRows && a - kRowIds < GetRowCount()) {
      SelectMessage(static_cast<int>(a - kRowIds));
    }
    return 0;
  }
  if (type == kWndMsgBoxAnswer) {
    // Only the question this window asked, while it is still there.
    const bool ours = m_question.IsAlive() && reinterpret_cast<const CBaseWnd*>(p) == m_question.Address();
    // Other boxes, a closed box and any answer but OK get kWndAnswer without any action, and the
    // question stays recorded.
    if (!ours || a != kMsgBoxAnswerOk) return kWndAnswer;
    m_question.Reset();
    if (m_nQuestionId == kDeleteBoxId) {
      if (const CMailMessage* message = RowMessage(m_nSelected)) m_pInbox->DeleteMessage(message->id, true);
    } else if (m_nQuestionId == kDeleteAllBoxId) {
      m_pInbox->DeleteMatching(true, kMailValid, kAllBits, kAllBits);
    }
    // After a deletion the remembered selection is dropped and the list is rebuilt, so nothing is
    // selected afterwards.
    m_nRemembered[m_nListIndex] = 0;
    BuildList(kListMask);
    return kWndAnswer;
  }
  // Every other message stops here with kWndAnswer; nothing goes on to the owner.
  return kWndAnswer;
}
