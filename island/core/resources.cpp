#include "island/core/resources.h"

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/gfx/text_draw.h"
#include "framework/core/registry_key.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/core/test_hooks.h"
#include "framework/core/typed_values.h"
#include "island/core/counts.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/registry.h"

namespace {

// A report's amount as a size, cut to what one report may pay (a damaged
// or hostile report cannot wrap the counters).
int AbsValue(const CInoSection* s, const std::string& key) {
  const int64_t v = s->GetInt(key.c_str(), 0);
  return static_cast<int>(std::min<int64_t>(v < 0 ? -v : v, CResourceTable::kMaxReportAmount));
}

// The credited ids are saved 64 to a key: "credited_reports" (the oldest,
// all an island that lists no more than 64 reads), then
// "credited_reports_2", "_3", ...; beside each, under the same name and
// "_files", the file each was read from, in the same order ("-" when not
// known). An island that knows no such key finds its ids there as ever.
constexpr char kCreditedKey[] = "credited_reports";
constexpr size_t kIdsPerKey = 64;
constexpr char kUnknownFile[] = "-";

std::string CreditedKey(size_t chunk) {
  return chunk == 0 ? std::string(kCreditedKey) : std::string(kCreditedKey) + "_" + std::to_string(chunk + 1);
}

std::string CreditedFilesKey(size_t chunk) { return CreditedKey(chunk) + "_files"; }

// The words of a saved value, no more than `most`.
std::vector<std::string> SavedWords(const char* text, size_t most) {
  std::vector<std::string> words;
  std::istringstream in(text != nullptr ? text : "");
  for (std::string word; words.size() < most && in >> word;) words.push_back(std::move(word));
  return words;
}

// A file's tag: its device and inode, which name it while it is there.
std::string FileTag(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// A file's version: its tag and its modification time (a file written
// since is another).
std::string FileVersion(const struct stat& st) {
  return FileTag(st) + ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// The tag of the file at `path` ("" when nothing is there).
std::string FileTagAt(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? FileTag(st) : "";
}

// A report section of a file read: its index and its identity.
struct ReadReport {
  int section;
  std::string id;
  bool said;  // known by what it says (IdentifyReports)
};

// A report file read for crediting.
struct PendingReport {
  std::string file;
  bool named;       // the one the registry value names
  std::string tag;  // FileTag
  std::unique_ptr<CInoFile> report;
  std::vector<ReadReport> reports;  // its report sections ("ZephPlugInInfo"), in order
  std::vector<size_t> waiting;      // those left for a later import (indexes into `reports`)
};

// The waiting report files of one import: those read, and the tags of those
// that stay unread (they may hold reports credited before).
struct WaitingFiles {
  std::vector<PendingReport> read;
  std::vector<std::string> unread;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// FNV-1a, 64 bits, as 16 hexadecimal digits: the same text gives the same
// digits in every build.
std::string HashDigits(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// Whether a report id is of the form the mini-games write: letters, digits
// and '-', no more than 64 of them (one of those goes into a saved list
// of ids whole, and reads back as it was).
bool UsableReportId(const char* id) {
  const size_t length = std::strlen(id);
  if (length == 0 || length > 64) return false;
  return std::all_of(id, id + length, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

// The identity of each report of a file, in order. A report carries its
// id (report_id); one longer than a usable id or with other characters is
// known by its hash ("h<digits>"); one without (a writer that gives none)
// by what it says, how many alike come before it in the file, and the
// file's version (`version`, FileVersion): "x<digits>-<n>". Read again
// unchanged, a file gives the same identities, so a file that cannot be
// deleted never pays a report twice; the same words in another file, or
// in a file written since, are another report, and paid. Such an identity
// is listed only while its file stays (ClearReports).
std::vector<ReadReport> IdentifyReports(const CInoFile& file, const std::string& version) {
  std::vector<ReadReport> out;
  std::unordered_map<std::string, int> alike;
  for (int i = 0; i < file.GetSectionCount(); ++i) {
    const CInoSection* s = file.GetSection(i);
    if (s == nullptr || std::strcmp(s->GetName(), "ZephPlugInInfo") != 0) continue;
    const char* id = s->FindValue("report_id");
    if (id != nullptr && *id != 0) {
      out.push_back({i, UsableReportId(id) ? std::string(id) : "h" + HashDigits(id), false});
      continue;
    }
    std::string says = version + "\n";
    uint32_t at = 0;
    const char *key = nullptr, *value = nullptr;
    while (s->NextRecord(&at, &key, &value)) {
      says += key;
      says += '\n';
      says += value;
      says += '\n';
    }
    const std::string digits = HashDigits(says);
    out.push_back({i, "x" + digits + "-" + std::to_string(alike[digits]++), true});
  }
  return out;
}

// The report files the island leaves as they are and has told the player
// of: one it cannot clear after crediting (its folder refuses the island's
// writes), one it can neither read nor move aside, and one it may not read
// (its owner or mode). Each is told once,
// also across starts: those told are kept in the registry value
// kLeftReportsValue, each by what it is left as and the file's identity
// (device, inode and modification time: a file written since is another).
class CLeftReports {
 public:
  enum Kind : char { kNotCleared = 'c', kUnread = 'u' };

  explicit CLeftReports(CRegistryKey& key) : m_key(key) {
    CWideString value;
    m_key.GetString(value, CResourceTable::kLeftReportsValue, nullptr);
    std::istringstream in(value.ToUtf8());
    for (std::string entry; m_told.size() < kMost && in >> entry;) m_told.push_back(entry);
  }

  // How `file` is known as left in that way; "" when nothing is there.
  static std::string Entry(const std::string& file, Kind kind) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) return "";
    return std::string(1, kind) + ":" + FileVersion(st);
  }
  bool Told(const std::string& entry) const { return std::find(m_told.begin(), m_told.end(), entry) != m_told.end(); }
  // The file is left at this import (told now, or before).
  void Note(const std::string& entry) {
    if (!entry.empty() && std::find(m_now.begin(), m_now.end(), entry) == m_now.end()) m_now.push_back(entry);
  }
  // Keeps the files noted at this import; with `everyFileSeen` false (an
  // import that ended before it looked at every file) those told before as
  // well. A file told and gone is forgotten.
  void Keep(bool everyFileSeen) {
    std::vector<std::string> keep;
    if (!everyFileSeen)
      for (const std::string& entry : m_told)
        if (std::find(m_now.begin(), m_now.end(), entry) == m_now.end()) keep.push_back(entry);
    keep.insert(keep.end(), m_now.begin(), m_now.end());
    if (keep.size() > kMost) keep.erase(keep.begin(), keep.end() - kMost);
    if (keep == m_told) return;
    std::string value;
    for (const std::string& entry : keep) value += (value.empty() ? "" : " ") + entry;
    if (value.empty()) {
      if (m_key.GetHandle() != nullptr) m_key.GetHandle()->DeleteValue(CResourceTable::kLeftReportsValue);
    } else {
      m_key.SetString(CResourceTable::kLeftReportsValue, CWideString::FromUtf8(value).c_str());
    }
    m_told = std::move(keep);
  }

 private:
  static constexpr size_t kMost = 256;
  CRegistryKey& m_key;
  std::vector<std::string> m_told, m_now;
};

// Tells the player, once, that a report file whose earnings were credited
// stays: its folder refuses the island's writes.
void TellNotCleared(const std::string& file, int why, CLeftReports& left) {
  const std::string entry = CLeftReports::Entry(file, CLeftReports::kNotCleared);
  if (entry.empty()) return;
  const bool told = left.Told(entry);
  left.Note(entry);
  if (told) return;
  std::fprintf(stderr, "zephyrholms: the earnings report %s cannot be deleted (%s); it is left as it is\n",
               file.c_str(), std::strerror(why));
  plat::PostNotice("The island's earnings report\n" + NameInItsFolder(file) +
                   "\ncannot be deleted: the folder\ncannot be written. Its earnings\nare paid once; it is left as it is.");
}

// Whether anything is at the path (a link that leads nowhere too).
bool SomethingAt(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Loads a report file into `report` (LoadFileAsItStands's result: a file
// that changed while it was read is read at a later import), and gives the
// version (FileVersion) of the file read and its tag.
int LoadReportFile(const std::string& file, CInoFile& report, std::string& version, std::string& tag) {
  report.SetScramble(1);
  struct stat seen;
  const int loaded = LoadFileAsItStands(report, file, seen);
  if (loaded < 0) return loaded;
  version = FileVersion(seen);
  tag = FileTag(seen);
  return loaded;
}

// Whether a report file that did not load stays unread where it is. One
// that does not load and never will (damaged, empty, too large, not a
// file, one that cannot be opened) is kept aside and the player told, as
// any file of the program's own (when it cannot be moved, only the first
// time: `left`), and then stays only when it could not be moved; one that
// may load later (WhyUnread, as a mini-game's append decides it) stays
// for a later import, as it is, and one the island may not read (its
// owner or mode) is said once too: it is paid once the mode is put right.
bool StaysUnread(const std::string& file, int loaded, CLeftReports& left) {
  if (loaded == -3) return false;  // gone meanwhile: nothing waits there
  const Unread why = WhyUnread(file, loaded);
  if (why == Unread::kNotNow) return true;
  const std::string entry = CLeftReports::Entry(file, CLeftReports::kUnread);
  if (why == Unread::kShutOut) {
    if (!left.Told(entry)) {
      std::fprintf(stderr, "zephyrholms: the earnings report %s may not be read (its owner or mode); left as it is\n",
                   file.c_str());
      plat::PostNotice("The island's earnings report\n" + NameInItsFolder(file) + " " +
                       SayMayNotRead(file, "It is paid once it can be read.", "."));
    }
    left.Note(entry);
    return true;
  }
  const bool stays = !KeepAsideAndTell(file, "island's earnings report", HowItFailed(loaded), !left.Told(entry),
                                       NameInItsFolder(file)) &&
                     SomethingAt(file);
  if (stays) left.Note(entry);
  return stays;
}

// Reads the report the value names and every other one waiting in the home
// (one a lost value left in a mini-game's folder, one a writer kept apart;
// WaitingPlugInReports). One of another version is deleted unread (the
// named one only once the value is gone). One that does not load stays
// unread or is kept aside (StaysUnread). What writers killed while saving
// a report left beside these files goes.
WaitingFiles LoadWaitingReports(const CWideString& named, const std::function<bool()>& deleteValue,
                                CLeftReports& left) {
  WaitingFiles out;
  const std::vector<CWideString> waiting = WaitingPlugInReports(named);
  std::vector<std::string> folders;
  for (const CWideString& path : waiting) {
    const std::string folder = FolderOf(path.ToUtf8());
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const std::string& folder : folders) RemoveStaleReportTemps(folder);
  for (const CWideString& path : waiting) {
    const std::string file = path.ToUtf8();
    auto report = std::make_unique<CInoFile>();
    std::string version, tag;
    const int loaded = LoadReportFile(file, *report, version, tag);
    if (loaded < 0) {
      const std::string unread = StaysUnread(file, loaded, left) ? FileTagAt(file) : "";
      if (!unread.empty()) out.unread.push_back(unread);
      continue;
    }
    const bool isNamed = path == named;
    const CInoSection* main = report->FindSection("main");
    const char* format = main ? main->FindValue("Version") : nullptr;
    if (format == nullptr || std::strcmp(format, "1.0") != 0) {
      if (!isNamed || deleteValue()) plat::DeleteFile(file);
      continue;
    }
    std::vector<ReadReport> reports = IdentifyReports(*report, version);
    out.read.push_back({file, isNamed, tag, std::move(report), std::move(reports), {}});
  }
  return out;
}

// What this import credits (PlanReportCredits): the reports left for
// later are marked in their files, `listed` becomes the list of credited
// ids after the import, and the sections to credit now come back in file
// order.
std::vector<const CInoSection*> PlanCredit(WaitingFiles& files, std::vector<ZReportIn>& listed) {
  std::vector<std::pair<PendingReport*, size_t>> at;  // each report read: its file and its index there
  std::vector<ZReportIn> read;
  for (PendingReport& p : files.read)
    for (size_t r = 0; r < p.reports.size(); ++r) {
      at.emplace_back(&p, r);
      read.push_back({p.reports[r].id, p.tag});
    }
  ZCreditPlan plan = PlanReportCredits(listed, read, files.unread, CResourceTable::kMaxCreditedReports,
                                       CResourceTable::kMaxListedReports);
  std::vector<const CInoSection*> now;
  for (size_t i : plan.now) now.push_back(at[i].first->report->GetSection(at[i].first->reports[at[i].second].section));
  for (size_t i : plan.waiting) at[i].first->waiting.push_back(at[i].second);
  listed = std::move(plan.credited);
  return now;
}

// Writes a report file again with only its reports left for later (and
// every section that is not a report), each carrying its identity (one
// known by what it says keeps it when those alike before it are gone).
// Whether it was saved.
bool KeepOnlyWaiting(const PendingReport& p) {
  CInoFile rest;
  rest.SetScramble(1);
  const int document = rest.NewDocument(1);
  std::vector<bool> waits(p.reports.size(), false);
  for (size_t r : p.waiting) waits[r] = true;
  size_t next = 0;  // the next of p.reports
  for (int i = 0; i < p.report->GetSectionCount(); ++i) {
    const CInoSection* s = p.report->GetSection(i);
    if (s == nullptr) continue;
    const ReadReport* report = nullptr;
    if (next < p.reports.size() && p.reports[next].section == i) {
      if (!waits[next]) {
        ++next;
        continue;
      }
      report = &p.reports[next++];
    }
    CInoSection* copy = rest.GetSection(rest.AddSectionCopy(document, s, s->GetName(), 0));
    if (copy == nullptr) return false;
    const char* id = s->FindValue("report_id");
    if (report != nullptr && (id == nullptr || report->id != id)) {
      copy->DeleteKey("report_id");
      if (copy->SetValue("report_id", report->id.c_str()) != 1) return false;
    }
  }
  return rest.SaveDocument(document, CWideString::FromUtf8(p.file).c_str()) == 1;
}

// What was credited must never be credited again: the files read go first,
// whatever becomes of the value (their ids stay listed: PlanReportCredits);
// a file with reports left for later keeps only those. One whose folder
// refuses the island's writes stays as it is, its reports listed, and the
// player is told once (`left`, which keeps what it was told of, and with
// `everyFileSeen` false what it was told of before as well). The
// identities of reports known by what they say in the files cleared are
// added to `forget`: they name nothing any more, and the same words in a
// file written later are a report of its own. Whether every file read and
// the value (when the file it names was read) went.
bool ClearReports(const std::vector<PendingReport>& files, CLeftReports& left, bool everyFileSeen,
                  const std::function<bool()>& deleteValue, std::unordered_set<std::string>& forget) {
  bool gone = true, namedDone = false;
  for (const PendingReport& p : files) {
    bool cleared = true;
    if (p.waiting.empty()) {
      cleared = plat::DeleteFile(p.file);
      namedDone = namedDone || p.named;
    } else if (p.waiting.size() < p.reports.size()) {
      cleared = KeepOnlyWaiting(p);
    }
    gone = gone && cleared;
    if (!cleared && !plat::MayWriteIn(FolderOf(p.file))) TellNotCleared(p.file, errno, left);
    for (const ReadReport& r : p.reports)
      if (cleared && r.said) forget.insert(r.id);
  }
  left.Keep(everyFileSeen);
  if (namedDone) gone = deleteValue() && gone;
  return gone;
}
}  // namespace

// --- CResource ----------------------------------------------------------------------

uint32_t CResource::Spend(uint32_t n) {
  total_spending = AddSaturated(total_spending, n);
  spending = AddSaturated(spending, n);
  if (count < n) {
    uint32_t shortfall = n - count;
    count = 0;
    return shortfall;
  }
  count -= n;
  return 0;
}

void CResource::Add(uint32_t n) {
  count = n > UINT32_MAX - count ? UINT32_MAX : count + n;
  total_income = AddSaturated(total_income, n);
  income = AddSaturated(income, n);
}

int CResource::RollPeriod() {
  last_income = static_cast<uint32_t>(income);
  last_spending = static_cast<uint32_t>(spending);
  income = spending = 0;
  return static_cast<int>(last_income);
}

CWideString CResource::FormatCount(uint32_t n) {
  std::string text;
  if (n >= 1000000)
    text = std::to_string(n / 1000000) + "M";
  else if (n >= 10000)
    text = std::to_string(n / 1000) + "K";
  else
    text = std::to_string(n);
  return CWideString::FromUtf8(text);
}

ZRESULT CResource::LoadImages() {
  CResPack* pack = g_ResPackList.FindPack(sprite);
  if (pack == nullptr) return ZE_FAIL;
  ZRESULT r = image.LoadFromPack(pack, sprite);
  if (r == 0 && sprite_a != 0) r = alpha.LoadFromPack(pack, sprite_a);
  return r;
}

ZRESULT CResource::DrawCounter(plat::Surface& target, int x, int y, const CBitmapFont* font) {
  const int ix = x + layout.icon.left, iy = y + layout.icon.top;
  const plat::Rect* from = has_source ? &source : nullptr;
  if (const CImageSurface* mask = alpha.GetFrameSurface(-1))
    image.DrawAlpha(target, -1, ix, iy, from, *mask, from);
  else if (image.GetFrameCount() > 0)
    image.Draw(target, -1, ix, iy, from, plat::kBlitKeySrc);
  const CWideString& text = UpdateCountText();
  const int tx = x + layout.text.left, ty = y + layout.text.top;
  if (font != nullptr) return DrawBitmapText(target, tx, ty, text.c_str(), font) == Z_OK ? 0 : ZE_FAIL;
  DrawDefaultText(target, tx, ty, text.c_str(), ZRGB(255, 255, 255));
  return 0;
}

// --- CResourceTable -------------------------------------------------------------------

CResourceTable::~CResourceTable() {
  DeleteAndRemoveAll(m_Resources);
  DeleteAndRemoveAll(m_Lines);
}

ZRESULT CResourceTable::LoadDefinitions(CInoSection* section, const CInoFile* store) {
  if (section == nullptr) return ZE_FAIL;
  m_pDefinitions = section;
  const CInoFile& from = store ? *store : AddonStore();
  int n = section->GetStoredCount("count");
  for (int i = 1; i <= n; ++i) {
    const char* name = section->FindValue(std::to_string(i).c_str());
    if (CInoSection* def = name ? from.FindSection(name) : nullptr) AddDefinition(def);
  }
  return 0;
}

ZRESULT CResourceTable::AddDefinition(CInoSection* s) {
  if (s == nullptr) return ZE_FAIL;
  auto* r = new CResource;
  r->section = s;
  r->ID = s->GetUInt("ID", 0);
  r->count = s->GetUInt("count", 0);
  if (const char* name = s->FindValue("name")) {
    std::strncpy(r->name, name, CResource::kMaxName);  // longer names are cut
    r->name[CResource::kMaxName] = 0;
  }
  if (!s->GetString("title", r->title)) r->title = CWideString::FromUtf8(r->name);
  r->sprite = s->GetUInt("sprite", 0);
  r->sprite_a = s->GetUInt("sprite_a", 0);
  r->LoadImages();  // a good without its icon still counts
  r->menu_btn = s->GetUInt("menu_btn", 0);
  r->menu_btn_pr = s->GetUInt("menu_btn_pr", 0);
  r->menu_btn_dis = s->GetUInt("menu_btn_dis", 0);
  r->build_wnd = s->GetUInt("build_wnd", 0);
  r->earn_wnd_head = s->GetUInt("earn_wnd_head", 0);
  r->res_exch_wnd = s->GetUInt("res_exch_wnd", 0);
  r->res_exch_wnd_stock = s->GetUInt("res_exch_wnd_stock", 0);
  r->exch_price = s->GetDouble("exch_price", 1.0);
  r->destroy_return_rate = s->GetDouble("destroy_return_rate", 0.0);
  if (s->GetBool("can_earn_res", false))
    r->flags |= kResCanEarn;
  else
    s->GetString("res_earn_msg", r->res_earn_msg);
  if (s->GetBool("can_exch_buy", false)) r->flags |= kResCanBuy;
  if (s->GetBool("can_exch_sell", false)) r->flags |= kResCanSell;
  s->GetFourInts("res_exch_income_rand", r->res_exch_income_rand);
  m_Resources.Add(r);
  return 0;
}

CResource* CResourceTable::FindByName(const char* name, uint32_t* id) const {
  if (name == nullptr) return nullptr;
  for (CResource* r : m_Resources)
    if (std::strcmp(r->name, name) == 0) {
      if (id) *id = r->ID;
      return r;
    }
  return nullptr;
}

int CResourceTable::Remove(CResource* r) {
  const int at = r ? m_Resources.Find(r) : -1;
  if (at < 0) return 0;
  m_Resources.RemoveAt(at);
  delete r;
  return 1;
}

int CResourceTable::RemoveByName(const char* name) { return Remove(FindByName(name)); }
int CResourceTable::RemoveById(uint32_t id) { return Remove(FindById(id)); }

void CResourceTable::DrawCounters(plat::Surface& target, int x, int y, const CBitmapFont* font) {
  for (CResource* r : m_Resources) r->DrawCounter(target, x, y, font);
}

CResource* CResourceTable::HitTest(int x, int y) const {
  for (CResource* r : m_Resources) {
    const plat::Rect& p = r->layout.press;
    if (x >= p.left && x <= p.right && y >= p.top && y <= p.bottom) return r;
  }
  return nullptr;
}

int CResourceTable::SetLayout(const ZCounterLayout* entries, int count) {
  for (int i = 0; entries != nullptr && i < count && i < m_Resources.GetSize(); ++i) m_Resources[i]->layout = entries[i];
  return 1;
}

CResource* CResourceTable::FindById(uint32_t id) const {
  for (CResource* r : m_Resources)
    if (r->ID == id) return r;
  return nullptr;
}

ZRESULT CResourceTable::Save(CInoSection* section) const {
  if (section == nullptr) return ZE_FAIL;
  int n = 0;
  for (const CResource* r : m_Resources) {
    const int values[8] = {static_cast<int>(r->ID), static_cast<int>(r->count), r->exchange_stock, r->total_income,
                           r->total_spending, r->income, r->spending, 0};
    section->SetEightInts(NumberedKey("%d_res", ++n).c_str(), values);
  }
  section->SetInt("res_count", n);
  section->SetUInt("days_in_game", m_nDaysInGame);
  size_t chunk = 0;
  for (; chunk * kIdsPerKey < m_credited.size(); ++chunk) {
    std::string ids, files;
    const size_t end = std::min(m_credited.size(), (chunk + 1) * kIdsPerKey);
    for (size_t i = chunk * kIdsPerKey; i < end; ++i) {
      const char* space = i == chunk * kIdsPerKey ? "" : " ";
      ids += space + m_credited[i].id;
      files += space + (m_credited[i].file.empty() ? kUnknownFile : m_credited[i].file);
    }
    const std::string idsKey = CreditedKey(chunk), filesKey = CreditedFilesKey(chunk);
    section->DeleteKey(idsKey.c_str());
    section->SetValue(idsKey.c_str(), ids.c_str());
    section->DeleteKey(filesKey.c_str());
    section->SetValue(filesKey.c_str(), files.c_str());
  }
  // Nothing of a longer list saved there before stays.
  for (;; ++chunk) {
    const bool ids = section->DeleteKey(CreditedKey(chunk).c_str()) == 1;
    if (section->DeleteKey(CreditedFilesKey(chunk).c_str()) != 1 && !ids) break;
  }
  return 0;
}

ZRESULT CResourceTable::Load(CInoSection* section) {
  if (section == nullptr) return ZE_FAIL;
  int n = section->GetStoredCount("res_count");
  m_nDaysInGame = section->GetUInt("days_in_game", 0);
  m_nPreviousDay = m_nDaysInGame;
  for (int i = 1; i <= n; ++i) {
    int v[8];
    if (!section->GetEightInts(NumberedKey("%d_res", i).c_str(), v)) continue;
    CResource* r = FindById(static_cast<uint32_t>(v[0]));
    if (r == nullptr) continue;
    if (v[1] < 0) {
      std::fprintf(stderr, "zephyrholms: the saved stock of %s is negative (%d); it loads as 0\n", r->name, v[1]);
      v[1] = 0;
    }
    r->count = static_cast<uint32_t>(v[1]);
    r->exchange_stock = v[2];
    r->total_income = v[3];
    r->total_spending = v[4];
    r->income = v[5];
    r->spending = v[6];
    r->last_income = static_cast<uint32_t>(v[5]);
    r->last_spending = static_cast<uint32_t>(v[6]);
  }
  m_credited.clear();
  for (size_t chunk = 0; m_credited.size() < kMaxListedReports; ++chunk) {
    const char* credited = section->FindValue(CreditedKey(chunk).c_str());
    if (credited == nullptr) break;
    const std::vector<std::string> ids = SavedWords(credited, kMaxListedReports - m_credited.size());
    // The files beside them, when there are as many (a save of an island
    // that knew no files, or an edited one, gives none).
    std::vector<std::string> files = SavedWords(section->FindValue(CreditedFilesKey(chunk).c_str()), ids.size() + 1);
    if (files.size() != ids.size()) files.assign(ids.size(), kUnknownFile);
    for (size_t i = 0; i < ids.size(); ++i) m_credited.push_back({ids[i], files[i] == kUnknownFile ? "" : files[i]});
  }
  return 0;
}

void CResourceTable::DailyRollover() {
  uint32_t day = g_GameClock.GetDaysSinceStart();
  if (day == m_nDaysInGame) return;
  m_nPreviousDay = m_nDaysInGame;
  m_nDaysInGame = day;
  for (CResource* r : m_Resources) r->RollPeriod();
}

void CResourceTable::ClearIncomeLines() { DeleteAndRemoveAll(m_Lines); }

void CResourceTable::CreditReport(const CInoSection* report) {
  const char* pluginText = report->FindValue("plugin_name");
  const CWideString plugin = CWideString::FromUtf8(pluginText ? pluginText : "");
  auto* header = new CIncomeLine{plugin, plugin, nullptr, 0, CIncomeLine::kHeader};
  m_Lines.Add(header);
  const int resources = report->GetStoredCount("res_count");
  for (int i = 1; i <= resources; ++i) {
    const char* name = report->FindValue(NumberedKey("%d_res_name", i).c_str());
    CResource* r = FindByName(name);
    if (r == nullptr) continue;
    const int amount = AbsValue(report, NumberedKey("%d_res_add", i));
    if (amount <= 0) continue;
    r->Add(static_cast<uint32_t>(amount));
    CIncomeLine* line = nullptr;
    for (CIncomeLine* l : m_Lines)
      if (l->resource == r && l->plugin == plugin) {
        line = l;
        break;
      }
    if (line)
      line->amount = AddSaturated(line->amount, static_cast<uint32_t>(amount));
    else
      m_Lines.Add(new CIncomeLine{CWideString::FromUtf8(name), plugin, r, amount, CIncomeLine::kResource});
  }
  const int bonuses = report->GetStoredCount("bonus_count");
  for (int i = 1; i <= bonuses; ++i) {
    const char* name = report->FindValue(NumberedKey("%d_bonus_name", i).c_str());
    if (name == nullptr) continue;
    int at = 0;
    while (at < m_Lines.GetSize() && !(m_Lines[at]->kind == CIncomeLine::kHeader && m_Lines[at]->plugin == plugin))
      ++at;
    m_Lines.InsertAt(at + 1 <= m_Lines.GetSize() ? at + 1 : m_Lines.GetSize(),
                     new CIncomeLine{CWideString::FromUtf8(name), plugin, nullptr,
                                     AbsValue(report, NumberedKey("%d_bonus_add", i)), CIncomeLine::kBonus});
  }
}

ZCreditPlan PlanReportCredits(const std::vector<ZReportIn>& listed, const std::vector<ZReportIn>& read,
                              const std::vector<std::string>& unread, size_t room, size_t most) {
  std::unordered_map<std::string, const std::string*> held;  // an id read: the file of the first report holding it
  for (const ZReportIn& r : read) held.emplace(r.id, &r.file);
  const std::unordered_set<std::string> notRead(unread.begin(), unread.end());
  // A listed id takes no room while a report read holds it (a report
  // credited and found again, as the program died before its file went,
  // or its file cannot be deleted, pays nothing), or while its file was
  // not read (it may still hold it, and is read again later).
  auto takesNoRoom = [&](const ZReportIn& e) { return held.count(e.id) != 0 || notRead.count(e.file) != 0; };
  ZCreditPlan plan;
  std::unordered_set<std::string> listedIds;
  size_t kept = 0;  // the ids listed that take no room
  for (const ZReportIn& e : listed) {
    // Any other goes: its file is gone or was read without it. Only one
    // whose file is not known stays while a file was not read.
    const bool stays = takesNoRoom(e);
    if ((!stays && (!e.file.empty() || unread.empty())) || !listedIds.insert(e.id).second) continue;
    const auto in = held.find(e.id);
    plan.credited.push_back({e.id, in != held.end() ? *in->second : e.file});
    if (stays) ++kept;
  }
  std::unordered_set<std::string> foundAgain;  // the files holding a listed id
  for (const ZReportIn& r : read)
    if (listedIds.count(r.id) != 0) foundAgain.insert(r.file);
  // Room for an id within `limit`: the oldest ids that take room make it,
  // so that a file that stays unread never stops crediting for good (none
  // goes when that makes no room). Whether there is room.
  size_t inFiles = kept;  // the ids listed that take no room, with those credited now
  auto makeRoom = [&](size_t limit) {
    const size_t cap = std::min(kept + room, limit);
    if (inFiles >= cap) return false;
    while (plan.credited.size() >= cap) {
      const auto gone = std::find_if(plan.credited.begin(), plan.credited.end(),
                                     [&](const ZReportIn& old) { return !takesNoRoom(old); });
      if (gone == plan.credited.end()) return false;
      listedIds.erase(gone->id);
      plan.credited.erase(gone);
    }
    return true;
  };
  // The reports of files not found again first.
  for (const bool again : {false, true}) {
    const size_t limit = again ? most - std::min(most, room) : most;
    bool full = false;
    for (size_t i = 0; i < read.size(); ++i) {
      const ZReportIn& r = read[i];
      if ((foundAgain.count(r.file) != 0) != again || listedIds.count(r.id) != 0) continue;
      full = full || !makeRoom(limit);
      (full ? plan.waiting : plan.now).push_back(i);
      if (full) continue;
      plan.credited.push_back(r);
      listedIds.insert(r.id);
      ++inFiles;
    }
  }
  std::sort(plan.now.begin(), plan.now.end());
  std::sort(plan.waiting.begin(), plan.waiting.end());
  return plan;
}

void CResourceTable::RemoveEmptyHeaders() {
  for (int i = m_Lines.GetSize() - 1; i >= 0; --i) {
    const bool last = i == m_Lines.GetSize() - 1;
    if (m_Lines[i]->kind == CIncomeLine::kHeader && (last || m_Lines[i + 1]->kind == CIncomeLine::kHeader)) {
      delete m_Lines[i];
      m_Lines.RemoveAt(i);
    }
  }
}

bool CResourceTable::PersistCredit() {
  // The credit reaches the disk before the reports go: a program killed
  // in between finds them again and their ids in the save.
  if (!m_bCreditUnsaved || !m_persist) return true;
  if (!m_persist()) return false;
  m_bCreditUnsaved = false;
  // Test builds: the program dies here, its credit saved and the reports
  // still there, as a kill or a power loss may leave them.
  if (TestHook("ZEPH_DIE_AFTER_CREDIT_SAVED")) ::raise(SIGKILL);
  return true;
}

ZRESULT CResourceTable::ImportPlugInEarnings() {
  // No mini-game appends while the report is read, credited and deleted.
  // The import runs on the window thread: a report locked longer than a
  // moment (an append takes milliseconds) is left for a later import
  // rather than holding the island's frames up.
  const CPlugInReportLock lock(kImportLockWaitMs);
  if (lock.Busy()) {
    std::fprintf(stderr, "zephyrholms: %s; its earnings are credited later\n", lock.Why().c_str());
    return ZE_FAIL;
  }
  // No lock can be made at all: the island credits anyway (the ids of the
  // reports credited keep one written back from being paid twice).
  if (!lock.Held()) std::fprintf(stderr, "zephyrholms: %s; crediting without the lock\n", lock.Why().c_str());
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString value;
  key.GetString(value, u"PlugInData", nullptr);
  // Another home's report is never credited here.
  const CWideString named = PlugInReportPath(value);
  auto deleteValue = [&key]() { return key.GetHandle() != nullptr && key.GetHandle()->DeleteValue(u"PlugInData"); };

  CLeftReports left(key);
  WaitingFiles files = LoadWaitingReports(named, deleteValue, left);
  const bool everyFileSeen = files.unread.empty();
  if (files.read.empty()) {
    left.Keep(everyFileSeen);
    return ZE_FAIL;
  }
  for (const CInoSection* report : PlanCredit(files, m_credited)) {
    CreditReport(report);
    m_bCreditUnsaved = true;
  }
  RemoveEmptyHeaders();
  if (!PersistCredit()) {  // the reports stay for a later start
    left.Keep(false);
    return ZE_FAIL;
  }
  std::unordered_set<std::string> forget;
  const bool gone = ClearReports(files.read, left, everyFileSeen, deleteValue, forget);
  m_credited.erase(std::remove_if(m_credited.begin(), m_credited.end(),
                                  [&forget](const ZReportIn& e) { return forget.count(e.id) != 0; }),
                   m_credited.end());
  return gone ? 0 : ZE_FAIL;
}
