// CHumanAi: the behaviour of a person. Each AI update (every 11th tick of
// its person) it decides what an idle person does: walk somewhere, look for
// work in a building, look for company and talk, rest with a work animation,
// enter a building or leave the island. It talks to buildings, to the island
// behaviour and to other persons through game messages.
//
// The offers and answers it keeps name their senders; ForgetObject drops
// those of an object that leaves the world, and a sender is checked to be
// still in the world before it is used.
#pragma once

#include <vector>

#include "island/core/behaviour.h"
#include "island/core/map_item.h"

class CHuman;

// Ticks per second of the island: talk and rest times are given in seconds.
constexpr int kIslandTickRate = 30;

class CHumanAi : public CBehaviour {
 public:
  explicit CHumanAi(CHuman* person);

  void Update() override;
  int HandleEvent(CGameMessage* message) override;
  void ForgetObject(const void* object) override;
  // The world wants one person fewer: ask the island behaviour for an exit.
  // 0 while busy or leaving or without a world, else 1.
  int RequestLeave();

  struct Offer {
    ZCell point;
    CMapItem* sender = nullptr;
  };
  const std::vector<Offer>& GetReplies() const { return m_Replies; }
  const std::vector<Offer>& GetCompany() const { return m_Company; }
  CMapItem* GetTargetBuilding() const { return m_pTarget; }

  int m_nWait = 0;
  int m_bLeaving = 0;
  int m_bBusy = 0;
  int m_nTalkTime = 0;
  ZCell m_TalkCell, m_FacingCell;
  ZCell m_LastCell{-1, -1};
  int m_nStuck = 10;
  int m_nHops = 0;

 private:
  int WalkToRandomCell();
  void Choose();
  void TakeReply();
  void ArrangeTalk();
  void Post(int type, int param, ZCell point, int radius, CMapItem* receiver, ZCell second = ZCell{});

  CHuman* m_pPerson;
  std::vector<Offer> m_Replies;
  std::vector<Offer> m_Company;
  CMapItem* m_pTarget = nullptr;
};
