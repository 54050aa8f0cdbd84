/*
 * Plays a parsed script into the null window and display as frames pass. OnFlip and IdleFrame each
 * add one frame, and Pump adds none. All three then call RunDueLocked, which runs every event that
 * is due, in vector order, through Run, and sends one quit once the grace period after the last
 * event has passed. Every member is guarded by mutex_, which IdleFrame releases while it moves
 * virtual time so that flipping threads can get in.
 */
#include "platform/null/script_player.h"

#include <cstdio>

#include "platform/kit/frame_timer.h"
#include "platform/null/frame_dump.h"
#include "platform/null/null_display.h"
#include "platform/null/null_window.h"
#include "platform/system/messages.h"
#include "platform/system/time.h"

namespace plat {

ScriptPlayer::ScriptPlayer(Script script, std::string dumpDir, bool log)
    : script_(std::move(script)), dumpDir_(std::move(dumpDir)), log_(log) {
  // Appended after every parsed event, so it keeps the vector's order. With lastFrame 50 the close
  // runs at frame 51.
  if (!script_.endsItself) {
    ScriptEvent close;
    close.kind = ScriptEvent::Kind::kClose;
    close.frame = script_.lastFrame + 1;
    close.source = "close (end of script)";
    script_.events.push_back(close);
  }
  // The player turns virtual time on only if it is off, and remembers doing so. The destructor
  // then turns off only what this player turned on.
  if (!IsVirtualTime()) {
    SetVirtualTime(true);
    ownsVirtualTime_ = true;
  }
}

ScriptPlayer::~ScriptPlayer() {
  if (ownsVirtualTime_) SetVirtualTime(false);
}

void ScriptPlayer::AttachDisplay(NullDisplay* d) {
  std::lock_guard<std::mutex> lock(mutex_);
  display_ = d;
}

void ScriptPlayer::AttachWindow(NullMainWindow* w) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = w;
}

void ScriptPlayer::OnFlip() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++frame_;
  RunDueLocked();
}

void ScriptPlayer::Pump() {
  std::lock_guard<std::mutex> lock(mutex_);
  RunDueLocked();
}

bool ScriptPlayer::IdleFrame(uint32_t ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once the grace quit has been sent, false lets the window really wait instead of adding
    // frames.
    if (graceQuit_) return false;
    ++frame_;
  }
  // Outside the lock: moving time lets other threads run their ticks, and
  // they may flip.
  AdvanceVirtualTime(static_cast<uint64_t>(ms) * 1000u);
  std::lock_guard<std::mutex> lock(mutex_);
  RunDueLocked();
  return true;
}

uint32_t ScriptPlayer::Frame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frame_;
}

bool ScriptPlayer::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_ >= script_.events.size();
}

std::string ScriptPlayer::DumpLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dumps_;
}

void ScriptPlayer::RunDueLocked() {
  // Until the window exists, events wait while frame_ still counts. Events that fall due meanwhile
  // all run together at the first call after creation.
  if (!window_ || !window_->IsCreated()) return;
  // The loop stops at the first event not yet due, which relies on events being in order of frame.
  while (next_ < script_.events.size() && script_.events[next_].frame <= frame_) {
    const ScriptEvent& e = script_.events[next_++];
    // The grace period counts from the frame an event actually ran, not from its scheduled frame.
    // A last event run at frame 120 brings the quit at frame 720.
    lastEventFrame_ = frame_;
    Run(e);
  }
  if (next_ >= script_.events.size() && !graceQuit_ &&
      frame_ >= lastEventFrame_ + kEndGraceFrames) {
    graceQuit_ = true;
    if (log_) {
      std::printf("script: frame %u: the program is still running %u frames after the script "
                  "ended; quitting\n",
                  frame_, kEndGraceFrames);
      std::fflush(stdout);
    }
    window_->Inject(Message{kMsgQuit, 0, 0});
  }
}

void ScriptPlayer::Log(const ScriptEvent& e, const std::string& extra) {
  // One line per command (a tap or a drag makes several events).
  if (!log_ || (e.line > 0 && e.line == loggedLine_ && extra.empty())) return;
  loggedLine_ = e.line;
  if (e.line > 0)
    std::printf("script: frame %u (line %d): %s%s\n", frame_, e.line, e.source.c_str(),
                extra.c_str());
  else
    std::printf("script: frame %u: %s%s\n", frame_, e.source.c_str(), extra.c_str());
  std::fflush(stdout);
}

void ScriptPlayer::Run(const ScriptEvent& e) {
  using K = ScriptEvent::Kind;
  // Back-buffer points become window points for the display's orientation.
  auto toWindow = [this](int& x, int& y) {
    // Without an open display, the back-buffer point is passed on unchanged.
    if (display_ && display_->IsOpen()) display_->UnmapStylus(x, y);
  };
  switch (e.kind) {
    case K::kPen: {
      // The unmapped point is stored, so a later wheel without a point is mapped under the
      // orientation current at that time.
      penX_ = e.x;
      penY_ = e.y;
      int x = e.x, y = e.y;
      toWindow(x, y);
      if (e.down)
        window_->InjectPen(e.id, x, y);
      else
        window_->InjectHover(x, y);
      Log(e, "");
      break;
    }
    case K::kKey:
      window_->InjectKey(e.vk, e.down, e.repeat);
      Log(e, "");
      break;
    case K::kChars:
      window_->InjectChars(e.text);
      Log(e, "");
      break;
    case K::kWheel: {
      int x = e.hasPoint ? e.x : penX_, y = e.hasPoint ? e.y : penY_;
      toWindow(x, y);
      window_->InjectWheel(e.delta, x, y);
      Log(e, "");
      break;
    }
    case K::kActivate:
      window_->InjectActivate(e.down);
      Log(e, "");
      break;
    case K::kDesktop:
      window_->InjectDesktop(static_cast<DesktopInput>(e.id));
      if (!e.text.empty()) window_->InjectChars(e.text);
      Log(e, "");
      break;
    case K::kMessage:
      window_->Inject(e.msg);
      Log(e, "");
      break;
    case K::kQuit:
      window_->Inject(Message{kMsgQuit, static_cast<intptr_t>(e.code), 0});
      Log(e, "");
      break;
    case K::kClose:
      window_->Inject(Message{kMsgSysCommand, static_cast<intptr_t>(kSysCommandClose), 0});
      Log(e, "");
      break;
    case K::kDump: {
      char defName[32];
      // Zero-padded to six digits: frame 42 gives "frame_000042".
      std::snprintf(defName, sizeof defName, "frame_%06u", frame_);
      const std::string name = e.name.empty() ? std::string(defName) : e.name;
      const Surface* back = display_ ? display_->BackBuffer() : nullptr;
      // No line is added to dumps_ when there is no back buffer.
      if (!back) {
        Log(e, " -> no display is open, nothing dumped");
        break;
      }
      const uint32_t crc = FrameCrc32(*back);
      char line[160];
      // The log line is kept even if writing the file fails below; that failure only goes to
      // stderr.
      std::snprintf(line, sizeof line, "%s %08x %u\n", name.c_str(), crc, frame_);
      dumps_ += line;
      std::string error;
      if (!WriteFrameDump(*back, dumpDir_, name, frame_, crc, error)) {
        std::fprintf(stderr, "script: frame %u: dump %s: %s\n", frame_, name.c_str(),
                     error.c_str());
        std::fflush(stderr);
      }
      char extra[64];
      std::snprintf(extra, sizeof extra, " -> %s crc %08x", name.c_str(), crc);
      Log(e, extra);
      break;
    }
  }
}

}  // namespace plat
