// The boss: answers to the outbox, scheduled jobs, the daily economy report
// and the income report, and the placeholder rules of their templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/boss_ai.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/mailbox.h"
#include "platform/system/random.h"
#include "platform/system/text.h"
#include "temp_home.h"

namespace {

using Keys = std::initializer_list<std::pair<const char*, const char*>>;

class Boss : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    UserStore().NewDocument(1);
    // A fixed seed keeps every choice the boss draws from the random source the same on each run.
    plat::SRand(11);
    saved_time_ = g_GameClock.GetGameTime();
    // Starting each test at the new-game time puts it on day 1, which the report subjects and day
    // counts below rely on.
    g_GameClock.SetGameTime(CGameClock::GetNewGameStart());
    texts_.NewDocument(0);
    // The boss picks one of two answer sets; the answer_plain text keeps its percent signs and
    // format codes so the test can see it is sent unformatted.
    Section("boss_ai", {{"mail_respond_param", "600 600"}, {"respond_msg_count", "1"}, {"0", "set_0"}, {"1", "set_1"}});
    Section("set_0", {{"resp_count", "1"}, {"1", "answer_plain"}});
    Section("set_1", {{"resp_count", "1"}, {"1", "answer_dated"}});
    Section("answer_plain", {{"subject", "Re: hello"}, {"text", "100%% sure, %d %n"}});
    Section("answer_dated", {{"subject", "Re: shop"}, {"text", "The shop opens at %s. %s %d"},
                             {"insert_date", "1"}, {"wait_till_date", "1"}, {"job_id", "2"}});
    // In the economy report, #D is the day, #R expands the resource lines, and the remaining codes
    // are left for the expected text to pin down.
    Section("economy_report", {{"subject", "Report for #D"}, {"text", "#D|#R#1b#b h#h #q#"},
                               {"resource", "#N #C (+#i -#e)|"}, {"resource1", "[#N]"}});
    Section("income_report", {{"subject", "#D income"}, {"text", "#R E#E"}, {"plugin", "<#N>"},
                              {"resource", "#N:#c/#C "}, {"bonus", "bonus #c#C "}});
    // Gold starts at 40, so the reports below show 40 plus the income and minus the spending.
    CInoSection* gold = Section("gold", {{"name", "gold"}, {"title", "Gold"}, {"count", "40"}});
    world_.GetResources().AddDefinition(gold);
    inbox_.Load(&UserStore(), "messages");
    outbox_.Load(&texts_, "boss_outbox");
    // The boss must be given both mailboxes before it is updated: it answers messages from the
    // outbox and posts into the inbox.
    boss_ = new CBossAi(&texts_);
    boss_->SetMailboxes(&inbox_, &outbox_);
    world_.SetBoss(boss_);
  }
  void TearDown() override {
    g_GameClock.SetGameTime(saved_time_);
    ResetAllStores();
  }
  // Each section gets a capacity of 512, then every key/value pair is written into it in order.
  CInoSection* Section(const char* name, Keys keys) {
    CInoSection* s = texts_.GetSection(texts_.AddSection(0, name, 512));
    for (const auto& [k, v] : keys) s->SetValue(k, v);
    return s;
  }
  // The message is marked as from the boss before it goes into the outbox the boss answers.
  void Outgoing(uint32_t id) {
    auto* m = new CMailMessage;
    m->Fill(kMailFromBoss, u"to the boss", u"hello");
    m->id = id;
    outbox_.AddMessage(m);
  }
  std::string Text(int i) const { return inbox_.GetAt(i)->text.ToUtf8(); }
  std::string Subject(int i) const { return inbox_.GetAt(i)->subject.ToUtf8(); }

  uint32_t saved_time_ = 0;
  CInoFile texts_;
  CIslandWorld world_;
  CMailbox inbox_, outbox_;
  CBossAi* boss_ = nullptr;
};

// A # followed by a code that the lookup refuses is dropped along with its #, so "a#xb" gives "ab"
// and "##D" gives "D", while a trailing # is kept.
TEST(BossTemplates, Placeholders) {
  auto lookup = [](WCHAR c, CWideString& v) {
    if (c != u'D') return false;
    v = u"day 4";
    return true;
  };
  struct Case {
    const char16_t* in;
    const char* out;
  };
  const Case cases[] = {
      {u"Report #D", "Report day 4"}, {u"#D starts", "day 4 starts"}, {u"a#xb", "ab"},
      {u"ends in #", "ends in #"}, {u"##D", "D"}, {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandTemplate(c.in, lookup).ToUtf8(), c.out) << c.out;
}

// The report day is reset to 0 so that the first Update on day 1 shows whether a report is sent on
// the first day.
TEST_F(Boss, OneEconomyReportADay) {
  boss_->m_nLastReportDay = 0;
  boss_->Update();
  EXPECT_EQ(inbox_.GetCount(), 0);  // still the first day
  g_GameClock.SetGameTime(g_GameClock.GetGameTime() + kGameDay);
  world_.GetResources().GetAt(0)->Add(7);
  world_.GetResources().GetAt(0)->Spend(2);
  // The second Update on the same day must not add a second report.
  boss_->Update();
  boss_->Update();
  ASSERT_EQ(inbox_.GetCount(), 1);
  EXPECT_EQ(Subject(0), "Report for day 2");
  // 40 + 7 - 2 = 45; each | in the template comes out as /, #q vanishes, and the final # stays.
  EXPECT_EQ(Text(0), "day 2/Gold 45 (+7 -2)/[Gold]b0 h0 #");
  EXPECT_EQ(inbox_.GetAt(0)->flags, kMailFromBoss);
  g_GameClock.SetGameTime(g_GameClock.GetGameTime() + kGameDay);
  boss_->Update();
  EXPECT_EQ(inbox_.GetCount(), 2);
}

TEST_F(Boss, AnswersTheOutboxAndSchedulesItsJob) {
  Outgoing(9999);
  Outgoing(10000);
  Outgoing(10001);
  boss_->Update();
  EXPECT_EQ(outbox_.GetCount(), 0);
  ASSERT_EQ(inbox_.GetCount(), 2);
  // The two answers may come from either set, so the checks search both texts and do not depend on
  // their order.
  std::vector<std::string> texts = {Text(0), Text(1)};
  // A plain answer is not a format; the dated one formats its one text.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "100%% sure, %d %n"), texts.end());
  // The dated answer inserts the time 600 seconds ahead, the delay given in mail_respond_param.
  const std::string when = CGameClock::FormatSecondsTimeAndDay(g_GameClock.GetGameTime() + 600, u" ").ToUtf8();
  bool dated = false;
  for (const std::string& t : texts) dated |= t.rfind("The shop opens at " + when + ".", 0) == 0;
  EXPECT_TRUE(dated) << texts[0] << " | " << texts[1];
  ASSERT_EQ(boss_->GetJobs().size(), 1u);
  EXPECT_EQ(boss_->GetJobs()[0].id, kBossJobShop);
}

TEST_F(Boss, ADueJobWaitsWhileADialogIsOpen) {
  int open = 1;
  std::vector<uint32_t> ran;
  // The first hook reports whether a dialog is open; the second records the id of each job that
  // runs.
  boss_->SetHooks(CBossAi::Hooks{[&open] { return open; }, [&ran](uint32_t id) { ran.push_back(id); }, nullptr});
  Outgoing(10001);
  boss_->Update();
  ASSERT_EQ(boss_->GetJobs().size(), 1u);
  // 601 seconds is one past the 600-second wait, so the job is now due.
  g_GameClock.SetGameTime(g_GameClock.GetGameTime() + 601);
  boss_->Update();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(boss_->GetJobs().size(), 1u);
  open = 0;
  boss_->Update();
  EXPECT_EQ(ran, std::vector<uint32_t>{kBossJobShop});
  EXPECT_TRUE(boss_->GetJobs().empty());
}

TEST_F(Boss, IncomeReportListsTheLinesOnce) {
  island_test::TempHome home;
  const CWideString folder = CWideString(plat::Utf8ToUtf16(home.path()).c_str()) + u"/";
  ASSERT_EQ(AppendPlugInReport("Tessel", "gold", 7, folder), 0);
  // The program has written the island before the report goes.
  world_.GetResources().SetPersist([] { return true; });
  ASSERT_EQ(world_.GetResources().ImportPlugInEarnings(), 0);
  ASSERT_NE(world_.GetResources().GetIncomeLines(), nullptr);
  boss_->PostIncomeReport();
  ASSERT_EQ(inbox_.GetCount(), 1);
  EXPECT_EQ(Subject(0), "day 1 income");
  // The plugin earned 7, so gold is 40 + 7 = 47.
  EXPECT_EQ(Text(0), "<Tessel>gold:7/47  E0%");
  EXPECT_EQ(world_.GetResources().GetIncomeLines(), nullptr);
  // Posting the report clears the income lines, so a second post sends nothing.
  boss_->PostIncomeReport();
  EXPECT_EQ(inbox_.GetCount(), 1);
}

TEST_F(Boss, JobsAndTheReportDaySurviveASave) {
  Outgoing(10001);
  boss_->Update();
  boss_->m_nLastReportDay = 6;
  CInoFile saved;
  saved.NewDocument(0);
  CInoSection* world = saved.GetSection(saved.AddSection(0, "world", 256));
  ASSERT_EQ(boss_->SaveState(world), 0);
  // Saving twice must leave one job entry, which job_count confirms.
  ASSERT_EQ(boss_->SaveState(world), 0);  // rewritten, not appended
  EXPECT_EQ(saved.FindSection("boss_ai")->GetInt("job_count", -1), 1);
  CBossAi restored(&texts_);
  ASSERT_EQ(restored.LoadState(world), 0);
  EXPECT_EQ(restored.m_nLastReportDay, 6u);
  ASSERT_EQ(restored.GetJobs().size(), 1u);
  EXPECT_EQ(restored.GetJobs()[0].time, boss_->GetJobs()[0].time);
  // Saving into a null section fails with this specific error code.
  EXPECT_EQ(restored.SaveState(nullptr), static_cast<ZRESULT>(0xC8660001u));
}

}  // namespace
