#include "minigames/shell/local_score_list.h"

#include <algorithm>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/game_services.h"
#include "minigames/shell/high_score_table.h"
#include "platform/system/text.h"

const WCHAR kScoreListSalt[] = u"pB4#zQ9!vK2@wN7$hL5%tR8&cM";
const CScoreListGame kOrbelloScoreList = {"main_wnd", 1002, 1, u"Vrn Orbello"};

CLocalScoreList::~CLocalScoreList() {
  if (!m_name.empty()) Save();
}

void CLocalScoreList::Init(const char* name, const CScoreListGame& game) {
  m_pGame = &game;
  m_name = name ? name : "";
  const CInoSection* s = GuiStore().FindSection(game.maxSection);
  m_nMaximum = s ? std::max(0, s->GetInt("maxhighscores", 0)) : 5;
}

std::string CLocalScoreList::Path() const { return GetProgramFolder().ToUtf8() + m_name + ".ino"; }

void CLocalScoreList::Load() {
  m_entries.clear();
  CInoFile store;
  store.SetScramble(1);
  if (store.LoadFile(plat::Utf8ToUtf16(Path()).c_str()) < 0) return;
  const CInoSection* h = store.FindSection("highscores");
  const int n = h ? h->GetInt("total_scores", 0) : 0;
  // No more entries than the file has sections.
  for (int i = 0; i < n && i < store.GetSectionCount(); ++i) {
    const CInoSection* e = store.FindSection(std::to_string(i).c_str());
    Entry entry;
    if (e != nullptr) {
      const char* text = e->FindValue("player_name");
      entry.name.AssignAnsi(text ? text : "");
      entry.score = e->GetInt("player_score", 0);
    }
    m_entries.push_back(entry);
  }
}

void CLocalScoreList::Save() const {
  CInoFile store;
  const int d = store.NewDocument(1);
  auto add = [&](const std::string& name) {
    const int i = store.AddSection(d, name.c_str(), 64);
    return i >= 0 ? store.GetSection(i) : nullptr;
  };
  if (CInoSection* h = add("highscores")) h->SetInt("total_scores", static_cast<int>(m_entries.size()));
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (CInoSection* e = add(std::to_string(i))) {
      char* name = m_entries[i].name.ToAnsi();
      e->SetValue("player_name", name ? name : "");
      std::free(name);
      e->SetInt("player_score", m_entries[i].score);
    }
  }
  store.SaveDocument(d, plat::Utf8ToUtf16(Path()).c_str());
}

bool CLocalScoreList::Qualifies(int32_t score) const {
  if (score <= 0) return false;
  return m_entries.empty() || static_cast<int>(m_entries.size()) < m_nMaximum || m_entries.back().score < score;
}

void CLocalScoreList::AddScore(const CWideString& name, int32_t score) {
  Entry entry;
  entry.name = name;
  entry.score = score;
  const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), score,
                                   [](int32_t s, const Entry& e) { return s > e.score; });
  m_entries.insert(at, entry);
  while (static_cast<int>(m_entries.size()) > m_nMaximum) m_entries.pop_back();
  if (m_pGame == nullptr) return;
  CHighScoreTable table(kScoreListFileCapacity, kScoreListSalt);
  const CWideString& folder = GetProgramFolder();
  table.ReadFile(folder);
  table.SetHeader(m_pGame->gameId, m_pGame->version, m_pGame->title);
  table.AddRecord(name, score);
  table.SortAndTrim();
  table.WriteFile(folder, false);
}
