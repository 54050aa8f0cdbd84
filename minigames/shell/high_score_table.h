// CHighScoreTable: the "HighScores.sco" file a mini-game keeps in its program
// folder, for other programs to show.
//
// The file is 8-bit text, every line ending in a line feed alone:
//   "<game id>|<version>|<title>"
//   "<name>|<score>|<text>"          one per record, best score first
//   32 lowercase hexadecimal digits  MD5 of everything above followed by the
//                                    game's salt, with no line feed after it
// A reader tells a file the game wrote and nobody changed by the digest; a
// file with a wrong or missing digest is still read, only the flag tells.
//
// Writing goes through the safe save (a temporary file renamed over the old
// one), so a crash mid-write leaves the previous file whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/wide_string.h"

class CInoFile;
class CHighScoreList;

class CHighScoreTable {
 public:
  struct Record {
    CWideString name;
    int32_t score = 0;
    CWideString text;
  };

  // Result codes of WriteFile and ReadFile.
  static constexpr int kOk = 0;
  static constexpr int kPathTooLong = 1;
  static constexpr int kCannotOpen = 2;
  static constexpr int kBadText = 3;
  static constexpr int kCannotCreate = 4;
  static constexpr int kShortWrite = 5;
  // The file cannot be read now (another program keeps it from being
  // opened, a read error that passed) or may not be read (its owner or
  // mode): it is left as it is for the rest of the run, never written over
  // (ReadOwnFile, settings_file.h).
  static constexpr int kNotNow = 6;

  CHighScoreTable(int capacity, const CWideString& salt);

  // Drops the records and the title; id and version 0, digest flag set.
  void Clear();
  void SetHeader(uint32_t gameId, uint32_t version, const CWideString& title);

  // False for a negative score; true while the table has room; else only
  // for a score above the last record's.
  bool Qualifies(int32_t score) const;
  // Refuses an empty name, a name holding '|', a negative score or one that
  // does not qualify. Appends without sorting.
  bool AddRecord(const CWideString& name, int32_t score, const CWideString& text = CWideString());
  // Best first, then drops what lies beyond the capacity.
  void SortAndTrim();

  // The file's text; the digest line when the flag is set or `force`.
  std::string Format(bool force) const;
  // The 32 digits of the text followed by the salt.
  std::string ComputeDigest(const std::string& text) const;
  // Reads a whole file's text (see the file comment); false when rejected,
  // with the header and the records before the bad line kept.
  bool Parse(const std::string& text);

  // "<folder>HighScores.sco": result codes above. ReadFile: kCannotOpen
  // when nothing is there, kBadText also for what is there but cannot be
  // read as a table (not a file, a file that cannot be opened or is larger
  // than a score list may be), kNotNow for a file that cannot be read now
  // or may not be read (said to the player) or was so before in this run.
  // WriteFile keeps such a thing aside first (KeepUnusableHighScoresAside),
  // and writes nothing over a file left so (kNotNow).
  int WriteFile(const CWideString& folder, bool force) const;
  int ReadFile(const CWideString& folder);

  int GetCount() const { return static_cast<int>(m_records.size()); }
  const Record& GetRecord(int index) const { return m_records[static_cast<size_t>(index)]; }
  uint32_t GetGameId() const { return m_nGameId; }
  uint32_t GetVersion() const { return m_nVersion; }
  const CWideString& GetTitle() const { return m_title; }
  bool IsDigestValid() const { return m_bDigestValid; }

 private:
  std::vector<Record> m_records;
  int m_nCapacity;
  CWideString m_salt;
  CWideString m_title;
  uint32_t m_nGameId = 0;
  uint32_t m_nVersion = 0;
  bool m_bDigestValid = true;
};

// folder + (a separator unless it ends in '\' or '/' or is empty) +
// "HighScores.sco". False when that needs 260 characters or more with the
// terminator.
bool BuildHighScoresPath(const CWideString& folder, CWideString& path);

// Keeps aside what stands at "<folder>HighScores.sco" and is no table a
// game may write over (a FIFO, a folder, a file that cannot be opened or
// is larger than a score list may be, text that does not parse; a table
// whose digest is wrong is still a table), and tells the player
// (KeepAsideAndTell). A table that cannot be read now or may not be read
// (its owner or mode) is no damaged one: it is left as it is for the rest
// of the run, never written over, and said (ReadOwnFile). Every mini-game does so at its start: the territory
// game writes its table at its end, when nothing can be said any more.
// True when something was kept aside.
bool KeepUnusableHighScoresAside(const CWideString& folder);

// The territory game's table.
constexpr uint32_t kTesselScoreGameId = 1004;
constexpr uint32_t kTesselScoreVersion = 10;
extern const WCHAR kTesselScoreTitle[];  // u"Vrn Tessel II"
extern const WCHAR kTesselScoreSalt[];   // 11 characters
constexpr int kTesselScoreCapacity = 10;

// The territory game's table of the list's entries.
CHighScoreTable TesselScoreTable(const CHighScoreList& list);

// The territory game's writer: rewrites the list's "high_scores" section in
// the store's first document and writes HighScores.sco into `folder` from
// the same entries. The file's result is returned (the game ignores it).
int SaveAndExportHighScores(const CHighScoreList& list, CInoFile& store, const CWideString& folder);
