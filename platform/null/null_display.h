// The null display: the back buffer without a screen. It keeps the last
// frame drawn (the buffer itself), counts flips, runs the script player at
// each flip, and can pretend what a device display does for tests (flip
// pacing, lost surfaces, a failing open).
#pragma once

#include <atomic>
#include <memory>

#include "platform/kit/display.h"

namespace plat {

class ScriptPlayer;

class NullDisplay : public Display {
 public:
  explicit NullDisplay(std::shared_ptr<ScriptPlayer> player = nullptr);
  ~NullDisplay() override;

  uint32_t Capabilities() const override { return caps_; }
  ZRESULT Status() const override { return lost_ ? ZE_SURFACELOST : Z_OK; }
  ZRESULT Restore() override;

  // Test hooks.
  void SetCapabilities(uint32_t caps) { caps_ = caps; }
  // Status reports lost surfaces until Restore (the pixels stay).
  void LoseSurfaces() { lost_ = true; }
  // The next Open fails with `code` (once).
  void FailNextOpen(ZRESULT code) { failOpen_ = code; }
  // Frames shown (flips while not suspended).
  uint32_t PresentCount() const { return presents_; }

 protected:
  ZRESULT OnOpen() override;
  ZRESULT Present() override;
  void OnFrame() override;

 private:
  std::shared_ptr<ScriptPlayer> player_;
  uint32_t caps_ = 0;
  std::atomic<bool> lost_{false};
  ZRESULT failOpen_ = Z_OK;
  uint32_t presents_ = 0;
};

}  // namespace plat
