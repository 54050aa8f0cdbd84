// The island's goods: one CResource per good defined in the addon store's
// section "main_gameres" (count, then "1".."n" naming the goods' sections),
// with its stock, its income and spending totals and per game day, the
// boss's exchange stock and its rules; CResourceTable holds them with the
// income lines of the boss's income report, and credits what the
// mini-games earned (the scrambled report file named by the main key's
// `PlugInData`).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "framework/gfx/sprite.h"
#include "platform/kit/surface.h"
#include "platform/system/types.h"

class CInoSection;
class CInoFile;
class CBitmapFont;

// Where one good's counter sits: its icon, its count text and the area a
// tap on it takes (window pixels relative to the counters' position).
struct ZCounterLayout {
  plat::Rect icon, text, press;
};

enum : uint32_t { kResCanEarn = 1, kResCanBuy = 2, kResCanSell = 4 };

class CResource {
 public:
  static constexpr int kMaxName = 31;

  CResource() = default;
  virtual ~CResource() = default;

  // The shortfall: 0 when the stock covered n.
  uint32_t Spend(uint32_t n);
  void Add(uint32_t n);
  // The finished period's income.
  int RollPeriod();
  // The counter's text: "%lu", "%luK" from 10,000, "%luM" from 1,000,000.
  static CWideString FormatCount(uint32_t count);
  const CWideString& UpdateCountText() { return m_sCountText = FormatCount(count); }
  // The icon and its alpha image from the package that holds the icon's id
  // (0xC8660001 when none does).
  ZRESULT LoadImages();
  // The icon at (x, y) plus the icon rectangle's corner, the count text at
  // (x, y) plus the text rectangle's corner (the built-in font without one).
  ZRESULT DrawCounter(plat::Surface& target, int x, int y, const CBitmapFont* font);

  uint32_t ID = 0;
  char name[kMaxName + 1] = {};
  CWideString title;
  uint32_t count = 0;
  int total_income = 0, total_spending = 0;
  int income = 0, spending = 0;
  uint32_t last_income = 0, last_spending = 0;
  int repair_all_amount = 0;
  int exchange_stock = 0;
  uint32_t sprite = 0, sprite_a = 0;
  uint32_t menu_btn = 0, menu_btn_pr = 0, menu_btn_dis = 0;
  uint32_t build_wnd = 0, earn_wnd_head = 0, res_exch_wnd = 0, res_exch_wnd_stock = 0;
  double exch_price = 1.0;
  double destroy_return_rate = 0.0;
  CWideString res_earn_msg;
  uint32_t flags = 0;
  int res_exch_income_rand[4] = {0, 0, 0, 0};
  CInoSection* section = nullptr;
  CSprite image, alpha;
  ZCounterLayout layout;
  bool has_source = false;
  plat::Rect source;  // the part of the icon drawn, when has_source

 private:
  CWideString m_sCountText;
};

// One line of the income report: a plug-in's header (1), a resource it paid
// (2) or a bonus it gave (4).
struct CIncomeLine {
  enum : int { kHeader = 1, kResource = 2, kBonus = 4 };
  CWideString title;
  CWideString plugin;
  CResource* resource = nullptr;
  int amount = 0;
  int kind = 0;
};

// A report read, or listed as credited: its identity and the file it was
// read from (device and inode, as FileTag in resources.cpp gives them; ""
// when not known: a list saved by an older island).
struct ZReportIn {
  std::string id;
  std::string file;
  bool operator==(const ZReportIn& other) const { return id == other.id && file == other.file; }
};

// What one import of the mini-games' reports credits (PlanReportCredits).
struct ZCreditPlan {
  std::vector<size_t> now;          // the reports to credit now (indexes into the reports read)
  std::vector<size_t> waiting;      // those left in their files for a later import
  std::vector<ZReportIn> credited;  // the ids listed as credited afterwards, oldest first
};

// Which of the reports read to credit now. `listed`: the ids listed as
// credited (oldest first), each with the file it was last read from;
// `read`: the reports read, in file order, each with its file; `unread`:
// the waiting files that could not be read (empty when every one was).
// A report whose id is listed (or met earlier in `read`) was credited and
// is neither credited nor left waiting: it goes with its file, or stays
// listed while a file that cannot be cleared keeps it. A listed id stays
// listed, taking no room, while a report read holds it (it takes that
// report's file) or while its file is one not read (it may still hold
// it), however many they are: so a file read again at every import (one
// the island cannot delete) never keeps another report from being paid,
// and one not read at an import is not paid again at the next. Any other
// listed id is dropped: its file is gone, or was read without it; only
// one whose file is not known stays while a file was not read, until it
// makes room for a new one, oldest first. Beside the ids that take no
// room the list holds at most `room`. The whole list never holds more
// than `most`, and a file found again (one holding a listed id) gets no
// more than `most` less `room`: files found again never take the last
// room, and the others' reports go first. A report is credited only while
// its id can be listed (never by dropping an id that takes no room); from
// the first that cannot, it and every report after it (of files found
// again, or of the others) wait. `now` and `waiting` are in the order of
// `read`.
ZCreditPlan PlanReportCredits(const std::vector<ZReportIn>& listed, const std::vector<ZReportIn>& read,
                              const std::vector<std::string>& unread, size_t room, size_t most);

class CResourceTable {
 public:
  CResourceTable() = default;
  virtual ~CResourceTable();
  CResourceTable(const CResourceTable&) = delete;
  CResourceTable& operator=(const CResourceTable&) = delete;

  // The goods' sections are looked up in `store` (the addon store when null).
  ZRESULT LoadDefinitions(CInoSection* section, const CInoFile* store = nullptr);
  ZRESULT AddDefinition(CInoSection* section);
  CResource* FindByName(const char* name, uint32_t* id = nullptr) const;
  CResource* FindById(uint32_t id) const;
  // 1 when a good of that name (ID) was removed, else 0.
  int RemoveByName(const char* name);
  int RemoveById(uint32_t id);
  // The counters: every good's DrawCounter at (x, y); the first good whose
  // press rectangle holds the point (edges included); the layout of good i
  // from entry i, for i below both counts (1).
  void DrawCounters(plat::Surface& target, int x, int y, const CBitmapFont* font);
  CResource* HitTest(int x, int y) const;
  int SetLayout(const ZCounterLayout* entries, int count);
  int GetCount() const { return m_Resources.GetSize(); }
  CResource* GetAt(int i) const { return i >= 0 && i < m_Resources.GetSize() ? m_Resources[i] : nullptr; }

  ZRESULT Save(CInoSection* section) const;
  ZRESULT Load(CInoSection* section);
  void DailyRollover();
  uint32_t GetDaysInGame() const { return m_nDaysInGame; }

  const CPointerArray<CIncomeLine*>* GetIncomeLines() const { return m_Lines.GetSize() ? &m_Lines : nullptr; }
  void ClearIncomeLines();
  // Credits the mini-games' pending reports: the file the value PlugInData
  // names and every other report file waiting in the suite home
  // (WaitingPlugInReports: one a lost value left in a mini-game's folder,
  // one a writer kept apart), holding the report's lock (CPlugInReportLock;
  // one kept by another program past kImportLockWaitMs leaves the reports
  // for later; with no lock to be had at all it credits anyway and says so
  // on stderr). Each report is known by its identity (its report_id; one
  // without a usable id by what it says in the file it is in: the same
  // words in another file, or in this one written again, are another
  // report): one credited is listed (and saved with the table, with the
  // file it was read from) until the report files read no longer hold it
  // and its file is gone or was read, so a report is never credited twice,
  // also when the program dies between crediting and deleting it, or when
  // its file cannot be deleted at all and is read again at every import
  // (or is kept from being read at one). With a persist step set, the credit
  // is made durable (the island saved) before the files go; when that
  // fails they stay for a later start. One import credits no more reports
  // than kMaxCreditedReports; the rest stay in their files (rewritten with
  // only them) for the next import (PlanReportCredits). A report file that
  // does not load and never will (damaged, empty, too large, not a file,
  // one that cannot be opened) is kept aside and the player told
  // (KeepAsideAndTell); one that another program keeps from being opened,
  // or that finds no memory to load in, stays for a later import. A file
  // the island may not read (its owner or mode) stays as it is for an
  // import once it can be read, and a file left as it is because its
  // folder refuses the island's writes (one it cannot clear after
  // crediting, one it can neither read nor move aside) too; each is told
  // once: the files told are kept in the registry (the value
  // kLeftReportsValue). Temporary files that writers killed while saving
  // left beside the reports read go.
  ZRESULT ImportPlugInEarnings();
  static constexpr uint32_t kImportLockWaitMs = 200;
  // The credited ids listed beside those the report files hold: the most
  // one import credits, and the most kept whose file is not known.
  static constexpr size_t kMaxCreditedReports = 64;
  // The most ids ever listed (and saved with the island), however many
  // reports files the island cannot clear hold: a report file is outside
  // input, and the saved island stays small (about 200 KB at most).
  static constexpr size_t kMaxListedReports = 4096;
  // The registry value (of the island's main key) naming the report files
  // the player was told are left as they are.
  static constexpr char16_t kLeftReportsValue[] = u"PlugInDataLeft";
  // The step that writes the island with its credit to disk; true when it
  // is there. Unset: the report is deleted once credited.
  void SetPersist(std::function<bool()> persist) { m_persist = std::move(persist); }
  const std::vector<ZReportIn>& GetCreditedReports() const { return m_credited; }

  // The most one report may pay of one good: a bigger (or damaged) amount
  // is cut to it.
  static constexpr int kMaxReportAmount = 1000000;

 private:
  void CreditReport(const CInoSection* report);
  // A header line left without lines of its own goes.
  void RemoveEmptyHeaders();
  // The credit made durable (SetPersist) before the reports go: whether it
  // is, or there is nothing to make durable.
  bool PersistCredit();
  int Remove(CResource* r);

  CPointerArray<CResource*> m_Resources;
  CPointerArray<CIncomeLine*> m_Lines;
  CInoSection* m_pDefinitions = nullptr;
  uint32_t m_nDaysInGame = 0;
  uint32_t m_nPreviousDay = 0;
  std::function<bool()> m_persist;
  std::vector<ZReportIn> m_credited;  // reports credited, not yet seen gone
  bool m_bCreditUnsaved = false;      // a credit not yet made durable
};
