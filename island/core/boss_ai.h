// CBossAi: the island's boss, who writes mail to the player. Every 61 world
// ticks it answers the messages of its outbox, runs the jobs its answers
// scheduled (opening the resource exchange or the shop), writes the daily
// economy report and the income report of the mini-games into the inbox,
// and ends the game when the gravity tower is complete.
//
// Texts come from the landscape store: "boss_ai" (answer sets), the answer
// sections, "economy_report" and "income_report". They are templates with
// '#'-placeholders (ExpandTemplate); an answer text that inserts a date is
// a format with one text argument, and goes through the checked formatter.
//
// The windows the jobs open belong to the window layer: it plugs them in
// through Hooks. Without hooks a job is dropped when it runs; a complete
// tower writes the island's snapshot and leaves the game-over command
// (4099) on the root window, unless a towerComplete hook takes its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/wide_string.h"
#include "island/core/behaviour.h"
#include "island/core/island_world.h"

class CMailbox;
class CMailMessage;
class CResource;
struct CIncomeLine;

enum : uint32_t { kBossJobExchange = 1, kBossJobShop = 2 };
// The window id of the windows the boss's jobs open.
constexpr int kBossJobWindowId = 57294;

// Expands '#'+letter placeholders: lookup(letter, out) gives the text of a
// listed letter (true) or drops it (false); a '#' that ends the text is kept.
CWideString ExpandTemplate(const CWideString& text, const std::function<bool(WCHAR, CWideString&)>& lookup);

class CBossAi : public CBehaviour, public CWorldAgent {
 public:
  struct Job {
    uint32_t id = 0;
    uint32_t time = 0;  // game seconds
  };
  struct Hooks {
    // The number of dialogs open: a due job waits while it is 1 or more.
    std::function<int()> openDialogs;
    // Opens the job's window (id kBossJobWindowId) on the game thread.
    std::function<void(uint32_t jobId)> runJob;
    // The tower is complete: the snapshot and the end of the game.
    std::function<void()> towerComplete;
  };

  // The boss section from the store (the landscape store when null).
  explicit CBossAi(CInoFile* store = nullptr);
  ~CBossAi() override = default;

  void SetMailboxes(CMailbox* inbox, CMailbox* outbox) {
    m_pInbox = inbox;
    m_pOutbox = outbox;
  }
  void SetHooks(Hooks hooks) { m_Hooks = std::move(hooks); }

  void Update() override;
  int HandleEvent(CGameMessage*) override { return 0; }
  void ForgetObject(const void*) override {}
  // The section "boss_ai" of the world section's store (made when absent,
  // cleared before writing): job_count, last_economy_report_day and the
  // jobs. 0xC8660001 without a section.
  ZRESULT SaveState(CInoSection* worldSection) override;
  ZRESULT LoadState(CInoSection* worldSection) override;

  // 1 when an answer was posted.
  int AnswerMessage(const CMailMessage& message);
  CWideString ExpandResourceLines(const CWideString& line);
  void PostEconomyReport();
  void PostIncomeReport();
  void ClearJobs() { m_Jobs.clear(); }

  const std::vector<Job>& GetJobs() const { return m_Jobs; }
  uint32_t m_nLastReportDay = 0;
  int m_ReplyDelay[2] = {3600, 36000};

 private:
  CWideString ReportDate() const;
  bool ResourceValue(const CResource* r, WCHAR letter, CWideString& out) const;
  bool WorldValue(WCHAR letter, bool percent, CWideString& out) const;
  void Post(const CWideString& subject, const CWideString& text);
  CInoSection* Find(const char* name) const;

  CInoFile* m_pStore;
  CInoSection* m_pSection = nullptr;
  CMailbox* m_pInbox = nullptr;
  CMailbox* m_pOutbox = nullptr;
  std::vector<Job> m_Jobs;
  Hooks m_Hooks;
};
