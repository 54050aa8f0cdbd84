// Plays a parsed script into the null drivers: input goes to the main
// window's queue, frame dumps are taken from the display's back buffer.
//
// Time is counted in frames: every flip of the display is one frame, and so
// is every idle wait of the main window (a program that draws nothing while
// it is in the background still moves the script on). The events of frame
// N run right after the N-th frame: at the flip for dumps (the back buffer
// then holds exactly frame N), and input is queued for the window to read.
// Events of frame 0 run when the window is first polled.
//
// A script that neither quits nor closes gets a close one frame after its
// end. A program still running kEndGraceFrames frames after the script's
// last event gets a quit (exit code 0), so a scripted run always ends.
//
// While a player exists the process runs in virtual time (system/time.h,
// kit/frame_timer.h).
//
// Threads: OnFlip runs on the thread that flips, Pump and IdleFrame on the
// window thread; the player serialises them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/null/script.h"

namespace plat {

class NullDisplay;
class NullMainWindow;

constexpr uint32_t kEndGraceFrames = 600;

class ScriptPlayer {
 public:
  // `dumpDir` "" = the current directory; `log` prints each event to stdout.
  ScriptPlayer(Script script, std::string dumpDir, bool log);
  ~ScriptPlayer();
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // The drivers the script drives (null detaches; the drivers detach
  // themselves when destroyed).
  void AttachDisplay(NullDisplay* d);
  void AttachWindow(NullMainWindow* w);

  // A flip ended frame N: run what is due.
  void OnFlip();
  // Run what is due without moving time.
  void Pump();
  // An idle wait of `ms`: one frame passes (and ms of virtual time). False
  // when the player has nothing left to do (the window then really waits).
  bool IdleFrame(uint32_t ms);

  uint32_t Frame() const;
  // All events ran (the grace quit may still come).
  bool Done() const;
  // Dumps taken so far: "name crc frame" lines, as in frames.txt.
  std::string DumpLog() const;

 private:
  void RunDueLocked();
  void Run(const ScriptEvent& e);
  void Log(const ScriptEvent& e, const std::string& extra);

  mutable std::mutex mutex_;
  Script script_;
  std::string dumpDir_;
  bool log_;
  size_t next_ = 0;
  uint32_t frame_ = 0;
  uint32_t lastEventFrame_ = 0;
  bool graceQuit_ = false;
  bool ownsVirtualTime_ = false;
  int penX_ = 0, penY_ = 0;  // last pen point (back buffer)
  int loggedLine_ = 0;
  NullDisplay* display_ = nullptr;
  NullMainWindow* window_ = nullptr;
  std::string dumps_;
};

}  // namespace plat
