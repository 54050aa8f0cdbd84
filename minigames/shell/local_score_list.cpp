/*
 * Keeps one game's best scores in memory, best first, and in a scrambled ino file of the program
 * folder named after the list. Init must come first: it sets the maximum and the name the file
 * path is built from, and without a name Save fails and Load leaves the list empty. AddScore saves
 * the list before anything else. A failed save puts the entries back as they were and tells the
 * player. A saved score is then handed, by value, to the export thread, which writes it into
 * HighScores.sco later. The destructor saves once more.
 */
#include "minigames/shell/local_score_list.h"

#include <string>
#include <utility>

#include "framework/core/ino_file.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "minigames/shell/high_score_table.h"
#include "minigames/shell/kept_score.h"
#include "platform/system/text.h"

const LocalScoreGame kPaddleScoreGame = {"hs_classic_wnd", 1003, 1, u"Vrn Pingrove II"};
const LocalScoreGame kBubbleScoreGame = {"main_wnd", 1002, 1, u"Vrn Orbello"};
const WCHAR kLocalScoreSalt[] = u"pq7Rw2Lk9sTb4Xe1Hz8Mv3Jc6N";
static_assert(sizeof(kLocalScoreSalt) / sizeof(WCHAR) == 27, "26 characters");

CLocalScoreList::~CLocalScoreList() { Save(); }

int CLocalScoreList::Init(const char* name) {
  const CInoSection* s = GuiStore().FindSection(m_game.guiSection);
  // The default of 0 applies only when the section exists but lacks the key; 5 is used only when
  // the section itself is missing.
  m_nMaximum = s != nullptr ? s->GetInt("maxhighscores", 0) : 5;
  m_name = CWideString(plat::AnsiToWide(name).c_str());
  return 0;
}

bool CLocalScoreList::Qualifies(int32_t score) const {
  if (score <= 0) return false;
  // The comparison is strict. With a maximum of 5, five entries and a last score of 120, a score
  // of 120 does not qualify but 121 does.
  return static_cast<int>(m_entries.size()) < m_nMaximum || m_entries.empty() || m_entries.back().score < score;
}

int CLocalScoreList::AddScore(const CWideString& name, int32_t score) {
  const std::vector<CScoreEntry> before = m_entries;
  m_entries.push_back(CScoreEntry{name, score});
  // After pass i, slot i holds the highest score among slots i and later, so the whole list ends
  // up sorted best first.
  for (size_t i = 0; i < m_entries.size(); ++i)
    for (size_t j = i + 1; j < m_entries.size(); ++j)
      if (m_entries[i].score < m_entries[j].score) std::swap(m_entries[i], m_entries[j]);
  while (static_cast<int>(m_entries.size()) > m_nMaximum && !m_entries.empty()) m_entries.pop_back();
  // The list file must be written before the export. A score that the game's own list does not
  // keep never reaches HighScores.sco.
  if (Save() != 0) {
    // Not kept: the page shows what the next start shows.
    m_entries = before;
    TellScoreNotSaved(FilePath().ToUtf8());
    return ZE_FAIL;
  }

  const CWideString folder = GetProgramFolder();
  // Only copies are captured (folder, game, name, score), never this. The job runs later on the
  // exporting thread and does not touch the list.
  ExportKeptScore(folder, [folder, game = m_game, name, score] {
    CHighScoreTable table(kLocalScoreFileCapacity, CWideString(kLocalScoreSalt));
    // A table that does not read is started empty, so the new record is still written with this
    // game's header.
    if (table.ReadFile(folder) != CHighScoreTable::kOk) table.Clear();
    table.SetHeader(game.gameId, game.version, CWideString(game.title));
    table.AddRecord(name, score);
    table.SortAndTrim();
    return table.WriteFile(folder, false);
  });
  return 0;
}

CWideString CLocalScoreList::FilePath() const {
  CWideString path = GetProgramFolder();
  path += m_name;
  path += u".ino";
  return path;
}

int CLocalScoreList::Save() const {
  // Nothing is written before Init has given a name, or without a program folder.
  if (GetProgramFolder().IsEmpty() || m_name.IsEmpty()) return ZE_FAIL;
  CInoFile doc;
  doc.SetScramble(1);
  const int document = doc.NewDocument(1);
  if (document < 0) return ZE_FAIL;
  CInoSection* head = doc.GetSection(doc.AddSection(document, "highscores", 64));
  if (head == nullptr || head->SetInt("total_scores", static_cast<int>(m_entries.size())) < 0) return ZE_FAIL;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    CInoSection* s = doc.GetSection(doc.AddSection(document, std::to_string(i).c_str(), 128));
    if (s == nullptr || s->SetString("player_name", m_entries[i].name) < 0 ||
        s->SetInt("player_score", m_entries[i].score) < 0)
      return ZE_FAIL;
  }
  // SaveDocument reports success as 1. Any other value counts as a failed save.
  return doc.SaveDocument(document, FilePath().c_str()) == 1 ? 0 : ZE_FAIL;
}

int CLocalScoreList::Load() {
  m_entries.clear();
  if (GetProgramFolder().IsEmpty() || m_name.IsEmpty()) return 0;
  CInoFile doc;
  doc.SetScramble(1);
  // A damaged list is kept aside: the next save must not write over it.
  if (LoadOwnFile(doc, FilePath(), "score list", kMaxScoreListBytes) < 0) return 0;
  const CInoSection* head = doc.FindSection("highscores");
  const int count = head != nullptr ? head->GetInt("total_scores", 0) : 0;
  // A count is only believed as far as the file holds entry sections.
  for (int i = 0; i < count && i < doc.GetSectionCount(); ++i) {
    CScoreEntry e;
    if (const CInoSection* s = doc.FindSection(std::to_string(i).c_str())) {
      s->GetString("player_name", e.name);
      e.score = s->GetInt("player_score", 0);
    }
    m_entries.push_back(std::move(e));
  }
  return 0;
}
