// CGameMessage: the small records buildings, people and the island behaviour
// post into the world's queue (CIslandWorld::PostMessage) and the world
// delivers once per tick (CIslandWorld::DispatchMessages). A sender or
// receiver is an item, kIslandAi (the island behaviour) or null (receiver:
// whoever takes it; sender: nobody to answer).
#pragma once

#include "island/core/map_item.h"

// The island behaviour as sender or receiver.
CMapItem* const kIslandAi = reinterpret_cast<CMapItem*>(static_cast<intptr_t>(-1));

enum : int {
  kMsgNewParticipant = 1,
  kMsgRefuse = 2,
  kMsgAnswer = 4,
  kMsgOfferPlaces = 8,
  kMsgDawn = 16,
  kMsgDay = 32,
  kMsgDusk = 64,
  kMsgNight = 128,
  kMsgPlaceNearby = 256,
  kMsgFindBuilding = 512,
  kMsgAskBuilding = 1024,
  kMsgAskFreePlaces = 2048,
  kMsgTargetCell = 4096,
  kMsgPersonLeft = 8192,
  kMsgExitCell = 0x20000,
  kMsgNearby = 0x40000,
  kMsgTalkOrder = 0x80000,
  kMsgReply = 0x100000,
};

class CGameMessage {
 public:
  CGameMessage() = default;
  CGameMessage(int type, int param, CMapItem* sender, CMapItem* receiver) { Set(type, param, sender, receiver); }
  CGameMessage(int type, int param, ZCell point, int radius, CMapItem* sender, CMapItem* receiver) {
    Set(type, param, point, radius, sender, receiver);
  }
  CGameMessage(int type, int param, ZCell point, int radius, ZCell second, CMapItem* sender, CMapItem* receiver) {
    Set(type, param, point, radius, second, sender, receiver);
  }
  virtual ~CGameMessage() = default;

  void Set(int type, int param, CMapItem* sender, CMapItem* receiver) {
    Set(type, param, ZCell{}, 0, ZCell{}, sender, receiver);
  }
  void Set(int type, int param, ZCell point, int radius, CMapItem* sender, CMapItem* receiver) {
    Set(type, param, point, radius, ZCell{}, sender, receiver);
  }
  void Set(int type, int param, ZCell point, int radius, ZCell second, CMapItem* sender, CMapItem* receiver) {
    m_nType = type;
    m_nParam = param;
    m_Point = point;
    m_Point2 = second;
    m_nRadius = radius;
    m_pSender = sender;
    m_pReceiver = receiver;
  }
  void CopyFrom(const CGameMessage& o) {
    Set(o.m_nType, o.m_nParam, o.m_Point, o.m_nRadius, o.m_Point2, o.m_pSender, o.m_pReceiver);
  }

  int m_nType = 0;
  int m_nParam = 0;
  ZCell m_Point;
  ZCell m_Point2;
  int m_nRadius = 0;
  CMapItem* m_pSender = nullptr;
  CMapItem* m_pReceiver = nullptr;
};
