// CMailWnd: the player's mail reader. A scrolling list of the inbox's
// messages, unread ones first (each group in the mailbox's order), and a
// scrolling text pane that shows the selected one. An unread message becomes
// read on the sixth tick after it was selected (closing the window sooner
// leaves it unread). The player deletes the selected message or all of them,
// each after a question.
//
// Opening: `CMailWnd::Open(owner)` makes the window (id 102, the section's
// rectangle or the user settings' `mail_wnd.wnd_rect`, the root as parent)
// over the island's inbox and the boss's outbox, and gives it its owner. The
// exit button sends the owner 32 with p = the window and a = 5601; the owner
// hides it and deletes it with DeleteLater (the notification comes from
// inside the button's). Without an owner the window closes itself. When new
// mail arrives while it is open the owner calls Refresh, which keeps the
// selection.
//
// Rows: row i is a button 69535 + i (background `msg_back_ID`, selected
// `msg_back_pr_ID`), an icon 66535 + i by kind (0x20 alert, 0x40 info, 0x10
// message; read or unread look), a subject label 67535 + i and a date label
// 68535 + i ("hh:mm", a line break, "day n"), in the bold fonts while the
// message is unread. Only the first 100 rows can be selected. A row keeps
// the message's id, never its address: the mailbox may drop messages (the
// trim of an autosave) while the window is open.
//
// Keys of "mail_wnd" besides the dialog pattern's (dialog_wnd.h; never
// sticky, the place is not written back): the fonts `subj_text_font`,
// `subj_b_text_font`, `date_text_font`, `date_b_text_font`,
// `msg_text_font` (each with `_a` and `_chars`) and their `*_color`
// (`subj_text_color`, ...); `msg_scroll_rect`, `text_scroll_rect`,
// `mess_box_question1`, `mess_box_question2` (the questions; "\n" breaks a
// line). "mail_wnd_msg": `msg_rect` (the first row), `msg_back_ID`,
// `msg_back_pr_ID`, `ico_rect`, `subj_text_rect`, `date_text_rect` (inside
// a row), `{alert,info,msg}_{unread,read}_ID`, `{alert,info,msg}_animspeed`
// and the list's scroll bar (`scroller_bar_rect`, `scroller_bar_back`,
// `scroller_bar_rel_btn`, `scroller_bar_pr_btn`); "mail_wnd_text": the text
// pane's scroll bar, the same keys. Button sections "mail_wnd_exit_btn",
// "mail_wnd_del_msg_btn", "mail_wnd_del_all_msg_btn",
// "mail_wnd_msg_{up,down}_scroll_btn", "mail_wnd_text_{up,down}_scroll_btn".
// The questions use "message_box_qerry".
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/text_label.h"
#include "island/windows/dialog_wnd.h"

class CMailbox;
class CMailMessage;

class CMailWnd : public CDialogWnd {
 public:
  static constexpr int32_t kWndId = 102;
  static constexpr int32_t kExitId = 5601;
  static constexpr int32_t kDeleteId = 102;
  static constexpr int32_t kDeleteAllId = 103;
  static constexpr int32_t kListId = 200;
  static constexpr int32_t kListBarId = 201;
  static constexpr int32_t kListUpId = 202;
  static constexpr int32_t kListDownId = 203;
  static constexpr int32_t kTextViewId = 300;
  static constexpr int32_t kTextId = 301;
  static constexpr int32_t kTextBarId = 302;
  static constexpr int32_t kTextUpId = 303;
  static constexpr int32_t kTextDownId = 304;
  static constexpr int32_t kIconIds = 66535;
  static constexpr int32_t kSubjectIds = 67535;
  static constexpr int32_t kDateIds = 68535;
  static constexpr int32_t kRowIds = 69535;
  static constexpr int32_t kSelectableRows = 100;
  static constexpr int32_t kDeleteBoxId = 0x2000001;
  static constexpr int32_t kDeleteAllBoxId = 0x2000002;
  // Ticks after a selection before an unread message becomes read.
  static constexpr int32_t kReadDelay = 5;

  CMailWnd();
  ~CMailWnd() override;

  // A new mail window over the root for an inbox (null: the island's),
  // owned by `owner`; null when it could not be made.
  static CMailWnd* Open(CBaseWnd* owner, CMailbox* inbox = nullptr);

  // Without mailboxes: 0xC8660070.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // The dialog pattern's Create (an empty rect: the section's), buttons,
  // fonts, the list and the text pane, the list built; modal. 0,
  // 0xC8661000 without packages, 0xC8660070 without "mail_wnd" or a
  // mailbox. The window lists the first mailbox.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CMailbox* inbox,
                 CMailbox* outbox);

  // The read countdown.
  ZRESULT Tick(uint32_t flags) override;
  // 32: exit, delete (with a selection), delete all, a row; the questions'
  // answers (0x2000010). 0 for clicks, else 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The list again from the mailbox (the selection stays when its message
  // is still there, and is scrolled into view).
  void Refresh() { BuildList(kListMask); }
  // Every row's labels in the normal or bold look by its read flag.
  void RestyleList();
  // Selects row i (an index outside the rows only clears the selection).
  void SelectMessage(int i);

  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  // The message id of row i (0 outside the rows).
  uint32_t GetRowMessageId(int i) const;
  int GetSelectedRow() const { return m_nSelected; }
  int32_t GetReadCountdown() const { return m_nReadCountdown; }
  CScrollView& List() { return m_list; }
  CScrollView& TextView() { return m_textView; }
  CTextLabel& Text() { return m_text; }
  CImageButton& RowButton(int i);
  CTextLabel* RowSubject(int i) const;
  CTextLabel* RowDate(int i) const;
  CImageCtrl* RowIcon(int i) const;

 private:
  static constexpr uint32_t kListMask = 0x1;

  struct Row {
    uint32_t messageId = 0;
    CWndRef button, icon, subject, date;
  };
  struct Font {
    CBitmapFont font;
    CBitmapFont* used = nullptr;
    ZColorRef color = 0;
  };
  enum FontIndex { kSubject, kSubjectBold, kDate, kDateBold, kMessage, kFontCount };
  enum Kind { kAlert, kInfo, kMsg, kKindCount };

  void ClearList();
  void BuildList(uint32_t mask);
  void AddRow(const CMailMessage& message, plat::Rect& rowRect);
  // The message of a row while the mailbox still has it.
  CMailMessage* RowMessage(int i) const;
  void StyleRow(const Row& row, bool read);
  uint32_t IconFor(uint32_t flags) const;
  int32_t IconSpeedFor(uint32_t flags) const;
  void MarkRead(int i);
  // The text label at the pane's top with this height, the pane laid out.
  void PlaceText(int height);
  void SetUpPane(CScrollView& view, CImageButton& up, int32_t upId, const char* upSection, CImageButton& down,
                 int32_t downId, const char* downSection, CScrollBar& bar, int32_t barId,
                 const CInoSection* barSection);
  void Ask(int32_t boxId, const char* key, const WCHAR* fallback);

  // The fonts go before the labels that draw with them.
  Font m_fonts[kFontCount];
  CMailbox* m_pInbox = nullptr;
  CMailbox* m_pOutbox = nullptr;
  CImageButton m_exit;
  CImageButton m_delete;
  CImageButton m_deleteAll;
  CScrollView m_list;
  CImageButton m_listUp;
  CImageButton m_listDown;
  CScrollBar m_listBar;
  CScrollView m_textView;
  CTextLabel m_text;
  CImageButton m_textUp;
  CImageButton m_textDown;
  CScrollBar m_textBar;
  plat::Rect m_rcRow;
  plat::Rect m_rcIcon;
  plat::Rect m_rcSubject;
  plat::Rect m_rcDate;
  uint32_t m_nRowBackId = 0;
  uint32_t m_nRowSelectedId = 0;
  uint32_t m_nIcons[kKindCount][2] = {{0, 0}, {0, 0}, {0, 0}};  // unread, read
  int32_t m_nIconSpeed[kKindCount] = {0, 0, 0};
  std::vector<Row> m_rows;
  int m_nSelected = -1;
  int m_nListIndex = 0;
  uint32_t m_nRemembered[2] = {0, 0};
  int32_t m_nReadCountdown = -1;
  CWndRef m_question;
  int32_t m_nQuestionId = 0;
};
