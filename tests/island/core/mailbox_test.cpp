// Mail messages and mailboxes kept in a store's sections.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/mailbox.h"

namespace {

// Tests mail messages and the mailbox that keeps them in the user store. Each test starts from
// reset stores with a fresh user document; Message builds a heap message dated by its first date
// slot, and Key reads a number back from a named section. The tests go through Load of the
// "messages" section, AddMessage, Save, and a second Load of what Save wrote, where each message
// is a section named by its id plus "_msg". CMailMessage::NextId hands out ids from a counter that
// starts at 1 in a new game and after loading an empty store.
class Mail : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    UserStore().NewDocument(1);
  }
  void TearDown() override { ResetAllStores(); }

  static CMailMessage* Message(int seconds, const char16_t* subject = u"s") {
    auto* m = new CMailMessage;
    // Only the first slot is set; a message saved with 250 here reads back 250 from
    // GetTotalSeconds.
    int date[8] = {seconds, 0, 0, 0, 0, 0, 0, 0};
    m->Fill(kMailFromBoss, subject, u"text", date);
    return m;
  }
  static uint32_t Key(const char* section, const char* key) {
    // The all-ones default makes a missing key show up as a mismatch instead of passing as 0.
    return UserStore().FindSection(section)->GetUInt(key, 0xFFFFFFFFu);
  }
};

TEST_F(Mail, ANewGameCountsIdsFromOne) {
  EXPECT_EQ(CMailMessage::NextId(), 1u);
  EXPECT_EQ(CMailMessage::NextId(), 2u);
  EXPECT_EQ(CMailMessage::NextId(), 3u);
  // The inbox made on load starts the counter the same way.
  ResetAllStores();
  UserStore().NewDocument(1);
  CMailbox inbox;
  // Loading an empty store must leave the counter where a new game starts it.
  ASSERT_EQ(inbox.Load(&UserStore(), "messages"), 0);
  EXPECT_EQ(CMailMessage::NextId(), 1u);
  EXPECT_EQ(CMailMessage::NextId(), 2u);
}

TEST_F(Mail, OrderNewestFirstKeepsArrivalOrderForEqualDates) {
  CMailbox box;
  box.Load(&UserStore(), "messages");
  box.AddMessage(Message(100, u"a"));
  box.AddMessage(Message(300, u"b"));
  box.AddMessage(Message(100, u"c"));
  box.AddMessage(Message(200, u"d"));
  const char16_t* expected[] = {u"b", u"d", u"a", u"c"};
  ASSERT_EQ(box.GetCount(), 4);
  // Dates 100, 300, 100 and 200 sort newest first as b (300), d (200), then a and c (both 100) in
  // the order they were added.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(box.GetAt(i)->subject == expected[i]) << i;
  // With m_nOrder at -1, Trim sorts oldest first: a and c keep their arrival order, then d, then
  // b.
  box.m_nOrder = -1;
  box.Trim();
  const char16_t* oldest[] = {u"a", u"c", u"d", u"b"};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(box.GetAt(i)->subject == oldest[i]) << i;
}

TEST_F(Mail, SaveKeepsTheTwentyOneNewestAndTheirRange) {
  CMailbox box;
  box.Load(&UserStore(), "messages");
  // Ids 1 to 25 come from the fresh counter, with dates 10 to 250.
  for (int i = 1; i <= 25; ++i) box.AddMessage(Message(i * 10));
  ASSERT_EQ(box.Save(&UserStore()), 0);
  // Save keeps the 21 newest, ids 5 to 25, and removes the sections of ids 1 to 4.
  EXPECT_EQ(box.GetCount(), 21);
  EXPECT_EQ(Key("messages", "start_msg_id"), 5u);
  // last_msg_id holds the next id to give, one past the newest (25); the reload resumes the
  // counter from it.
  EXPECT_EQ(Key("messages", "last_msg_id"), 26u);
  EXPECT_EQ(UserStore().FindSection("4_msg"), nullptr);
  ASSERT_NE(UserStore().FindSection("25_msg"), nullptr);

  CMailbox again;
  ASSERT_EQ(again.Load(&UserStore(), "messages"), 0);
  ASSERT_EQ(again.GetCount(), 21);
  // After the reload the newest, id 25 dated 250, comes first again.
  EXPECT_EQ(again.GetAt(0)->id, 25u);
  EXPECT_EQ(again.GetAt(0)->GetTotalSeconds(), 250u);
  EXPECT_TRUE(again.GetAt(0)->text == u"text");
  EXPECT_EQ(again.GetAt(0)->flags, kMailFromBoss);
  EXPECT_EQ(CMailMessage::NextId(), 26u);
}

TEST_F(Mail, DeletingWithoutRemovingOnlyFlags) {
  CMailbox box;
  box.Load(&UserStore(), "messages");
  box.AddMessage(Message(10));
  box.AddMessage(Message(20));
  // Without removal only kMailDeleted is added; an id that no message has, such as 77, returns the
  // error code.
  EXPECT_EQ(box.DeleteMessage(1, false), 0);
  EXPECT_EQ(box.DeleteMessage(77, false), static_cast<ZRESULT>(0xC8660001u));
  box.Save(&UserStore());
  EXPECT_EQ(UserStore().FindSection("1_msg")->GetUInt("flags", 0), kMailFromBoss | kMailDeleted);
  EXPECT_EQ(box.CountMessages(kMailDeleted, kMailValid, kMailValid), 1);
  // With removal the section disappears at once, before any Save.
  EXPECT_EQ(box.DeleteMessage(2, true), 0);
  EXPECT_EQ(UserStore().FindSection("2_msg"), nullptr);
  // Only message 1 carries kMailDeleted, so one message goes, section and all, and the box is
  // empty.
  EXPECT_EQ(box.DeleteMatching(true, kMailDeleted, 0xFFFFFFFFu, 0xFFFFFFFFu), 1);
  EXPECT_EQ(box.GetCount(), 0);
  EXPECT_EQ(UserStore().FindSection("1_msg"), nullptr);
}

TEST_F(Mail, AnEmptyMailboxWritesItsEmptyRange) {
  CMailbox box;
  box.Load(&UserStore(), "messages");
  box.Save(&UserStore());
  // An empty box writes kEmptyStart with last_msg_id 1, the id a new game hands out first.
  EXPECT_EQ(Key("messages", "start_msg_id"), CMailbox::kEmptyStart);
  EXPECT_EQ(Key("messages", "last_msg_id"), 1u);
}

TEST_F(Mail, AHugeRangeLoadsOnlyTheMessagesThatExist) {
  CMailMessage m;
  int date[8] = {5, 0, 0, 0, 0, 0, 0, 0};
  m.Fill(kMailFromBoss, u"kept", u"x", date);
  m.id = 4000000000u;
  m.store = &UserStore();
  m.Save(nullptr);
  CInoSection* s = UserStore().FindSection("messages");
  // A range of 0 to 0xFFFFFFFF would take far too long to walk id by id, so the time limit shows
  // Load reads only sections that exist.
  s->Clear();
  s->SetUInt("start_msg_id", 0);
  s->SetUInt("last_msg_id", 0xFFFFFFFFu);
  // The name has the "_msg" ending but not a number before it, so Load must skip it.
  UserStore().AddSection(0, "12x_msg", 64);  // not a message section
  CMailbox box;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(box.Load(&UserStore(), "messages"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_EQ(box.GetCount(), 1);
  EXPECT_TRUE(box.GetAt(0)->subject == u"kept");
}

// A letter's id is its section's name: one whose msgID is 0, damaged,
// missing or another letter's still shows, and is saved again under its own
// name, beside the letter whose id it claimed.
TEST_F(Mail, ALetterKeepsTheIdOfItsSectionWhateverItsMsgIdSays) {
  CMailbox box;
  box.Load(&UserStore(), "messages");
  // Subjects "letter 1" to "letter 5" go to ids 1 to 5, so each subject's digit names its section.
  for (int i = 1; i <= 5; ++i) box.AddMessage(Message(i * 10, (u"letter " + std::u16string(1, u'0' + i)).c_str()));
  ASSERT_EQ(box.Save(&UserStore()), 0);
  const struct {
    const char* section;
    const char* msgID;  // null: the key is gone
  } damage[] = {{"1_msg", "0"}, {"2_msg", "twelve"}, {"3_msg", nullptr}, {"4_msg", "5"}};
  for (const auto& d : damage) {
    CInoSection* s = UserStore().FindSection(d.section);
    ASSERT_NE(s, nullptr) << d.section;
    s->DeleteKey("msgID");
    if (d.msgID != nullptr) s->SetValue("msgID", d.msgID);
  }

  // Shown, saved, and shown again after the save: all five, each under
  // the name it had.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "loaded" : "saved and loaded again");
    CMailbox again;
    ASSERT_EQ(again.Load(&UserStore(), "messages"), 0);
    ASSERT_EQ(again.GetCount(), 5);
    for (int i = 0; i < again.GetCount(); ++i) {
      const CMailMessage* m = again.GetAt(i);
      // The subject's digit matching m->id shows the id came from the section name and not from
      // msgID.
      EXPECT_TRUE(m->subject == (u"letter " + std::u16string(1, static_cast<char16_t>(u'0' + m->id))).c_str())
          << m->id;
    }
    ASSERT_EQ(again.Save(&UserStore()), 0);
  }
  for (int id = 1; id <= 5; ++id) {
    const CInoSection* s = UserStore().FindSection((std::to_string(id) + "_msg").c_str());
    ASSERT_NE(s, nullptr) << id;
    // After the second save each section's msgID holds its own id again, so 4_msg no longer claims
    // 5.
    EXPECT_EQ(s->GetUInt("msgID", 0), static_cast<uint32_t>(id));
  }
}

TEST_F(Mail, QueriesMatchEveryMask) {
  CMailbox box;
  box.Load(&UserStore(), "messages");
  CMailMessage* read = Message(10);
  // This message is read and alert; the other keeps the flags that Fill gave it.
  read->flags = kMailValid | kMailRead | kMailAlert;
  box.AddMessage(read);
  box.AddMessage(Message(20));
  CPointerArray<CMailMessage*> out;
  // Only the unread message matches, so the one found is not the read one.
  EXPECT_EQ(box.QueryMessages(out, kMailValid, kMailUnread, kMailMessage | kMailAlert), 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_NE(out[0], read);
  EXPECT_EQ(box.CountMessages(kMailValid, kMailValid, kMailMessage | kMailAlert), 2);
  EXPECT_FALSE(box.HasMatching(kMailInfo, kMailValid, kMailValid));
}

}  // namespace
