/*
 * Implements the boss. Update answers player mail from the outbox with randomly chosen replies
 * from data sections, runs timed jobs through hooks, posts a daily economy report and an income
 * report, and ends the game once the tower is complete. Replies and reports are built from
 * '#'-letter templates, with the letters resolved from the resource table or from world
 * statistics. Pending jobs and the day of the last economy report are saved to and loaded from a
 * "boss_ai" section of the world's store.
 */
#include "island/core/boss_ai.h"

#include <cstdio>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "island/core/island_app.h"
#include "island/core/mailbox.h"
#include "island/core/resources.h"
#include "platform/system/random.h"
#include "platform/system/text.h"

namespace {
constexpr ZRESULT kBossFail = static_cast<ZRESULT>(0xC8660001u);

CWideString Number(const char16_t* format, long long value) { return CWideString(plat::FormatW(format, value).c_str()); }

bool ReadText(const CInoSection* s, const char* key, CWideString& out) { return s != nullptr && s->GetString(key, out); }

std::string Key(const char* format, int n) {
  char key[32];
  std::snprintf(key, sizeof key, format, n);
  return key;
}

// The first "#D" of a subject becomes the date.
CWideString WithDate(const CWideString& subject, const CWideString& date) {
  int at = subject.Find(u"#D");
  if (at < 0) return subject;
  CWideString out = subject.Left(at);
  out += date;
  out += subject.Mid(at + 2);
  return out;
}
}  // namespace

// Copies text, replacing each '#' and the letter after it with the lookup's value; a pair the
// lookup declines is dropped, and a '#' as the last character is kept. With C giving "12", "#C kg"
// becomes "12 kg".
CWideString ExpandTemplate(const CWideString& text, const std::function<bool(WCHAR, CWideString&)>& lookup) {
  CWideString out;
  const int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    WCHAR c = text[i];
    if (c != u'#' || i + 1 >= n) {
      out += c;
      continue;
    }
    CWideString value;
    if (lookup(text[i + 1], value)) out += value;
    ++i;
  }
  return out;
}

// Without a store, the landscape store is used; reply delays default to 3600 and 36000 unless the
// section's mail_respond_param point overrides both.
CBossAi::CBossAi(CInoFile* store) : m_pStore(store ? store : &LandscapeStore()) {
  m_pSection = m_pStore->FindSection("boss_ai");
  ZPoint delay{3600, 36000};
  if (m_pSection != nullptr && m_pSection->GetPoint("mail_respond_param", delay)) {
    m_ReplyDelay[0] = delay.x;
    m_ReplyDelay[1] = delay.y;
  }
}

CInoSection* CBossAi::Find(const char* name) const { return name ? m_pStore->FindSection(name) : nullptr; }

void CBossAi::Post(const CWideString& subject, const CWideString& text) {
  auto* m = new CMailMessage;
  m->Fill(kMailFromBoss, subject, text);
  // The inbox takes the message; callers check m_pInbox before posting.
  m_pInbox->AddMessage(m);
}

void CBossAi::Update() {
  TickCountdown();
  if (m_pOutbox == nullptr) return;
  std::vector<uint32_t> answered;
  // Ids are collected first because answering and deleting change the outbox while it is being
  // indexed; every collected message is deleted even when no answer is posted.
  for (int i = 0; i < m_pOutbox->GetCount(); ++i) {
    const CMailMessage* m = m_pOutbox->GetAt(i);
    if ((m->flags & kMailUnread) && (m->flags & kMailValid)) answered.push_back(m->id);
  }
  for (uint32_t id : answered) {
    if (const CMailMessage* m = m_pOutbox->Find(id)) AnswerMessage(*m);
    m_pOutbox->DeleteMessage(id, true);
  }
  const uint32_t now = g_GameClock.GetGameTime();
  // Walks backwards so that erasing a due job does not skip the next one; a job runs once the game
  // time passes its time, but waits while any dialog is open.
  for (size_t i = m_Jobs.size(); i-- > 0;) {
    if (m_Jobs[i].time >= now) continue;
    if (m_Hooks.openDialogs && m_Hooks.openDialogs() >= 1) continue;
    uint32_t job = m_Jobs[i].id;
    m_Jobs.erase(m_Jobs.begin() + static_cast<std::ptrdiff_t>(i));
    if (m_Hooks.runJob) m_Hooks.runJob(job);
  }
  uint32_t day = g_GameClock.GetDaysSinceStart();
  if (day != m_nLastReportDay) {
    m_nLastReportDay = day;
    PostEconomyReport();
  }
  // Runs on every update and posts only when the table has income lines.
  PostIncomeReport();
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr || !world->IsTowerComplete()) return;
  // A completion hook replaces both the snapshot and the game-over command.
  if (m_Hooks.towerComplete) {
    m_Hooks.towerComplete();
    return;
  }
  // The finished island's picture, then the game-over screen.
  world->WriteSnapshot();
  if (CBaseWnd* root = CBaseWnd::GetRootWnd()) root->m_nPendingCommand = kCmdGameOver;
}

int CBossAi::AnswerMessage(const CMailMessage& message) {
  if (m_pSection == nullptr || m_pInbox == nullptr) return 0;
  // Reply ids start at 10000, so id 10003 looks up key "3" of the boss section, whose value names
  // the response set; ids above respond_msg_count get no answer.
  const long long n = static_cast<long long>(message.id) - 10000;
  if (n < 0 || n > m_pSection->GetInt("respond_msg_count", 0)) return 0;
  CInoSection* set = Find(m_pSection->FindValue(std::to_string(n).c_str()));
  const int count = set ? set->GetInt("resp_count", 0) : 0;
  if (count < 1) return 0;
  // Picks a response from 1 to count: with a count of 3, the scaled random value lies in 0..3,
  // adding one gives 1..4, and the clamp turns 4 into 3.
  int k = static_cast<int>(static_cast<double>(plat::Rand()) / plat::kRandMax * count) + 1;
  if (k > count) k = count;
  CInoSection* answer = Find(set->FindValue(std::to_string(k).c_str()));
  CWideString subject, text;
  if (!ReadText(answer, "subject", subject) || !ReadText(answer, "text", text)) return 0;
  if (answer->GetBool("insert_date", false)) {
    const uint32_t now = g_GameClock.GetGameTime();
    // The reply date lies between now plus the first delay and that plus the distance between the
    // two delays; with the defaults, that is 3600 to 36000 after now.
    const int spread = std::abs(m_ReplyDelay[1] - m_ReplyDelay[0]);
    const uint32_t t = now + static_cast<uint32_t>(m_ReplyDelay[0]) +
                       static_cast<uint32_t>(static_cast<double>(plat::Rand()) / plat::kRandMax * spread);
    // The text comes from data: the checked formatter takes it with one
    // text argument and never reads past it.
    CWideString when = CGameClock::FormatSecondsTimeAndDay(t, u" ");
    CWideString formatted;
    formatted.Format(text.c_str(), when);
    text = formatted;
    if (answer->GetBool("wait_till_date", false)) m_Jobs.push_back(Job{answer->GetUInt("job_id", 0), t});
  }
  Post(subject, text);
  return 1;
}

CWideString CBossAi::ReportDate() const {
  CIslandWorld* world = CIslandWorld::Current();
  uint32_t days = world ? world->GetResources().GetDaysInGame() : 0;
  // A resource day count of 0 is shown as day one: the date is days + 1 whole game days.
  return CGameClock::FormatDay(kGameDay + days * kGameDay, false);
}

bool CBossAi::ResourceValue(const CResource* r, WCHAR letter, CWideString& out) const {
  switch (letter) {
    case u'C':
      out = Number(u"%lu", r->count);
      return true;
    case u'D':
      out = ReportDate();
      return true;
    case u'E':
      out = Number(u"%lu", static_cast<uint32_t>(r->total_spending));
      return true;
    case u'I':
      out = Number(u"%lu", static_cast<uint32_t>(r->total_income));
      return true;
    case u'N':
      out = r->title;
      return true;
    case u'e':
      out = Number(u"%d", static_cast<int>(r->last_spending));
      return true;
    case u'i':
      out = Number(u"%d", static_cast<int>(r->last_income));
      return true;
    default:
      return false;
  }
}

bool CBossAi::WorldValue(WCHAR letter, bool percent, CWideString& out) const {
  CIslandWorld* world = CIslandWorld::Current();
  // Economy, happiness and pollution take a percent sign when asked; building and human counts are
  // always plain numbers.
  const char16_t* format = percent ? u"%d%%" : u"%d";
  int v = 0;
  switch (letter) {
    case u'D':
      out = ReportDate();
      return true;
    case u'E':
      v = world ? world->ComputeEconomy() : 0;
      break;
    case u'H':
      v = world ? world->ComputeHappiness() : 0;
      break;
    case u'P':
      v = world ? world->ComputePollution() : 0;
      break;
    case u'b':
      v = world ? world->GetBuildingCount() : 0;
      format = u"%d";
      break;
    case u'h':
      v = world ? world->GetHumanCount() : 0;
      format = u"%d";
      break;
    default:
      return false;
  }
  out = Number(format, v);
  return true;
}

CWideString CBossAi::ExpandResourceLines(const CWideString& line) {
  CWideString out;
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr) return out;
  const CResourceTable& table = world->GetResources();
  for (int i = 0; i < table.GetCount(); ++i) {
    const CResource* r = table.GetAt(i);
    // Produces one copy of the template per resource, concatenated in table order; the result is
    // empty without a world.
    out += ExpandTemplate(line, [&](WCHAR c, CWideString& v) { return ResourceValue(r, c, v); });
  }
  return out;
}

void CBossAi::PostEconomyReport() {
  CIslandWorld* world = CIslandWorld::Current();
  if (m_pSection == nullptr || m_pInbox == nullptr || world == nullptr) return;
  // The daily rollover runs before any text is read, so it happens even when the report cannot be
  // posted.
  world->GetResources().DailyRollover();
  CInoSection* s = Find("economy_report");
  CWideString subject, text, resource, resource1;
  if (!ReadText(s, "subject", subject) || !ReadText(s, "text", text) || !ReadText(s, "resource", resource)) return;
  if (world->GetResources().GetCount() < 1) return;
  ReadText(s, "resource1", resource1);
  text.Replace(u'|', u'/');
  resource.Replace(u'|', u'/');
  resource1.Replace(u'|', u'/');
  const CWideString lines = ExpandResourceLines(resource), lines1 = ExpandResourceLines(resource1);
  // #R inserts the per-resource lines and #1 those of the optional resource1 template (empty when
  // that key is missing); other letters give world values without percent signs.
  text = ExpandTemplate(text, [&](WCHAR c, CWideString& v) {
    if (c == u'R') v = lines;
    else if (c == u'1') v = lines1;
    else return WorldValue(c, false, v);
    return true;
  });
  Post(WithDate(subject, ReportDate()), text);
}

void CBossAi::PostIncomeReport() {
  CIslandWorld* world = CIslandWorld::Current();
  if (world == nullptr) return;
  CResourceTable& table = world->GetResources();
  const CPointerArray<CIncomeLine*>* lines = table.GetIncomeLines();
  if (lines == nullptr) return;
  CInoSection* s = Find("income_report");
  CWideString subject, text, templates[3];
  const bool complete = m_pSection != nullptr && m_pInbox != nullptr && ReadText(s, "subject", subject) &&
                        ReadText(s, "text", text) && ReadText(s, "plugin", templates[0]) &&
                        ReadText(s, "resource", templates[1]) && ReadText(s, "bonus", templates[2]);
  if (complete) {
    CWideString body;
    for (const CIncomeLine* line : *lines) {
      // Each income line uses the first kind it carries, in header, resource, bonus order, which
      // selects the plugin, resource or bonus template; lines of none of these kinds are skipped.
      const int kinds[3] = {CIncomeLine::kHeader, CIncomeLine::kResource, CIncomeLine::kBonus};
      int which = -1;
      for (int k = 0; k < 3 && which < 0; ++k)
        if (line->kind & kinds[k]) which = k;
      if (which < 0) continue;
      // Within a line, N is the title, c the amount and D the date; any other letter goes to the
      // line's resource and is declined when the line has none.
      body += ExpandTemplate(templates[which], [&](WCHAR c, CWideString& v) {
        if (c == u'N') v = line->title;
        else if (c == u'c') v = Number(u"%d", line->amount);
        else if (c == u'D') v = ReportDate();
        else return line->resource != nullptr && ResourceValue(line->resource, c, v);
        return true;
      });
    }
    text = ExpandTemplate(text, [&](WCHAR c, CWideString& v) {
      if (c != u'R') return WorldValue(c, true, v);
      v = body;
      return true;
    });
    Post(WithDate(subject, ReportDate()), text);
  }
  // Income lines are cleared whether or not the report was posted, so they never carry over to the
  // next update.
  table.ClearIncomeLines();
}

ZRESULT CBossAi::SaveState(CInoSection* worldSection) {
  if (worldSection == nullptr || worldSection->GetStore() == nullptr) return kBossFail;
  CInoFile& store = *worldSection->GetStore();
  CInoSection* s = store.FindSection("boss_ai");
  // Finds the store's boss_ai section or adds one in the world section's document, then clears it
  // so that no stale job keys remain.
  if (s == nullptr) s = store.GetSection(store.AddSection(worldSection->GetDocumentIndex(), "boss_ai", CInoFile::kSectionRoom));
  if (s == nullptr || s->Clear() != 1) return kBossFail;
  s->SetInt("job_count", static_cast<int>(m_Jobs.size()));
  s->SetUInt("last_economy_report_day", m_nLastReportDay);
  for (size_t i = 0; i < m_Jobs.size(); ++i) {
    s->SetUInt(Key("%d_job_id", static_cast<int>(i) + 1).c_str(), m_Jobs[i].id);
    s->SetUInt(Key("%d_job_time", static_cast<int>(i) + 1).c_str(), m_Jobs[i].time);
  }
  return 0;
}

ZRESULT CBossAi::LoadState(CInoSection* worldSection) {
  if (worldSection == nullptr || worldSection->GetStore() == nullptr) return kBossFail;
  CInoSection* s = worldSection->GetStore()->FindSection("boss_ai");
  // Jobs are cleared even when no section exists, so a game without boss state starts with none.
  m_Jobs.clear();
  if (s == nullptr) return 0;
  m_nLastReportDay = s->GetUInt("last_economy_report_day", m_nLastReportDay);
  const int count = s->GetStoredCount("job_count");
  for (int i = 1; i <= count; ++i)
    m_Jobs.push_back(Job{s->GetUInt(Key("%d_job_id", i).c_str(), 0), s->GetUInt(Key("%d_job_time", i).c_str(), 0)});
  return 0;
}
