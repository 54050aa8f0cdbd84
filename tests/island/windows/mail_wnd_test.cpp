// The mail window over an inbox in the user settings: the order of the
// list, reading after the delay, deleting one or all after the question,
// refreshing with the selection kept, and messages that leave the mailbox
// while the window is open.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/mailbox.h"
#include "island/windows/mail_wnd.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

constexpr uint32_t kBack = 6001;
constexpr uint32_t kButton = 6003;
constexpr uint32_t kBoxBack = 6004;
constexpr uint32_t kRow = 6005;
constexpr uint32_t kRowSelected = 6006;
// These are six icon ids, kIcons to kIcons + 5, matching alert_unread_ID 6011 through msg_read_ID
// 6016 in kGui.
constexpr uint32_t kIcons = 6011;  // alert unread, read; info ...; msg ...

// Subject and date colours: normal (read) and bold (unread).
constexpr ZColorRef kNormal = 0x030201;
// The section gives the triple "4 5 6", and the test expects 0x060504 with the first value in the
// low byte.
constexpr ZColorRef kBold = 0x060504;

std::vector<testutil::PackItem> Images() {
  std::vector<testutil::PackItem> items = {wndtest::Item(kBack, wndtest::StripEbm(440, 500, {0x001F})),
                                           wndtest::Item(kButton, wndtest::StripEbm(30, 30, {0xF800})),
                                           wndtest::Item(kBoxBack, wndtest::StripEbm(300, 160, {0x8410})),
                                           wndtest::Item(kRow, wndtest::StripEbm(380, 20, {0x4208})),
                                           wndtest::Item(kRowSelected, wndtest::StripEbm(380, 20, {0xFFFF}))};
  // The loop adds six 16 × 16 icons, each with its own colour.
  for (uint32_t i = 0; i < 6; ++i)
    items.push_back(wndtest::Item(kIcons + i, wndtest::StripEbm(16, 16, {static_cast<uint16_t>(0x0841 * (i + 1))})));
  return items;
}

// The window at (20, 40); the list 380 × 100 at (10, 50) inside it, rows
// 20 high (five in view).
const char kGui[] = R"(
[mail_wnd]
rect=20 40 440 500
back_sprite=6001
header_rect=0 0 440 40
msg_scroll_rect=10 50 380 100
text_scroll_rect=10 200 380 100
subj_text_color=1 2 3
date_text_color=1 2 3
subj_b_text_color=4 5 6
date_b_text_color=4 5 6
[mail_wnd_msg]
msg_rect=0 0 380 20
msg_back_ID=6005
msg_back_pr_ID=6006
ico_rect=2 2 16 16
alert_unread_ID=6011
alert_read_ID=6012
info_unread_ID=6013
info_read_ID=6014
msg_unread_ID=6015
msg_read_ID=6016
subj_text_rect=20 0 200 20
date_text_rect=230 0 140 20
[mail_wnd_exit_btn]
rect=400 5 30 30
rel_ID=6003
[mail_wnd_del_msg_btn]
rect=10 450 100 30
rel_ID=6003
[mail_wnd_del_all_msg_btn]
rect=120 450 100 30
rel_ID=6003
[message_box_qerry]
image=6004
ok_bnt=ok
cancel_bnt=cancel
[ok]
rel_ID=6003
[cancel]
rel_ID=6003
)";

// The user settings hold a [main] section, and the inbox is loaded from them under "messages". The
// destructor empties the inbox.
class MailWindow : public ::testing::Test {
 protected:
  MailWindow() : env_(kGui, "[main]\nx=1\n", Images()) { inbox_.Load(&UserStore(), "messages"); }
  ~MailWindow() override { inbox_.DeleteAll(); }

  // A message of the given kind and state, dated `seconds`.
  uint32_t Add(const char16_t* subject, uint32_t flags, int seconds) {
    // Only the first date field carries the seconds: 400 seconds shows as "00:06\nday 0".
    // kMailValid is always added, and the body is "Text of " plus the subject. The id is read
    // after AddMessage.
    auto* m = new CMailMessage;
    int date[8] = {seconds, 0, 0, 0, 0, 0, 0, 0};
    m->Fill(flags | kMailValid, subject, (std::u16string(u"Text of ") + subject).c_str(), date);
    inbox_.AddMessage(m);
    return m->id;
  }
  CMailWnd* Open() {
    auto* mail = new CMailWnd;
    // The window is given both mailboxes. The window-less test shows that with a null outbox it
    // reports ZE_NOSECTION.
    EXPECT_EQ(mail->Create(CMailWnd::kWndId, plat::Rect{}, &env_.root, 0, &inbox_, &outbox_), Z_OK);
    // With the root as owner, the exit click reaches the root's notes.
    mail->m_pOwner = &env_.root;
    wnd_.reset(mail);
    env_.Draw(4);  // past the input pause
    return mail;
  }
  std::vector<std::u16string> Subjects(CMailWnd& mail) {
    std::vector<std::u16string> out;
    for (int i = 0; i < mail.GetRowCount(); ++i) out.emplace_back(mail.RowSubject(i)->m_text.c_str());
    return out;
  }
  // The x is window 20 plus list 10 plus 300 into the row. The y is 40 + 50 + 20·i + 10, the
  // middle of row i, which only works for the five rows in view.
  void TapRow(int i) { env_.Tap(20 + 10 + 300, 40 + 50 + i * 20 + 10); }
  // Answers the open question box through its own button.
  void Answer(intptr_t answer) {
    auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
    ASSERT_NE(box, nullptr);
    CImageButton& button = answer == kMsgBoxAnswerOk ? box->OkButton() : box->CancelButton();
    // The box's handler is called directly with its own button instead of a tap, and the flush
    // then deletes the closed box.
    box->OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&button), button.m_nId);
    CBaseWnd::FlushDeferredDeletes();
  }
  bool QuestionOpen() const { return dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd()) != nullptr; }

  DialogEnv env_;
  CMailbox inbox_;
  CMailbox outbox_;
  std::unique_ptr<CMailWnd> wnd_;
};

// Unread rows come before read ones, newest first within each group: dates 400, 200, 300, 100. The
// icons follow kind and state: alert unread kIcons, message unread +4, alert read +1, info read
// +3.
TEST_F(MailWindow, UnreadAboveReadEachInTheMailboxOrder) {
  Add(u"old read", kMailRead | kMailInfo, 100);
  Add(u"old unread", kMailUnread | kMailMessage, 200);
  Add(u"new read", kMailRead | kMailAlert, 300);
  Add(u"new unread", kMailUnread | kMailAlert, 400);
  CMailWnd& mail = *Open();
  const std::vector<std::u16string> expected = {u"new unread", u"old unread", u"new read", u"old read"};
  EXPECT_EQ(Subjects(mail), expected);
  // Bold for unread; the icon by kind and state.
  EXPECT_EQ(mail.RowSubject(0)->m_dwColor, kBold);
  EXPECT_EQ(mail.RowDate(1)->m_dwColor, kBold);
  EXPECT_EQ(mail.RowSubject(2)->m_dwColor, kNormal);
  const uint32_t icons[] = {kIcons, kIcons + 4, kIcons + 1, kIcons + 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mail.RowIcon(i)->m_nImageId, icons[i]) << i;
  EXPECT_TRUE(mail.RowDate(0)->m_text == u"00:06\\nday 0");
  EXPECT_EQ(mail.GetSelectedRow(), -1);
}

TEST_F(MailWindow, AMessageBecomesReadOnTheSixthTickAfterItsSelection) {
  const uint32_t id = Add(u"news", kMailUnread | kMailMessage, 100);
  CMailWnd& mail = *Open();
  TapRow(0);
  ASSERT_EQ(mail.GetSelectedRow(), 0);
  EXPECT_TRUE(mail.Text().m_text == u"Text of news");
  // The boss's texts break lines with real line feeds: the pane shows them.
  inbox_.Find(id)->text = u"Line one\nLine two\r\nLine three";
  // Selecting again reloads the changed text; both "\n" and "\r\n" break a line, giving three
  // lines.
  mail.SelectMessage(0);
  EXPECT_EQ(mail.Text().GetLines().size(), 3u);
  EXPECT_EQ(mail.GetReadCountdown(), CMailWnd::kReadDelay);
  EXPECT_EQ(mail.RowButton(0).GetState(), kButtonDisabled);  // the selected look
  // After five ticks of the kReadDelay countdown the message is still unread. The sixth tick marks
  // it read and switches the row to the normal colour and the read-message icon, kIcons + 5.
  env_.Tick(5);
  EXPECT_TRUE(inbox_.Find(id)->flags & kMailUnread);
  EXPECT_EQ(mail.RowSubject(0)->m_dwColor, kBold);
  env_.Tick();
  EXPECT_EQ(inbox_.Find(id)->flags & (kMailUnread | kMailRead), static_cast<uint32_t>(kMailRead));
  EXPECT_EQ(mail.RowSubject(0)->m_dwColor, kNormal);
  EXPECT_EQ(mail.RowIcon(0)->m_nImageId, kIcons + 5);
}

TEST_F(MailWindow, ClosingWithinFiveTicksLeavesTheMessageUnread) {
  const uint32_t id = Add(u"news", kMailUnread | kMailMessage, 100);
  CMailWnd& mail = *Open();
  TapRow(0);
  env_.Tick(5);
  // (435, 60) lies inside the exit button at window (400, 5, 30 × 30). The click goes to the owner
  // with p set to the window, and the window itself is destroyed only by the reset.
  env_.Tap(20 + 415, 40 + 20);  // exit: the owner is asked
  const std::vector<wndtest::Note> close = env_.Received(kWndMsgClick);
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].a, CMailWnd::kExitId);
  EXPECT_EQ(close[0].p, reinterpret_cast<intptr_t>(&mail));
  wnd_.reset();
  EXPECT_TRUE(inbox_.Find(id)->flags & kMailUnread);
}

// With no selection, delete opens no question. Delete all asks even when the list is empty, and
// after OK the mail window is modal again.
TEST_F(MailWindow, DeleteNeedsASelectionAndDeleteAllAlwaysAsks) {
  CMailWnd& mail = *Open();
  env_.Tap(20 + 50, 40 + 465);  // delete, nothing selected
  EXPECT_FALSE(QuestionOpen());
  env_.Tap(20 + 150, 40 + 465);  // delete all, the list empty
  EXPECT_TRUE(QuestionOpen());
  Answer(kMsgBoxAnswerOk);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &mail);
  EXPECT_EQ(mail.GetRowCount(), 0);
}

TEST_F(MailWindow, DeletingTheSelectionAfterTheQuestion) {
  Add(u"a", kMailUnread | kMailMessage, 100);
  const uint32_t b = Add(u"b", kMailUnread | kMailMessage, 200);
  // Saving gives message b its own "<id>_msg" section, and deleting b must remove that section
  // too.
  inbox_.Save(&UserStore());
  char section[32];
  std::snprintf(section, sizeof section, "%lu_msg", static_cast<unsigned long>(b));
  ASSERT_NE(UserStore().FindSection(section), nullptr);
  CMailWnd& mail = *Open();
  TapRow(0);  // b, the newer
  env_.Draw(4);
  env_.Tap(20 + 50, 40 + 465);
  // Cancel keeps both messages and the selection. The Draw(4) before each tap gets past the input
  // pause again.
  Answer(kMsgBoxAnswerCancel);
  EXPECT_EQ(inbox_.GetCount(), 2);
  EXPECT_EQ(mail.GetSelectedRow(), 0);
  env_.Draw(4);
  env_.Tap(20 + 50, 40 + 465);
  Answer(kMsgBoxAnswerOk);
  EXPECT_EQ(inbox_.Find(b), nullptr);
  EXPECT_EQ(UserStore().FindSection(section), nullptr);
  EXPECT_EQ(Subjects(mail), std::vector<std::u16string>{u"a"});
  EXPECT_EQ(mail.GetSelectedRow(), -1);
  EXPECT_TRUE(mail.Text().m_text == u"");
  // Delete all takes every valid message.
  Add(u"c", kMailRead | kMailInfo, 300);
  // Refresh has to run before the tap so the new message is listed and then taken by delete all.
  mail.Refresh();
  env_.Draw(4);
  env_.Tap(20 + 150, 40 + 465);
  Answer(kMsgBoxAnswerOk);
  EXPECT_EQ(inbox_.GetCount(), 0);
  EXPECT_EQ(mail.GetRowCount(), 0);
}

TEST_F(MailWindow, RefreshKeepsTheSelectionInView) {
  // Nine read messages are dated 0 to 800, so the oldest, "a", is last at row 8.
  for (int i = 0; i < 9; ++i) Add(std::u16string(1, static_cast<char16_t>(u'a' + i)).c_str(), kMailRead | kMailInfo, 100 * i);
  CMailWnd& mail = *Open();
  // The oldest, last in the list, selected through the list's own message.
  const int last = mail.GetRowCount() - 1;
  // The row's click is sent with id kRowIds + row, the same message the list's own button sends.
  mail.OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&mail.RowButton(last)), CMailWnd::kRowIds + last);
  const uint32_t id = mail.GetRowMessageId(last);
  Add(u"new", kMailUnread | kMailAlert, 5000);
  mail.Refresh();
  env_.Draw();
  // The new unread alert takes row 0 and pushes the selected message to row 9. Refresh follows the
  // message id and scrolls until row 9 fits within the list's 100 rows of height.
  ASSERT_EQ(mail.GetRowCount(), 10);
  ASSERT_EQ(mail.GetSelectedRow(), 9);
  EXPECT_EQ(mail.GetRowMessageId(9), id);
  EXPECT_GT(mail.List().GetScrollPos(kAxisVertical), 0);
  const plat::Rect& row = mail.RowButton(9).m_rcWindow;
  EXPECT_GE(row.top, 0);
  EXPECT_LE(row.bottom, mail.List().m_rcWindow.Height());
}

TEST_F(MailWindow, AMessageTheMailboxDroppedIsNeverTouched) {
  const uint32_t id = Add(u"gone", kMailUnread | kMailMessage, 100);
  Add(u"stays", kMailUnread | kMailMessage, 50);
  CMailWnd& mail = *Open();
  // "gone" at 100 is newer than "stays" at 50, so it is row 0.
  TapRow(0);
  ASSERT_EQ(mail.GetRowMessageId(0), id);
  // The autosave's trim (or anything else) drops it while the window is open.
  inbox_.DeleteMessage(id, true);
  // Ten ticks, well past the read delay, and the delete tap must find nothing to act on, because
  // the mailbox already dropped the message.
  env_.Tick(10);
  env_.Tap(20 + 50, 40 + 465);  // delete: nothing left to ask about
  EXPECT_FALSE(QuestionOpen());
  mail.Refresh();
  EXPECT_EQ(mail.GetSelectedRow(), -1);
  EXPECT_EQ(Subjects(mail), std::vector<std::u16string>{u"stays"});
}

TEST_F(MailWindow, WithoutMailboxesOrSectionNoWindow) {
  CMailWnd mail;
  // Creating without any mailbox, or with only the inbox, gives ZE_NOSECTION even though mail_wnd
  // is in the gui store.
  EXPECT_EQ(mail.Create(CMailWnd::kWndId, plat::Rect{}, &env_.root, 0), ZE_NOSECTION);
  CMailWnd other;
  EXPECT_EQ(other.Create(CMailWnd::kWndId, plat::Rect{}, &env_.root, 0, &inbox_, nullptr), ZE_NOSECTION);
}

}  // namespace
