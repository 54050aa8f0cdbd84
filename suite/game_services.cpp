#include "suite/game_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "framework/core/home_places.h"
#include "framework/core/registry_key.h"
#include "framework/core/settings_file.h"
#include "framework/core/system_helpers.h"
#include "suite/service_keys.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/safe_save.h"
#include "platform/system/thread.h"

const WCHAR kIslandMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

std::atomic<int32_t> g_nScreenSaverMode{0};

namespace {

constexpr uint32_t kDefaultVolume = 50;

std::mutex g_folderMutex;
CWideString g_programFolder;

int32_t ReadVolume(const WCHAR* normal, const WCHAR* saver) {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  if (g_nScreenSaverMode != 0) {
    const uint32_t v = key.GetDWord(saver, REG_DWORD_NO_DEFAULT);
    if (v != REG_DWORD_NO_DEFAULT) return static_cast<int32_t>(v);
  }
  return static_cast<int32_t>(key.GetDWord(normal, kDefaultVolume));
}

void WriteVolume(const WCHAR* normal, const WCHAR* saver, int32_t volume) {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  key.SetDWord(g_nScreenSaverMode != 0 ? saver : normal, static_cast<uint32_t>(volume));
}

const char kHighScores[] = "high_scores";
const char kGameSave[] = "game_save";
const char kGameSaveKey[] = "param";

}  // namespace

const CWideString& GetProgramFolder() {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  return g_programFolder;
}

void SetProgramFolder(const CWideString& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_programFolder = folder;
}

int32_t ReadSoundVolume() { return ReadVolume(u"sound_vol", u"ss_sound_vol"); }
void WriteSoundVolume(int32_t volume) { WriteVolume(u"sound_vol", u"ss_sound_vol", volume); }
int32_t ReadMusicVolume() { return ReadVolume(u"music_vol", u"ss_music_vol"); }
void WriteMusicVolume(int32_t volume) { WriteVolume(u"music_vol", u"ss_music_vol", volume); }

// ------------------------------------------------------------------ high scores

void CHighScoreList::Insert(const CWideString& name, int32_t score) {
  if (score == 0) return;
  size_t at = 0;
  while (at < m_entries.size() && m_entries[at].score > score) ++at;
  if (at >= static_cast<size_t>(kMaxEntries)) return;
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{name, score});
  if (m_entries.size() > static_cast<size_t>(kMaxEntries)) m_entries.resize(kMaxEntries);
}

int CHighScoreList::Qualifies(int32_t score) const {
  if (score == 0) return 0;
  if (m_entries.size() < static_cast<size_t>(kMaxEntries)) return 1;
  for (const Entry& e : m_entries)
    if (e.score < score) return 1;
  return 0;
}

int CHighScoreList::GetEntry(int index, CWideString& name, int32_t& score) const {
  if (index < 0 || index >= GetCount()) return 0;
  name = m_entries[static_cast<size_t>(index)].name;
  score = m_entries[static_cast<size_t>(index)].score;
  return 1;
}

void CHighScoreList::Load(const CInoFile& store) {
  const CInoSection* section = store.FindSection(kHighScores);
  if (!section) return;
  Clear();
  int count = section->GetInt("count", 0);
  if (count > kMaxEntries) count = kMaxEntries;
  for (int n = count; n >= 1; --n) {
    CWideString name;
    if (!section->GetString((std::to_string(n) + "_name").c_str(), name)) continue;
    Insert(name, section->GetInt((std::to_string(n) + "_score").c_str(), 0));
  }
}

void CHighScoreList::Save(CInoFile& store) const {
  // Every one: a stale second section would otherwise come back as the list.
  store.DeleteSectionsNamed(kHighScores);
  CInoSection* section = store.GetSection(store.AddSection(0, kHighScores, CInoFile::kSectionRoom));
  if (!section) return;
  const int count = GetCount() < kMaxEntries ? GetCount() : kMaxEntries;
  section->SetInt("count", count);
  for (int i = 1; i <= count; ++i) {
    section->SetString((std::to_string(i) + "_name").c_str(), m_entries[static_cast<size_t>(i - 1)].name);
    section->SetInt((std::to_string(i) + "_score").c_str(), m_entries[static_cast<size_t>(i - 1)].score);
  }
}

// --------------------------------------------------------------- saved game

int HasGameSave(const CInoFile& store) {
  const CInoSection* section = store.FindSection(kGameSave);
  return section && section->FindValue(kGameSaveKey) ? 1 : 0;
}

int DeleteGameSave(CInoFile& store) {
  // Every one: a stale second section would otherwise come back as the save.
  store.DeleteSectionsNamed(kGameSave);
  return 1;
}

int ReadGameSave(const CInoFile& store, int (&values)[8]) {
  const CInoSection* section = store.FindSection(kGameSave);
  return section && section->GetEightInts(kGameSaveKey, values) ? 1 : 0;
}

int WriteGameSave(CInoFile& store, const int (&values)[8]) {
  DeleteGameSave(store);
  CInoSection* section = store.GetSection(store.AddSection(0, kGameSave, CInoFile::kSectionRoom));
  return section && section->SetEightInts(kGameSaveKey, values) == 1 ? 1 : 0;
}

// ---------------------------------------------------------- writing now

namespace {
std::atomic<bool (*)()> g_settingsWriter{nullptr};
}  // namespace

void SetSettingsWriter(bool (*writer)()) { g_settingsWriter = writer; }

bool WriteSettingsNow() {
  bool (*writer)() = g_settingsWriter;
  return writer != nullptr && writer();
}

// ---------------------------------------------------------- earnings report

namespace {

// Tries `acquire` until no other holder has the lock or `deadline` passed
// (at least once). The real clock: a scripted run's virtual clock stands
// still while its window thread waits here.
template <class Acquire>
plat::SingleInstanceLock::Result AcquireBefore(std::chrono::steady_clock::time_point deadline, Acquire acquire) {
  for (;;) {
    const plat::SingleInstanceLock::Result result = acquire();
    if (result != plat::SingleInstanceLock::Result::kHeldElsewhere || std::chrono::steady_clock::now() >= deadline)
      return result;
    plat::Sleep(2);
  }
}

}  // namespace

CPlugInReportLock::CPlugInReportLock(uint32_t waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  const std::string file = HomePlaces().LockFile("PlugInData");
  m_result = AcquireBefore(deadline, [this, &file] { return m_lock.AcquireFile(file); });
}

bool CPlugInReportLock::Held() const { return m_result == Result::kAcquired; }

bool CPlugInReportLock::Busy() const { return m_result == Result::kHeldElsewhere; }

std::string CPlugInReportLock::Why() const {
  if (Held()) return "";
  if (Busy()) return "another program keeps the earnings report locked";
  return "no lock for the earnings report (" + m_lock.error() + ")";
}

CWideString PlugInReportPath(const CWideString& registered) {
  return CWideString::FromUtf8(HomePlaces().SamePlace(registered.ToUtf8()));
}

namespace {

const char* const kReportFile = HomePlaces::kReportFile;
const char* const kApartPrefix = HomePlaces::kApartPrefix;
const char* const kApartSuffix = HomePlaces::kApartSuffix;

// A new report's identity: the island credits a report once, also when it
// dies between crediting it and deleting the file. Letters, digits and '-'.
std::string NewReportId() {
  ZGuid guid;
  CreateTimeGuid(&guid);
  std::string id;
  for (char c : FormatGuid(guid).ToUtf8())
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') id += c;
  return id + "-" + std::to_string(static_cast<long>(::getpid()));
}

// A new report document in `report`: the section "main" with "Version" =
// "1.0". Its index, or -1.
int StartReport(CInoFile& report) {
  const int document = report.NewDocument(1);
  CInoSection* main = report.GetSection(report.AddSection(document, "main", CInoFile::kSectionRoom));
  return main != nullptr && main->SetValue("Version", "1.0") == 1 ? document : -1;
}

// Adds one report, identified by `id`, to the document.
ZRESULT AddReport(CInoFile& report, int document, const std::string& id, const char* pluginName,
                  const char* resource, int32_t amount) {
  CInoSection* info = report.GetSection(report.AddSection(document, "ZephPlugInInfo", CInoFile::kSectionRoom));
  if (!info) return ZE_FAIL;
  info->SetValue("report_id", id.c_str());
  info->SetValue("plugin_name", pluginName);
  info->SetInt("res_count", 1);
  info->SetValue("1_res_name", resource);
  info->SetInt("1_res_add", amount);
  return 0;
}

// The shared report an append goes into (FindPlugInReport).
struct ZSharedReport {
  CWideString path;        // the report read; empty: none loads, a new one is the game's own
  int document = -1;       // its copy in the caller's store
  bool namedLeft = false;  // the one the value names stays as it is, for the island, and named
  bool ownLeft = false;    // the game's own is there and may load later: it stays as it is
  std::string why;         // why it failed
};

// The shared report an append goes into, copied into `report`: the file
// the value names, else the one in the program folder (`own`); a value
// lost or reset (a registry started afresh) leaves earnings waiting there,
// which are appended to, never written over. `path` stays empty when
// neither loads. A named one that is there in a folder this game may not
// write (read-only: it could not be written back), or that may load later
// (another program keeps it from being opened, no memory, it changed while
// it was read, the game may not read it: MayLoadLater), is left as it is
// for the island, which
// collects it, and `namedLeft` is set: the game's own report takes the
// earning. The game's own one that may load later is left as it is too
// (`ownLeft`): the earning goes elsewhere. A candidate that does not load
// and never will may still hold earnings: it is kept aside, never written
// over (nothing is moved when it is not there); ZE_FAIL, and `why`, when
// that cannot be done or the copy fails.
ZRESULT FindPlugInReport(const CWideString& named, const CWideString& own, CInoFile& report, ZSharedReport& found) {
  for (const CWideString& candidate : {named, own}) {
    if (candidate.IsEmpty()) continue;
    const bool isOwn = candidate == own;
    struct stat st;
    const std::string file = candidate.ToUtf8();
    if (!isOwn && ::lstat(file.c_str(), &st) == 0 && !plat::MayWriteIn(plat::FolderOfPath(file))) {
      found.namedLeft = true;
      continue;
    }
    CInoFile loaded;
    loaded.SetScramble(1);
    const int result = LoadFileAsItStands(loaded, file, st);
    if (result >= 0) {
      found.document = report.CopyFrom(loaded);
      if (found.document < 0) {
        found.why = "the earnings report " + file + " cannot be copied (no memory)";
        return ZE_FAIL;
      }
      found.path = candidate;
      return 0;
    }
    if (MayLoadLater(file, result)) {
      // The game's own is the last to try.
      if (isOwn) {
        found.ownLeft = true;
        return 0;
      }
      std::fprintf(stderr, "earnings report %s cannot be read now; left as it is for the island\n", file.c_str());
      found.namedLeft = true;
      continue;
    }
    std::string error;
    const std::string aside = KeepFileAside(file, error);
    if (!error.empty()) {
      found.why = "the earnings report does not load and " + error;
      return ZE_FAIL;
    }
    if (!aside.empty()) {
      std::fprintf(stderr, "earnings report %s does not load; kept as %s\n", file.c_str(), aside.c_str());
      plat::PostNotice("The island's earnings report\n" + NameInItsFolder(file) +
                       " was damaged.\nIt is kept as\n" + plat::FileNameOfPath(aside) + ".");
    }
  }
  return 0;
}

// Saves a report document: "" when saved, else why not.
std::string SaveReport(CInoFile& report, int document, const CWideString& path) {
  const int saved = report.SaveDocument(document, path.c_str());
  if (saved == 1) return "";
  const char* step = saved == -1    ? "no file can be made beside it"
                     : saved == -10 ? "it cannot be replaced"
                                    : "writing failed";
  return path.ToUtf8() + " cannot be written (" + step + ")";
}

// When the shared report is not to be rewritten (without the lock another
// program may be between reading and writing it back) or cannot be: the
// report goes to a new file of its own in `folder`, which nobody else
// writes and the island collects (WaitingPlugInReports). With `tell` the
// player is told where it went; an earning that cannot be kept at all is
// always told.
ZRESULT WriteReportApart(const char* pluginName, const char* resource, int32_t amount, const CWideString& folder,
                         const std::string& why, bool tell) {
  CInoFile report;
  report.SetScramble(1);
  // Named after the report it holds: no other file ever has its name.
  const std::string id = NewReportId(), name = kApartPrefix + id + kApartSuffix;
  CWideString path = folder;
  path += CWideString::FromUtf8(name);
  const int document = StartReport(report);
  std::string failed = "no memory for the earnings report";
  if (document >= 0 && AddReport(report, document, id, pluginName, resource, amount) == 0)
    failed = SaveReport(report, document, path);
  const std::string earning = std::to_string(amount) + " " + resource;
  if (!failed.empty()) {
    std::fprintf(stderr, "earnings report: %s; keeping this report (%s) apart failed too: %s\n", why.c_str(),
                 earning.c_str(), failed.c_str());
    // Named by the report it was to be: two games' losses of one amount
    // are two notices, never one told twice.
    plat::PostNotice("The island's earnings report cannot be written,\nand neither can a report of its own,\n" +
                     name + ":\n" + earning + " of this game are lost.");
    return ZE_FAIL;
  }
  std::fprintf(stderr, "earnings report: %s; this report is kept apart in %s\n", why.c_str(),
               path.ToUtf8().c_str());
  if (tell)
    plat::PostNotice("The island's earnings report cannot be written.\nThis game's " + earning + " are kept in\n" +
                     name + "\nfor the island.");
  return 0;
}

}  // namespace

std::vector<CWideString> WaitingPlugInReports(const CWideString& named) {
  // A copied home's registry names the original's files: the home whose
  // folders this one's may lead to as well.
  const HomePlaces places(HomePlaces::PathsTheRegistryNames());
  std::vector<CWideString> out;
  for (const std::string& file :
       places.WaitingReports(named.ToUtf8(), {suite::kIslandFolder, suite::kTesselFolder, suite::kCaromixFolder,
                                              suite::kOrbelloFolder}))
    out.push_back(CWideString::FromUtf8(file));
  return out;
}

int RemoveStaleReportTemps(const std::string& folder) {
  return plat::RemoveStaleSafeSaveTempsIn(folder, HomePlaces::IsReportName);
}

ZRESULT AppendPlugInReport(const char* pluginName, const char* resource, int32_t amount,
                           const CWideString& folder) {
  if (amount <= 0) return 0;
  const CPlugInReportLock lock;
  if (!lock.Held()) return WriteReportApart(pluginName, resource, amount, folder, lock.Why(), false);
  // A report that cannot go into the shared one is not lost: it is kept
  // apart, and the player told.
  auto keepApart = [&](const std::string& why) {
    return WriteReportApart(pluginName, resource, amount, folder, why, true);
  };
  // What an append killed in this folder left behind goes.
  RemoveStaleReportTemps(folder.ToUtf8());
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString named;
  key.GetString(named, u"PlugInData", nullptr);
  // Another home's report is never appended to.
  named = PlugInReportPath(named);
  CWideString own = folder;
  own += CWideString::FromUtf8(kReportFile);

  // The reader takes the report scrambled, so it is written scrambled.
  CInoFile report;
  report.SetScramble(1);
  ZSharedReport found;
  if (FindPlugInReport(named, own, report, found) != 0) return keepApart(found.why);
  // The game's own report stays for the island as it is (nothing is
  // written over it), and this one waits beside it: nothing failed, so
  // the window says nothing.
  if (found.ownLeft)
    return WriteReportApart(pluginName, resource, amount, folder,
                            "the earnings report " + own.ToUtf8() + " cannot be read now", false);
  if (found.path.IsEmpty()) {
    found.path = own;
    found.document = StartReport(report);
    if (found.document < 0) return keepApart("no memory for the earnings report");
    // A failed first save is not the end: the report's own save below may
    // still succeed, and the value is written once it has (below).
    if (SaveReport(report, found.document, found.path).empty() && !found.namedLeft)
      key.SetString(u"PlugInData", found.path.c_str());
  }
  if (AddReport(report, found.document, NewReportId(), pluginName, resource, amount) != 0)
    return keepApart("no memory for the earnings report");
  const std::string why = SaveReport(report, found.document, found.path);
  if (!why.empty()) return keepApart(why);
  // The value names the shared report, so that the next append (of any
  // game) goes into this one rather than starting another; one that names
  // a report left for the island keeps naming it, so that the island
  // finds it wherever it is.
  CWideString current;
  key.GetString(current, u"PlugInData", nullptr);
  if (!(current == found.path) && !found.namedLeft) key.SetString(u"PlugInData", found.path.c_str());
  return 0;
}

ZRESULT WritePlugInReport(int32_t amount) {
  return AppendPlugInReport("Zephyrholm", "gold", amount, GetProgramFolder());
}
