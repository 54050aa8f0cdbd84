// CLocalScoreList: a mini-game's own short list of best scores with player
// names, kept in a scrambled data file "<list name>.ino" of the program
// folder and shown on its high-score screen. Every score added also goes into
// the shared "HighScores.sco" of the program folder (CHighScoreTable), with
// the header values of the game's record.
//
// The file: section "highscores" with "total_scores" N, then sections "0" ..
// "N-1" with "player_name" (8-bit) and "player_score". The list is written
// when it is destroyed (or saved), never half: the safe save replaces the
// file only when the new one is whole. A damaged or missing file reads as an
// empty list; a loaded list is neither sorted nor cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/wide_string.h"

// What differs between the games that keep such lists.
struct CScoreListGame {
  const char* maxSection;  // gui section of "maxhighscores" (missing: 5 entries)
  uint32_t gameId;         // HighScores.sco header
  uint32_t version;
  const WCHAR* title;
};

// The 26-character salt of the HighScores.sco the paddle and bubble games
// write (one string for both).
extern const WCHAR kScoreListSalt[];
constexpr int kScoreListFileCapacity = 5;
// The bubble game: "main_wnd", 1002, 1, "Vrn Orbello".
extern const CScoreListGame kOrbelloScoreList;

class CLocalScoreList {
 public:
  struct Entry {
    CWideString name;
    int32_t score = 0;
  };

  CLocalScoreList() = default;
  // Saves the list.
  ~CLocalScoreList();
  CLocalScoreList(const CLocalScoreList&) = delete;
  CLocalScoreList& operator=(const CLocalScoreList&) = delete;

  // The name (also the file's, without ".ino") and the game; the maximum is
  // "maxhighscores" of the game's gui section (0 when the key is absent, 5
  // when the section is).
  void Init(const char* name, const CScoreListGame& game);
  // Empty unless the file loads.
  void Load();
  void Save() const;
  // False for a score of 0 or less; true for an empty list, a list with
  // room, or a score above the last entry's.
  bool Qualifies(int32_t score) const;
  // Adds the entry in score order (ties keep the older first), cuts the list
  // to its maximum, and adds the record to HighScores.sco.
  void AddScore(const CWideString& name, int32_t score);

  const std::vector<Entry>& GetEntries() const { return m_entries; }
  int GetMaximum() const { return m_nMaximum; }
  const std::string& GetName() const { return m_name; }

 private:
  std::string Path() const;

  int m_nMaximum = 0;
  std::vector<Entry> m_entries;
  std::string m_name;
  const CScoreListGame* m_pGame = nullptr;
};
