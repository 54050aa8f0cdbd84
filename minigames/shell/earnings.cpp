/*
 * Names the two games' report entries and hands a report to AppendPlugInReport with the program
 * folder.
 */
#include "minigames/shell/earnings.h"

#include "suite/game_services.h"

const CGameEarnings kTesselEarnings = {"Tessel II", "wood"};
const CGameEarnings kPaddleEarnings = {"Pingrove II", "brick"};

ZRESULT WriteGameReport(const CGameEarnings& game, int32_t amount) {
  return AppendPlugInReport(game.pluginName, game.resource, amount, GetProgramFolder());
}
