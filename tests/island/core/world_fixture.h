// A small world for the island model's tests: items that log the messages
// they get and answer as told, an island behaviour that keeps registrations,
// and description sections built in a private store.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "island/core/island_world.h"

namespace world_test {

using Log = std::vector<std::string>;

inline std::string Entry(const char* who, const CGameMessage* m) {
  return std::string(who) + ":" + std::to_string(m->m_nType) + "/" + std::to_string(m->m_nParam);
}

// An item (or, with kind 2, a person) that logs what it gets.
class TestItem : public CMapItem {
 public:
  TestItem(const char* name, Log* log, int kind = kItemBuilding) : m_sName(name), m_pLog(log) { m_nKind = kind; }
  ~TestItem() override {
    if (m_pLog) m_pLog->push_back(m_sName + ":deleted");
  }
  int OnGameMessage(CGameMessage* m) override {
    if (m_pLog) m_pLog->push_back(Entry(m_sName.c_str(), m));
    if (m_OnMessage) m_OnMessage(m);
    return m_nTakes;
  }
  int ProcessEvents(int) override { return m_nEventResult; }
  int AskToLeave() override { return m_bLeaves; }
  void ForgetObject(const void* object) override {
    if (m_pTarget == object) m_pTarget = nullptr;
    CMapItem::ForgetObject(object);
  }
  void SetRect(int l, int t, int r, int b) { m_Rect = ZItemRect{l, t, r, b}; }

  std::string m_sName;
  Log* m_pLog;
  int m_nTakes = 0;
  int m_nEventResult = 0;
  int m_bLeaves = 0;
  CMapItem* m_pTarget = nullptr;  // a back-pointer the world must clear
  std::function<void(CGameMessage*)> m_OnMessage;
};

// Fixed people counts for an item.
class FixedBehaviour : public CBehaviour {
 public:
  FixedBehaviour(int people, int capacity, int housing) : m_nPeople(people), m_nCapacity(capacity), m_nHousing(housing) {}
  int AddPeople(int n) override {
    int take = std::min(n, m_nCapacity - m_nPeople);
    m_nPeople += take;
    return n - take;
  }
  int RemovePeople(int n) override {
    int out = std::min(n, m_nPeople);
    m_nPeople -= out;
    return n - out;
  }
  int GetPeopleCount() const override { return m_nPeople; }
  int GetCapacity() const override { return m_nCapacity; }
  int GetHousing() const override { return m_nHousing; }
  int m_nPeople, m_nCapacity, m_nHousing;
};

// The island behaviour: logs, keeps the people that named it, and runs a
// hook on each message.
class TestAi : public CWorldAgent {
 public:
  explicit TestAi(Log* log) : m_pLog(log) {}
  int HandleEvent(CGameMessage* m) override {
    m_pLog->push_back(Entry("ai", m));
    if (m->m_pSender != nullptr && m->m_pSender != kIslandAi) m_Registered.push_back(m->m_pSender);
    if (m_OnMessage) m_OnMessage(m);
    return 1;
  }
  void Update() override { ++m_nUpdates; }
  void ForgetObject(const void* object) override {
    const auto* item = static_cast<const CMapItem*>(object);
    m_Registered.erase(std::remove(m_Registered.begin(), m_Registered.end(), item), m_Registered.end());
  }
  Log* m_pLog;
  std::vector<const CMapItem*> m_Registered;
  int m_nUpdates = 0;
  std::function<void(CGameMessage*)> m_OnMessage;
};

}  // namespace world_test
