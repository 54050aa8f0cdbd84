/*
 * Stores mail as one data-store section per message, named from its id, plus one section per
 * mailbox that holds the id range to scan. CMailMessage reads and writes its own section and
 * remembers its store, so Save(nullptr) and DeleteSection can find it again by name.
 * CMailbox::Load rebuilds the list from the sections in range, AddMessage keeps it sorted by
 * date[0], and Trim, which Save runs first, cuts the list to the limit, deletes the cut messages'
 * sections and rewrites the range. Ids come from the counter that NextId keeps in the section
 * "messages".
 */
#include "island/core/mailbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"

namespace {
constexpr ZRESULT kMailFail = static_cast<ZRESULT>(0xC8660001u);
constexpr char kInboxSection[] = "messages";

std::string MessageSectionName(uint32_t id) {
  char name[32];
  // Example: id 42 gives "42_msg", which MessageIdOf turns back into 42.
  std::snprintf(name, sizeof name, "%lu_msg", static_cast<unsigned long>(id));
  return name;
}

// A new writable section in the store's first document (one is made for an
// empty store).
CInoSection* NewSection(CInoFile& store, const char* name) {
  if (store.GetDocumentCount() == 0) store.NewDocument(store.IsScrambled());
  // The new section is added to document 0.
  return store.GetSection(store.AddSection(0, name, CInoFile::kSectionRoom));
}

// The id of a section named "<digits>_msg", or 0.
uint32_t MessageIdOf(const char* name) { return SectionNumber(name, "_msg"); }
}  // namespace

// --- CMailMessage ----------------------------------------------------------------------

uint32_t CMailMessage::NextId() {
  CInoFile& store = UserStore();
  CInoSection* s = store.FindSection(kInboxSection);
  if (s == nullptr) {
    s = NewSection(store, kInboxSection);
    // A new counter hands out 1 now and stores 2 for the next call.
    if (s != nullptr) s->SetUInt("last_msg_id", 2);
    return 1;
  }
  // Otherwise the stored value is returned and that value plus 1 is stored; a missing key gives 0.
  // Example: a stored 7 returns 7 and leaves 8.
  uint32_t id = s->GetUInt("last_msg_id", 0);
  s->DeleteKey("last_msg_id");
  s->SetUInt("last_msg_id", id + 1);
  return id;
}

ZRESULT CMailMessage::Fill(uint32_t f, const CWideString& subj, const CWideString& body, const int* when) {
  id = NextId();
  flags = f;
  subject = subj;
  text = body;
  if (when != nullptr) {
    // The caller's array must hold 8 ints in the layout built below; date[0] is the value sorting
    // reads.
    std::copy(when, when + 8, date);
  } else {
    CGameTimeSplit t;
    g_GameClock.SplitTime(t);
    const int now[8] = {static_cast<int>(t.total), t.hour, t.minute, t.second, t.dayOfMonth, t.month, t.year,
                        t.absoluteDay};
    std::copy(now, now + 8, date);
  }
  return 0;
}

ZRESULT CMailMessage::Load(CInoSection* s) {
  if (s == nullptr) return kMailFail;
  section = s;
  store = s->GetStore();
  // Current values are the defaults, so missing keys keep them.
  id = s->GetUInt("msgID", id);
  flags = s->GetUInt("flags", flags);
  bool hasSubject = s->GetString("subject", subject);
  bool hasText = s->GetString("text", text);
  int when[8];
  // The date is taken only when date_time, subject and text all read; otherwise the previous date
  // stays.
  if (s->GetEightInts("date_time", when) && hasSubject && hasText) std::copy(when, when + 8, date);
  return 0;
}

ZRESULT CMailMessage::Save(CInoSection* target) {
  if (id == 0) return kMailFail;
  if (target != nullptr) {
    section = target;
    // The given section becomes the message's own and is cleared of any other keys first.
    target->Clear();
  } else {
    if (store == nullptr) return kMailFail;
    // The section of this id is deleted before a new one is added, so saving again replaces it
    // rather than adding another.
    DeleteSection();
    section = NewSection(*store, MessageSectionName(id).c_str());
    if (section == nullptr) return kMailFail;
  }
  section->SetUInt("msgID", id);
  section->SetUInt("flags", flags);
  section->SetString("subject", subject);
  section->SetString("text", text);
  section->SetEightInts("date_time", date);
  return 0;
}

ZRESULT CMailMessage::DeleteSection() {
  // Id 0 is never saved, so there is nothing to delete.
  if (id == 0) return 0;
  if (store == nullptr) return kMailFail;
  int index = store->FindSectionIndex(MessageSectionName(id).c_str());
  if (index >= 0) store->DeleteSection(index);
  // The pointer is cleared even when no section was found.
  section = nullptr;
  return 0;
}

// --- CMailbox -------------------------------------------------------------------------------

ZRESULT CMailbox::Load(CInoFile* store, const char* name) {
  if (store == nullptr || name == nullptr) return kMailFail;
  m_pSection = store->FindSection(name);
  if (m_pSection == nullptr) {
    m_pSection = NewSection(*store, name);
    if (m_pSection == nullptr) return kMailFail;
    // A new mailbox gets the empty range from 1 up to, but not including, 1.
    m_pSection->SetUInt("last_msg_id", 1);
  }
  // Ids from start up to, but not including, last_msg_id are taken.
  uint32_t start = m_pSection->GetUInt("start_msg_id", 1), end = m_pSection->GetUInt("last_msg_id", 0);
  DeleteAll();
  // The sections that exist, in id order; the first of a name is the one a
  // lookup would find.
  std::vector<std::pair<uint32_t, CInoSection*>> found;
  for (int i = 0; i < store->GetSectionCount(); ++i) {
    CInoSection* s = store->GetSection(i);
    if (s == nullptr) continue;
    uint32_t id = MessageIdOf(s->GetName());
    if (id != 0 && id >= start && id < end) found.emplace_back(id, s);
  }
  // The sort is stable, so among sections with one id the first in store order comes first and is
  // the one kept below.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  uint32_t largest = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i > 0 && found[i].first == found[i - 1].first) continue;
    auto* m = new CMailMessage;
    m->Load(found[i].second);
    // The section's name is the id: a damaged or missing msgID must not
    // make the letter vanish (id 0 is never saved) or take another's place.
    m->id = found[i].first;
    AddMessage(m);
    largest = std::max(largest, found[i].first);
  }
  m_nStartId = start;
  // Example: start 1 with sections 3, 5 and 9 sets m_nEndId to 10; with none found it is 1.
  m_nEndId = largest + 1;
  if (m_pSection->IsWritable()) WriteRange(start, largest);
  return 0;
}

void CMailbox::WriteRange(uint32_t start, uint32_t last) {
  m_nStartId = start;
  m_nEndId = last + 1;
  if (m_pSection == nullptr || !m_pSection->IsWritable()) return;
  // Clear removes every key of the mailbox section, not only the two written back; on the section
  // "messages" this includes the counter NextId reads, which becomes last + 1.
  m_pSection->Clear();
  m_pSection->SetUInt("start_msg_id", start);
  m_pSection->SetUInt("last_msg_id", last + 1);
}

ZRESULT CMailbox::Save(CInoFile* store) {
  Trim();
  for (CMailMessage* m : m_Messages) {
    // Each message is pointed at this store before saving, so loaded and new messages go to the
    // same place; a failure on one message is ignored.
    m->store = store;
    m->Save(nullptr);
  }
  return 0;
}

void CMailbox::Trim() {
  if (m_nOrder != 0) {
    const int order = m_nOrder;
    std::stable_sort(m_Messages.begin(), m_Messages.end(), [order](const CMailMessage* a, const CMailMessage* b) {
      return order > 0 ? a->GetTotalSeconds() > b->GetTotalSeconds() : a->GetTotalSeconds() < b->GetTotalSeconds();
    });
  }
  // Removes from the end down to index m_nLimit + 1, so with limit 20 the 21 messages at indices 0
  // to 20 remain; removed messages lose their sections too.
  for (int i = m_Messages.GetSize() - 1; i > m_nLimit; --i) RemoveAt(i);
  // An empty mailbox writes start_msg_id 1000000 and last_msg_id 1.
  uint32_t start = kEmptyStart, last = 0;
  for (const CMailMessage* m : m_Messages) {
    start = std::min(start, m->id);
    last = std::max(last, m->id);
  }
  WriteRange(start, last);
}

ZRESULT CMailbox::AddMessage(CMailMessage* message) {
  if (message == nullptr) return kMailFail;
  int at = m_Messages.GetSize();
  if (m_nOrder != 0) {
    for (int i = 0; i < m_Messages.GetSize(); ++i) {
      uint32_t other = m_Messages[i]->GetTotalSeconds(), mine = message->GetTotalSeconds();
      // Inserts before the first message that is strictly older (order > 0) or strictly newer
      // (order < 0), so a message with an equal date goes after the existing ones.
      if ((m_nOrder > 0 && other < mine) || (m_nOrder < 0 && other > mine)) {
        at = i;
        break;
      }
    }
  }
  m_Messages.InsertAt(at, message);
  return 0;
}

CMailMessage* CMailbox::Find(uint32_t id) const {
  for (CMailMessage* m : m_Messages)
    if (m->id == id) return m;
  return nullptr;
}

void CMailbox::RemoveAt(int index) {
  CMailMessage* m = m_Messages[index];
  // DeleteSection needs the message's store; without one the section stays and only the object
  // goes.
  m->DeleteSection();
  m_Messages.RemoveAt(index);
  delete m;
}

ZRESULT CMailbox::DeleteMessage(uint32_t id, bool remove) {
  for (int i = 0; i < m_Messages.GetSize(); ++i) {
    if (m_Messages[i]->id != id) continue;
    // Only the first message with that id is affected; without remove it stays in the list, marked
    // kMailDeleted.
    if (remove)
      RemoveAt(i);
    else
      m_Messages[i]->flags |= kMailDeleted;
    return 0;
  }
  return kMailFail;
}

int CMailbox::DeleteMatching(bool remove, uint32_t a, uint32_t b, uint32_t c) {
  int n = 0;
  // Walks backwards so that RemoveAt does not shift entries still to be visited.
  for (int i = m_Messages.GetSize() - 1; i >= 0; --i) {
    // A match needs flags sharing at least one bit with each of a, b and c; a mask of 0 matches
    // nothing, so an unused mask must be all bits, for example 0xFFFFFFFF.
    if (!Matches(m_Messages[i], a, b, c)) continue;
    ++n;
    if (remove)
      RemoveAt(i);
    else
      m_Messages[i]->flags |= kMailDeleted;
  }
  return n;
}

int CMailbox::QueryMessages(CPointerArray<CMailMessage*>& out, uint32_t a, uint32_t b, uint32_t c) const {
  // out is cleared first and receives pointers the mailbox still owns; the result is always 1.
  out.RemoveAll();
  for (CMailMessage* m : m_Messages)
    if (Matches(m, a, b, c)) out.Add(m);
  return 1;
}

int CMailbox::CountMessages(uint32_t a, uint32_t b, uint32_t c) const {
  int n = 0;
  for (const CMailMessage* m : m_Messages)
    if (Matches(m, a, b, c)) ++n;
  return n;
}
