/*
 * Plays the display side of the null drivers: a one-shot open failure, a lost-surface flag that
 * Restore clears, a count of presents, and a hand-off of each frame to the script player when one
 * is attached.
 */
#include "platform/null/null_display.h"

#include "platform/kit/frame_timer.h"
#include "platform/null/script_player.h"

namespace plat {

// Registers with the player so it can reach this display while frames are scripted; the shared
// pointer keeps the player alive as long as the display.
NullDisplay::NullDisplay(std::shared_ptr<ScriptPlayer> player) : player_(std::move(player)) {
  if (player_) player_->AttachDisplay(this);
}

NullDisplay::~NullDisplay() {
  // Closes before detaching, so anything the close triggers still finds the display attached.
  Close();
  if (player_) player_->AttachDisplay(nullptr);
}

ZRESULT NullDisplay::Restore() {
  lost_ = false;
  return Z_OK;
}

ZRESULT NullDisplay::OnOpen() {
  // The stored failure is read and then reset, so only the first Open after FailNextOpen fails and
  // the one after it returns Z_OK.
  const ZRESULT r = failOpen_;
  failOpen_ = Z_OK;
  lost_ = false;
  return r;
}

ZRESULT NullDisplay::Present() {
  ++presents_;
  return Z_OK;
}

void NullDisplay::OnFrame() {
  if (!player_) return;
  // Marks the calling thread as the one that drives virtual frames before the player acts on the
  // flip.
  NoteVirtualFrameThread();
  player_->OnFlip();
}

}  // namespace plat
