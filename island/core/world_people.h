// The people's side of the island world: the person prototype of the human
// store's "human_1" and the persons copied from it, the island behaviour,
// the boss, and the two mailboxes the boss works with (the player's inbox
// "messages" of the user settings and the boss's "boss_outbox" of the
// landscape store).
#pragma once

class CMailbox;

// Makes every world created from now on a peopled one (see SetWorldMakers).
void InstallWorldPeople();

CMailbox& IslandInbox();
CMailbox& BossOutbox();
