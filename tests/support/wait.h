// Waiting in tests. A wait either sees its condition or fails: the result
// is a bool or an optional, never a number that a time-out could turn into
// a success. The time-out is a bound for a broken run, not a measure of
// speed: choose it generously and wait for the event itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace testutil {

// Polls `done` every `pollMs` until it holds or `timeoutMs` have passed;
// true when it held.
inline bool WaitUntil(uint32_t timeoutMs, const std::function<bool()>& done, uint32_t pollMs = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
}

// As WaitUntil, but says how long the wait took (milliseconds), or nothing
// when `done` never held.
inline std::optional<uint32_t> TimeUntil(uint32_t timeoutMs, const std::function<bool()>& done,
                                         uint32_t pollMs = 20) {
  const auto start = std::chrono::steady_clock::now();
  if (!WaitUntil(timeoutMs, done, pollMs)) return std::nullopt;
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace testutil
