// Services every game program of the suite carries: the sound and music
// volumes in the registry (with separate values for the screen saver), a
// list of the five best scores kept in a data file, a saved-game parameter
// block, and the writer of a mini-game earnings report.
//
// Registry values (DWORDs under the main key "SOFTWARE\Varnholt\Zephyrholms
// VGA", created when missing): `sound_vol` and `music_vol` (0..64, default
// 50, written back when absent); in screen-saver mode `ss_sound_vol` and
// `ss_music_vol` are read when present (else the normal values) and are
// always the ones written.
//
// The earnings report is the scrambled data file named by the main key's
// `PlugInData` (else "PlugInData.ino" in the writer's program folder, whose
// path is then written there): a section "main" with "Version" = "1.0" and
// one section "ZephPlugInInfo" per report. It always lies in a program
// folder of the suite home: a value naming a file outside the home (the
// registry of a copied home) stands for the same file in this home
// (HomePlaces::SamePlace). A value that is empty or names a missing or damaged file
// gives way to "PlugInData.ino" in the writer's program folder: a report
// that loads there is appended to, never started afresh over. A report
// that does not load now but may later (MayLoadLater) is not damaged: it
// is left as it is, never kept aside. Writers and
// the island's import hold CPlugInReportLock; a writer that cannot have it
// puts its report in a file of its own ("PlugInData.<id>.ino"). The island
// collects every report file of the home and of its program folders
// (WaitingPlugInReports), so a report left behind by a lost value or a busy
// lock is paid at its next import.
//
// Threads: the volume functions may run on any thread (each registry call
// is atomic); the rest works on the store it is given, under the caller's
// lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/wide_string.h"
#include "platform/system/process.h"

// The main key of the island game.
extern const WCHAR kIslandMainKey[];  // u"SOFTWARE\\Varnholt\\Zephyrholms VGA"

// Screen-saver mode of the main program: 0 normal play, 1 the first
// screen-saver mode (the island is only shown), 2 the second (it lives on).
// Atomic: the window thread reads it without the application's lock (at a
// loss of the focus, at the desktop's input) while the to-game button sets
// it to 0 under that lock.
extern std::atomic<int32_t> g_nScreenSaverMode;

// The program's own folder for its files, ending in '/'. Set by the program
// at start-up; empty until then.
const CWideString& GetProgramFolder();
void SetProgramFolder(const CWideString& folder);

// --- volumes -------------------------------------------------------------------
int32_t ReadSoundVolume();
void WriteSoundVolume(int32_t volume);
int32_t ReadMusicVolume();
void WriteMusicVolume(int32_t volume);

// --- high scores ---------------------------------------------------------------
// At most five entries, best first, kept in the section "high_scores" of a
// store: "count", then "%d_name" and "%d_score" for 1..count.
class CHighScoreList {
 public:
  static constexpr int kMaxEntries = 5;

  CHighScoreList() = default;
  virtual ~CHighScoreList() = default;

  // Replaces the list with the store's section (nothing without one).
  void Load(const CInoFile& store);
  // Rewrites the section in the store's first document.
  void Save(CInoFile& store) const;
  // A score of 0 is never kept; a new score goes before an equal old one.
  void Insert(const CWideString& name, int32_t score);
  void Clear() { m_entries.clear(); }
  // 1 with the entry, 0 for an index outside the list.
  int GetEntry(int index, CWideString& name, int32_t& score) const;
  // 1 when the score would enter the list.
  int Qualifies(int32_t score) const;
  int GetCount() const { return static_cast<int>(m_entries.size()); }

 private:
  struct Entry {
    CWideString name;
    int32_t score = 0;
  };
  std::vector<Entry> m_entries;
};

// --- saved-game block: section "game_save", key "param", eight integers ----
int HasGameSave(const CInoFile& store);
int DeleteGameSave(CInoFile& store);
int ReadGameSave(const CInoFile& store, int (&values)[8]);
int WriteGameSave(CInoFile& store, const int (&values)[8]);

// --- writing the settings file now ----------------------------------------------
// The program's step that writes its settings file (the island with
// everything in the user store, a mini-game its user store's document) to
// disk at once; true when it is there. Set by the program's application;
// unset (or failing) it answers false.
void SetSettingsWriter(bool (*writer)());
bool WriteSettingsNow();

// --- earnings report -----------------------------------------------------------
// One program at a time works on the earnings report: a mini-game while it
// reads, appends to and writes back the file, the island while it reads,
// credits and deletes it. Without that, an append that read the file
// before the island deleted it writes the credited reports back, and two
// appends at once lose one of them. The lock is an exclusive flock on the
// file "PlugInData.lock" in the suite home beside its registry
// (HomePlaces::LockFile), which every program of the home finds alike
// whatever its runtime folder (two logins of one user without a shared
// one); held until the object goes, between threads of one process too.
// Once taken, the file locked is checked to be the one the name leads to
// now (a holder letting go removes it; the folders on the way may have
// been replaced): else it is taken again. Where no lock can be made at all
// (a link or a folder in its place, a home that cannot be written) it is
// neither held nor busy.
class CPlugInReportLock {
 public:
  static constexpr uint32_t kWaitMs = 5000;

  // Waits up to `waitMs` for a holder to let go (at least one try).
  explicit CPlugInReportLock(uint32_t waitMs = kWaitMs);
  bool Held() const;
  // Not held because another holder kept the lock past the wait (else no
  // lock could be made at all).
  bool Busy() const;
  // Why it is not held.
  std::string Why() const;

 private:
  using Result = plat::SingleInstanceLock::Result;
  plat::SingleInstanceLock m_lock;
  Result m_result = Result::kFailed;
};

// The report file a `PlugInData` value names, in this suite home
// (HomePlaces::SamePlace).
CWideString PlugInReportPath(const CWideString& registered);

// The report files waiting for the island in this suite home
// (HomePlaces::WaitingReports): `named` first when it is there, then,
// sorted, every "PlugInData.ino" and every report kept apart
// ("PlugInData.<id>.ino") of the home itself and of each of the suite's
// program folders that is the home's own. The paths the home's registry
// names tell which other home the home may share a folder with (a copy of
// a home whose folder was moved behind a link): such a folder is skipped.
std::vector<CWideString> WaitingPlugInReports(const CWideString& named);

// Removes from `folder` the temporary files that saves of its reports (the
// shared one or one kept apart) left behind when their program died: only
// this user's, and none a save still writes (it holds a lock on its own;
// see plat::RemoveStaleSafeSaveTemps). The number removed.
int RemoveStaleReportTemps(const std::string& folder);

// Appends a report of `amount` gold from the main program ("Zephyrholm").
// Nothing for an amount <= 0 (0). 0, or 0xC8660001 when the report is in
// no file (AppendPlugInReport).
ZRESULT WritePlugInReport(int32_t amount);
// The same for any program and resource, holding CPlugInReportLock. When
// the registry names no file that is there, or one in a folder the game
// may not write or one that may load later (MayLoadLater: another program
// keeps it from being opened, no memory, it changed while it was read, the
// game may not read it for its owner or mode; no damaged one, it stays as it is, for the island, and named), the report
// is "PlugInData.ino" in `folder` (ending in '/'): appended to when one
// loads there, else started; the registry is pointed at it again (unless
// it names one left so). When the lock cannot be had (another holder kept
// it past its wait, or no lock can be made), or the game's own report may
// load later (it stays as it is), the shared report is left alone: the
// report goes to a new file of its own, "PlugInData.<id>.ino" in
// `folder`, and stderr says so. So does a report
// that cannot go into the shared one (it cannot be written, or a damaged
// one cannot be moved aside), and then the window says where it went. 0
// once the report is in a file; 0xC8660001 when it is in none (the window
// says so).
ZRESULT AppendPlugInReport(const char* pluginName, const char* resource, int32_t amount,
                           const CWideString& folder);
