// CLocalScoreList: a game's own short list of best scores with player names,
// shown on its high-score screen and kept in "<name>.ino" of the program
// folder (scrambled): section "highscores" with "total_scores" N, then
// sections "0" .. "N-1" with "player_name" (8-bit, the system code page) and
// "player_score". Every score the list keeps also goes to the program
// folder's HighScores.sco (CHighScoreTable), which other programs read.
//
// The paddle game keeps one list ("hscores_classic"), the bubble game two
// ("hscores_classic", "hscores_puzzle"); `LocalScoreGame` says where the
// maximum comes from and how the game signs HighScores.sco.
//
// The file is written after each added score and when the list is destroyed,
// always through the safe save, so a failed write keeps the old file; a
// score whose write fails is not kept (kept_score.h).
//
// Threads: the game thread under the application lock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/wide_string.h"

struct CScoreEntry {
  CWideString name;
  int32_t score = 0;
};

struct LocalScoreGame {
  const char* guiSection;  // holds "maxhighscores"
  uint32_t gameId;
  uint32_t version;
  const WCHAR* title;
};

extern const LocalScoreGame kPaddleScoreGame;  // "hs_classic_wnd", 1003, 1, "Vrn Pingrove II"
extern const LocalScoreGame kBubbleScoreGame;  // "main_wnd", 1002, 1, "Vrn Orbello"
// The salt both games sign HighScores.sco with (26 characters).
extern const WCHAR kLocalScoreSalt[];
constexpr int kLocalScoreFileCapacity = 5;

class CLocalScoreList {
 public:
  explicit CLocalScoreList(const LocalScoreGame& game = kPaddleScoreGame) : m_game(game) {}
  // Saves the list.
  ~CLocalScoreList();
  CLocalScoreList(const CLocalScoreList&) = delete;
  CLocalScoreList& operator=(const CLocalScoreList&) = delete;

  // Maximum := the game's "maxhighscores" (0 when its section lacks the key,
  // 5 without the section); name := the list's name. 0.
  int Init(const char* name);
  // False for a score of 0 or less; true while the list has room or its
  // last entry is lower.
  bool Qualifies(int32_t score) const;
  // Adds, sorts best first, trims to the maximum and saves the list; once
  // saved, the record is handed on to HighScores.sco (ExportKeptScore,
  // which writes it on a thread of its own). 0, or
  // 0xC8660001 when the list cannot be saved: the list is then as it was,
  // and the player is told (TellScoreNotSaved).
  int AddScore(const CWideString& name, int32_t score);
  const std::vector<CScoreEntry>& GetEntries() const { return m_entries; }
  // 0, or 0xC8660001 without a program folder or when the save fails.
  int Save() const;
  // The file's entries in file order; a file that does not load empties the
  // list. 0.
  int Load();

  int GetMaximum() const { return m_nMaximum; }
  const CWideString& GetName() const { return m_name; }

 private:
  CWideString FilePath() const;

  LocalScoreGame m_game;
  int m_nMaximum = 0;
  std::vector<CScoreEntry> m_entries;
  CWideString m_name;
};
