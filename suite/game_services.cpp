#include "suite/game_services.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "framework/core/registry_key.h"
#include "framework/core/settings_file.h"
#include "framework/core/system_helpers.h"
#include "suite/service_keys.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/thread.h"

const WCHAR kIslandMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

int32_t g_nScreenSaverMode = 0;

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
  m_runtime = AcquireBefore(deadline, [this] { return m_runtimeLock.Acquire("PlugInData"); });
  const std::string folder = plat::ProgramFolder(suite::kIslandFolder);
  m_folder = AcquireBefore(deadline, [this, &folder] { return m_folderLock.Acquire(folder); });
}

bool CPlugInReportLock::Held() const {
  return m_folder == Result::kAcquired || (m_folder == Result::kFailed && m_runtime == Result::kAcquired);
}

bool CPlugInReportLock::Busy() const {
  return !Held() && (m_folder == Result::kHeldElsewhere || m_runtime == Result::kHeldElsewhere);
}

std::string CPlugInReportLock::Why() const {
  if (Held()) return "";
  if (Busy()) return "another program keeps the earnings report locked";
  return "no lock for the earnings report (" + m_runtimeLock.error() + "; " + m_folderLock.error() + ")";
}

CWideString PlugInReportPath(const CWideString& registered) {
  return CWideString::FromUtf8(SamePlaceInHome(registered.ToUtf8()));
}

ZRESULT AppendPlugInReport(const char* pluginName, const char* resource, int32_t amount,
                           const CWideString& folder) {
  if (amount <= 0) return 0;
  // Earnings are never dropped: without the lock the append still goes
  // ahead (the island's list of credited reports keeps a report that comes
  // back from being paid twice).
  const CPlugInReportLock lock;
  if (!lock.Held()) std::fprintf(stderr, "earnings report: %s; appending without the lock\n", lock.Why().c_str());
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString registered;
  key.GetString(registered, u"PlugInData", nullptr);
  // Another home's report is never appended to.
  registered = PlugInReportPath(registered);
  CWideString own = folder;
  own += u"PlugInData.ino";

  // The reader takes the report scrambled, so it is written scrambled.
  CInoFile report;
  report.SetScramble(1);
  int document = -1;
  CWideString path;
  // The file the value names, else the one in the program folder: a value
  // lost or reset (a registry started afresh) leaves earnings waiting there,
  // which are appended to, never written over.
  for (const CWideString& candidate : {registered, own}) {
    if (candidate.IsEmpty() || !path.IsEmpty()) continue;
    CInoFile loaded;
    loaded.SetScramble(1);
    if (loaded.LoadFile(candidate.c_str()) >= 0) {
      document = report.CopyFrom(loaded);
      if (document < 0) return ZE_FAIL;
      path = candidate;
      continue;
    }
    // A report that does not load may still hold earnings: it is kept
    // aside, never written over (nothing is moved when it is not there).
    std::string error;
    const std::string aside = KeepFileAside(candidate.ToUtf8(), error);
    if (!error.empty()) return ZE_FAIL;
    if (!aside.empty()) {
      std::fprintf(stderr, "earnings report %s does not load; kept as %s\n", candidate.ToUtf8().c_str(),
                   aside.c_str());
      plat::PostNotice("The island's earnings report was damaged.\nIt is kept as\n" +
                       aside.substr(aside.rfind('/') + 1) + ".");
    }
  }
  if (path.IsEmpty()) {
    path = own;
    document = report.NewDocument(1);
    CInoSection* main = report.GetSection(report.AddSection(document, "main", CInoFile::kSectionRoom));
    if (!main || main->SetValue("Version", "1.0") != 1) return ZE_FAIL;
    // A failed first save is not the end: the report's own save below may
    // still succeed, and the value is written once it has.
    if (report.SaveDocument(document, path.c_str()) == 1) key.SetString(u"PlugInData", path.c_str());
  }
  CInoSection* info = report.GetSection(report.AddSection(document, "ZephPlugInInfo", CInoFile::kSectionRoom));
  if (!info) return ZE_FAIL;
  // Its identity: the island credits a report once, also when it dies
  // between crediting it and deleting the file.
  ZGuid guid;
  CreateTimeGuid(&guid);
  const std::string id = FormatGuid(guid).ToUtf8() + "-" + std::to_string(static_cast<long>(::getpid()));
  info->SetValue("report_id", id.c_str());
  info->SetValue("plugin_name", pluginName);
  info->SetInt("res_count", 1);
  info->SetValue("1_res_name", resource);
  info->SetInt("1_res_add", amount);
  if (report.SaveDocument(document, path.c_str()) != 1) return ZE_FAIL;
  // The main program only finds a report the value names.
  CWideString named;
  key.GetString(named, u"PlugInData", nullptr);
  if (!(named == path)) key.SetString(u"PlugInData", path.c_str());
  return 0;
}

ZRESULT WritePlugInReport(int32_t amount) {
  return AppendPlugInReport("Zephyrholm", "gold", amount, GetProgramFolder());
}
