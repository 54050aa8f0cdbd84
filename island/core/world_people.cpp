#include "island/core/world_people.h"

#include "framework/core/stores.h"
#include "island/core/boss_ai.h"
#include "island/core/human.h"
#include "island/core/island_ai.h"
#include "island/core/island_world.h"
#include "island/core/mailbox.h"

namespace {

CMailbox g_Inbox;
CMailbox g_Outbox;

CMapItem* MakePrototype(CIslandWorld& world) {
  auto* prototype = new CHuman;
  if (ZFailed(prototype->LoadHumanType(HumanStore().FindSection("human_1"), 0, 0))) {
    delete prototype;
    return nullptr;
  }
  world.SetPersonPrototype(prototype, prototype->jobs_for_man_per_day[0], prototype->jobs_for_man_per_day[1]);
  return prototype;
}

CMapItem* ClonePerson(CIslandWorld& world) {
  const auto* prototype = dynamic_cast<const CHuman*>(world.GetPersonPrototype());
  if (prototype == nullptr) return nullptr;
  auto* person = new CHuman;
  if (ZFailed(person->CloneFrom(*prototype, 0, 0))) {
    delete person;
    return nullptr;
  }
  return person;
}

// The world takes these over itself (SetIslandAi, SetBoss).
CWorldAgent* MakeIslandAi(CIslandWorld&) { return new CIslandAi; }

CWorldAgent* MakeBoss(CIslandWorld&) {
  auto* boss = new CBossAi;
  boss->SetMailboxes(&g_Inbox, &g_Outbox);
  return boss;
}

void LoadMailboxes(CIslandWorld&) {
  g_Inbox.DeleteAll();
  g_Outbox.DeleteAll();
  g_Inbox.Load(&UserStore(), "messages");
  g_Outbox.Load(&LandscapeStore(), "boss_outbox");
}

// The user store holds the letters of the inbox and of no other mailbox:
// every old letter section goes first, so that none left behind (a second
// section of an id, an id written with leading zeros) is found instead of
// the one saved now.
void SaveInbox(CIslandWorld&, CInoFile& store) {
  store.DeleteNumberedSections("_msg");
  g_Inbox.Save(&store);
}

}  // namespace

void InstallWorldPeople() {
  ZWorldMakers makers = GetWorldMakers();
  makers.personPrototype = MakePrototype;
  makers.clonePerson = ClonePerson;
  makers.islandAi = MakeIslandAi;
  makers.boss = MakeBoss;
  makers.mailboxes = LoadMailboxes;
  makers.saveInbox = SaveInbox;
  SetWorldMakers(makers);
}

CMailbox& IslandInbox() { return g_Inbox; }
CMailbox& BossOutbox() { return g_Outbox; }
