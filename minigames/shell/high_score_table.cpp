/*
 * Reads and writes HighScores.sco, and builds the territory game's table from its score list.
 * Format writes the header, the records and a salted MD5 line. Parse reads them back, checks that
 * line, and keeps the records best first within the capacity. ReadFile and WriteFile wrap these
 * two with the path rule of BuildHighScoresPath and the file checks of ReadOwnFile. Before saving,
 * WriteFile moves aside anything at the path that cannot be read as a table.
 */
#include "minigames/shell/high_score_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/core/file_limits.h"
#include "framework/core/ino_file.h"
#include "framework/core/settings_file.h"
#include "suite/game_services.h"
#include "minigames/shell/md5.h"
#include "platform/system/files.h"
#include "platform/system/left_alone.h"
#include "platform/system/safe_save.h"

const WCHAR kTesselScoreTitle[] = u"Vrn Tessel II";
const WCHAR kTesselScoreSalt[] = u"tX7!qR2#mVw";

namespace {

// Path limit counting the terminator, checked in BuildHighScoresPath.
constexpr size_t kMaxPath = 260;
// Longest field kept: longer fields are cut, not rejected.
constexpr size_t kMaxField = 1023;
// A last line longer than this, or one holding '|', is never compared with the digest, so the flag
// stays false.
constexpr size_t kMaxDigestLine = 55;
// The table's kind, as the player is told of it.
constexpr char kTableKind[] = "high-score table";

std::string Ansi(const CWideString& text) {
  // ToAnsi hands back a buffer that the caller frees with free. A null result gives an empty
  // string.
  char* bytes = text.ToAnsi();
  std::string out = bytes ? bytes : "";
  std::free(bytes);
  return out;
}

CWideString FromAnsi(const std::string& text) {
  CWideString out;
  out.AssignAnsi(text.c_str());
  return out;
}

// The fields of one line, each cut to the reader's limit.
std::vector<std::string> SplitFields(const std::string& line) {
  // Splits on every '|' and keeps empty fields: "Ann|500|" gives "Ann", "500" and "", and an empty
  // line gives one empty field.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find('|', start);
    const size_t end = bar == std::string::npos ? line.size() : bar;
    fields.push_back(line.substr(start, std::min(end - start, kMaxField)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

// "%u" and "%d" scanning: optional blanks and sign, then the leading digits.
bool ScanInt(const std::string& field, long long& value) {
  // Accepts " -12x" as -12 and "+7" as 7, but rejects "x1" and an empty field. Everything after
  // the first non-digit is ignored.
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  if (i >= field.size() || field[i] < '0' || field[i] > '9') return false;
  long long v = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    v = v * 10 + (field[i] - '0');
    // For example, "99999999999" stops at 4294967296, which the header and score checks in Parse
    // both reject. Pinning also keeps v * 10 from overflowing a long long.
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL + 1;  // saturate: out of every range
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

CHighScoreTable::CHighScoreTable(int capacity, const CWideString& salt) : m_nCapacity(capacity), m_salt(salt) {}

void CHighScoreTable::Clear() {
  m_records.clear();
  m_title.Empty();
  m_nGameId = 0;
  m_nVersion = 0;
  m_bDigestValid = true;
}

void CHighScoreTable::SetHeader(uint32_t gameId, uint32_t version, const CWideString& title) {
  m_nGameId = gameId;
  m_nVersion = version;
  m_title = title;
}

// In a full table a tie with the last score does not qualify: with capacity 10 and a last score of
// 500, 500 gives false and 501 gives true.
bool CHighScoreTable::Qualifies(int32_t score) const {
  if (score < 0) return false;
  if (GetCount() < m_nCapacity) return true;
  return !m_records.empty() && score > m_records.back().score;
}

bool CHighScoreTable::AddRecord(const CWideString& name, int32_t score, const CWideString& text) {
  if (name.IsEmpty() || name.Find(u'|') >= 0 || score < 0 || !Qualifies(score)) return false;
  m_records.push_back(Record{name, score, text});
  return true;
}

void CHighScoreTable::SortAndTrim() {
  // stable_sort keeps equal scores in their current order, so an earlier record stays above a
  // later tie.
  std::stable_sort(m_records.begin(), m_records.end(),
                   [](const Record& a, const Record& b) { return a.score > b.score; });
  // A negative capacity never trims.
  if (m_nCapacity >= 0 && GetCount() > m_nCapacity) m_records.resize(static_cast<size_t>(m_nCapacity));
}

std::string CHighScoreTable::ComputeDigest(const std::string& text) const {
  // The salt goes after the text, and both pass through Ansi.
  std::string joined = text + Ansi(m_salt);
  // The digest runs up to the first zero byte, as the text is a C string.
  joined.resize(std::strlen(joined.c_str()));
  return Md5Hex(joined.data(), joined.size());
}

std::string CHighScoreTable::Format(bool force) const {
  // Every line, the header included, ends in '\n'. The digest follows the last record's line with
  // no '\n', which is where Parse looks for it.
  std::string text = std::to_string(m_nGameId) + "|" + std::to_string(m_nVersion) + "|" + Ansi(m_title) + "\n";
  for (const Record& r : m_records) text += Ansi(r.name) + "|" + std::to_string(r.score) + "|" + Ansi(r.text) + "\n";
  // A table whose digest flag is false is written without a digest line unless force is set.
  if (m_bDigestValid || force) text += ComputeDigest(text);
  return text;
}

bool CHighScoreTable::Parse(const std::string& raw) {
  Clear();
  // The flag stays false unless a digest line is found and matches, so an unsigned file is never
  // marked valid.
  m_bDigestValid = false;
  // Everything after the first zero byte is dropped before parsing.
  const std::string text = raw.substr(0, std::strlen(raw.c_str()));
  const size_t lastFeed = text.rfind('\n');
  // A text with no line feed has no complete header line and is rejected.
  if (lastFeed == std::string::npos) return false;
  const std::string digestLine = text.substr(lastFeed + 1);
  // For "1004|10|T\nAnn|500|\n" followed by 32 digits, the digest is taken over the text up to and
  // including the last '\n', followed by the salt.
  if (digestLine.find('|') == std::string::npos && digestLine.size() <= kMaxDigestLine)
    m_bDigestValid = ComputeDigest(text.substr(0, lastFeed + 1)) == digestLine;

  size_t start = 0;
  bool header = true;
  // Only lines ending in '\n' are parsed. The text after the last one is the digest line and is
  // never read as a record.
  while (start <= lastFeed) {
    const size_t end = text.find('\n', start);
    const std::vector<std::string> fields = SplitFields(text.substr(start, end - start));
    start = end + 1;
    long long a = 0;
    if (header) {
      long long b = 0;
      if (fields.size() < 3 || !ScanInt(fields[0], a) || !ScanInt(fields[1], b)) return false;
      // The header needs id and version from 1 to 4294967295 and a non-empty title. A failure
      // returns at once, with the digest flag already set.
      if (a <= 0 || a > 0xFFFFFFFFLL || b <= 0 || b > 0xFFFFFFFFLL || fields[2].empty()) return false;
      m_nGameId = static_cast<uint32_t>(a);
      m_nVersion = static_cast<uint32_t>(b);
      m_title = FromAnsi(fields[2]);
      header = false;
      continue;
    }
    // A record needs a non-empty name and a score from 0 to INT32_MAX; the third field is
    // optional. Records bypass AddRecord here, so order and capacity come from SortAndTrim.
    if (fields.size() < 2 || fields[0].empty() || !ScanInt(fields[1], a) || a < 0 || a > INT32_MAX) return false;
    m_records.push_back(Record{FromAnsi(fields[0]), static_cast<int32_t>(a),
                               fields.size() > 2 ? FromAnsi(fields[2]) : CWideString()});
  }
  SortAndTrim();
  return true;
}

// "/games" gives "/games/HighScores.sco", and an empty folder gives "HighScores.sco" alone.
bool BuildHighScoresPath(const CWideString& folder, CWideString& path) {
  CWideString built = folder;
  const int n = folder.GetLength();
  // Our separator is '/'; a folder already ending in either one keeps it.
  if (n > 0 && folder[n - 1] != u'\\' && folder[n - 1] != u'/') built += u"/";
  built += u"HighScores.sco";
  // A path of 259 characters is refused, since 259 plus the terminator reaches kMaxPath.
  if (static_cast<size_t>(built.GetLength()) + 1 >= kMaxPath) return false;
  path = built;
  return true;
}

int CHighScoreTable::WriteFile(const CWideString& folder, bool force) const {
  CWideString path;
  if (!BuildHighScoresPath(folder, path)) return kPathTooLong;
  // Runs before the left-alone check, so a damaged file is moved aside even when this write is
  // then refused.
  KeepUnusableHighScoresAside(folder);
  // A table that could not be read now holds records this one lacks.
  if (plat::LeftAloneThisRun(path.ToUtf8())) return kNotNow;
  const std::string text = Format(force);
  const plat::SafeSaveResult saved = plat::SafeSaveFile(path.ToUtf8(), text.data(), text.size());
  if (saved.Ok()) return kOk;
  // A failure at the write step gives kShortWrite; a failure at any other step gives
  // kCannotCreate.
  return saved.failed == plat::SaveStep::kWrite ? kShortWrite : kCannotCreate;
}

int CHighScoreTable::ReadFile(const CWideString& folder) {
  // Cleared first, so failures before Parse leave an empty table.
  Clear();
  CWideString path;
  if (!BuildHighScoresPath(folder, path)) return kPathTooLong;
  std::vector<uint8_t> bytes;
  const int read = ReadOwnFile(path.ToUtf8(), bytes, kMaxScoreListBytes, kTableKind);
  if (read == -3) return kCannotOpen;
  if (read == kCannotReadNow) return kNotNow;
  if (read < 0) return kBadText;
  if (bytes.empty()) return kOk;  // an empty file is an empty table
  return Parse(std::string(bytes.begin(), bytes.end())) ? kOk : kBadText;
}

bool KeepUnusableHighScoresAside(const CWideString& folder) {
  CWideString path;
  if (!BuildHighScoresPath(folder, path)) return false;
  const std::string file = path.ToUtf8();
  std::vector<uint8_t> bytes;
  const char* how = nullptr;
  const int read = ReadOwnFile(file, bytes, kMaxScoreListBytes, kTableKind);
  // A readable file is parsed into a throwaway table of capacity 0. Only a parse failure counts as
  // unusable, not a wrong digest, and an empty file stays where it is.
  if (read == 0) {
    CHighScoreTable table(0, CWideString());
    if (!bytes.empty() && !table.Parse(std::string(bytes.begin(), bytes.end()))) how = HowItFailed(-10);
  } else if (read != -3 && read != kCannotReadNow) {
    how = HowItFailed(read);
  }
  // True only when something was unusable and KeepAsideAndTell reports success.
  return how != nullptr && KeepAsideAndTell(file, kTableKind, how);
}

CHighScoreTable TesselScoreTable(const CHighScoreList& list) {
  CHighScoreTable table(kTesselScoreCapacity, kTesselScoreSalt);
  table.SetHeader(kTesselScoreGameId, kTesselScoreVersion, kTesselScoreTitle);
  // At most kMaxEntries entries are read, whatever count the list reports.
  const int count = std::min(list.GetCount(), CHighScoreList::kMaxEntries);
  for (int i = 0; i < count; ++i) {
    CWideString name;
    int32_t score = 0;
    // Entries that AddRecord refuses, such as empty names or names holding '|', are left out.
    if (list.GetEntry(i, name, score)) table.AddRecord(name, score);
  }
  // Sorting and trimming leave at most kTesselScoreCapacity records, best first.
  table.SortAndTrim();
  return table;
}

int SaveAndExportHighScores(const CHighScoreList& list, CInoFile& store, const CWideString& folder) {
  list.Save(store);
  // The store is written first, and only the file's result is returned.
  return TesselScoreTable(list).WriteFile(folder, false);
}
