// Mail on the island. CMailMessage is one message (id, date, subject, text,
// flags); CMailbox a sorted list of them kept in sections of a data store:
// one section per mailbox with the id range (start_msg_id, last_msg_id) and
// one section "%lu_msg" per message.
//
// The island has two mailboxes: the inbox, "messages" of the user-settings
// store, which the player reads, and the boss's outbox, "boss_outbox" of the
// landscape store. Message ids come from one counter, the key last_msg_id
// of the user-settings store's section "messages".
//
// Threads: game thread and window thread, under the application lock.
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "platform/system/types.h"

class CInoSection;
class CInoFile;

enum : uint32_t {
  kMailValid = 0x1,
  kMailDeleted = 0x4,
  kMailMessage = 0x10,
  kMailAlert = 0x20,
  kMailInfo = 0x40,
  kMailRead = 0x100,
  kMailUnread = 0x200,
};
// What the boss posts: a valid, unread message.
constexpr uint32_t kMailFromBoss = kMailUnread | kMailMessage | kMailValid;

class CMailMessage {
 public:
  CMailMessage() = default;
  virtual ~CMailMessage() = default;

  // id := NextId(); date := the given one or the game clock's present time. 0.
  ZRESULT Fill(uint32_t flags, const CWideString& subject, const CWideString& text, const int* date = nullptr);
  // The next id from the user-settings store (a new counter starts at 1).
  static uint32_t NextId();
  // 0 with a section (keys it lacks keep their values), else 0xC8660001.
  ZRESULT Load(CInoSection* section);
  // Into the given section (cleared first), or a new "%lu_msg" section of
  // the message's store that replaces the old one. 0xC8660001 for id 0 or
  // no store.
  ZRESULT Save(CInoSection* section);
  // Deletes the "%lu_msg" section from the store: 0 (also for id 0),
  // 0xC8660001 without store.
  ZRESULT DeleteSection();
  uint32_t GetTotalSeconds() const { return static_cast<uint32_t>(date[0]); }

  uint32_t id = 0;
  int date[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  CWideString subject;
  CWideString text;
  uint32_t flags = 0;
  CInoSection* section = nullptr;
  CInoFile* store = nullptr;
};

class CMailbox {
 public:
  static constexpr uint32_t kEmptyStart = 1000000;

  CMailbox() = default;
  virtual ~CMailbox() { DeleteAll(); }
  CMailbox(const CMailbox&) = delete;
  CMailbox& operator=(const CMailbox&) = delete;

  // The messages whose sections exist in the range the mailbox section
  // names (only sections that exist are visited: a corrupt range costs
  // nothing), each with the id its section's name gives ("%lu_msg"),
  // whatever its msgID says. The mailbox section is created when absent.
  ZRESULT Load(CInoFile* store, const char* name);
  // Trim, then every message is saved into the store.
  ZRESULT Save(CInoFile* store);
  // Sorts, keeps the first limit + 1 messages and rewrites the range keys.
  void Trim();
  // Sorted insert: order 1 newest first, -1 oldest first, 0 arrival order;
  // equal dates keep their arrival order. The mailbox takes the message.
  ZRESULT AddMessage(CMailMessage* message);
  ZRESULT DeleteMessage(uint32_t id, bool remove);
  int DeleteMatching(bool remove, uint32_t a, uint32_t b, uint32_t c);
  int QueryMessages(CPointerArray<CMailMessage*>& out, uint32_t a, uint32_t b, uint32_t c) const;
  int CountMessages(uint32_t a, uint32_t b, uint32_t c) const;
  bool HasMatching(uint32_t a, uint32_t b, uint32_t c) const { return CountMessages(a, b, c) > 0; }
  // Deletes the message objects (not their sections).
  void DeleteAll() { DeleteAndRemoveAll(m_Messages); }

  int GetCount() const { return m_Messages.GetSize(); }
  CMailMessage* GetAt(int i) const { return m_Messages[i]; }
  CMailMessage* Find(uint32_t id) const;
  CInoSection* GetSection() const { return m_pSection; }

  int m_nOrder = 1;
  int m_nLimit = 20;
  uint32_t m_nStartId = 0, m_nEndId = 0;

 private:
  static bool Matches(const CMailMessage* m, uint32_t a, uint32_t b, uint32_t c) {
    return (m->flags & a) && (m->flags & b) && (m->flags & c);
  }
  void RemoveAt(int index);  // section and object
  void WriteRange(uint32_t start, uint32_t last);

  CPointerArray<CMailMessage*> m_Messages;
  CInoSection* m_pSection = nullptr;
};
