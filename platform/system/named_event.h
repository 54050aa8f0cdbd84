// Manual-reset events that several processes (and several copies of this
// library within one process) share by name, with a wait for any of a set.
//
// An event is a file in "<runtime folder>/events/": it is set while the file
// exists. Waiting watches the folder with inotify, so a waiter wakes as soon
// as another process sets the event, without polling; each thread keeps its
// watch from one wait to the next. An unnamed event gets a name of its own
// that nobody else knows and is removed when its object is destroyed; a
// named one stays (set or not) for the next opener, as the device keeps a
// named event while any handle to it is open. Unnamed
// events that a process left behind when it ended are removed when the
// next unnamed event is created.
//
// Any thread may use an event; objects are not copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class NamedEvent {
 public:
  // Opens the event of the name (not set when nobody set it before). '/' in
  // the name is allowed (it becomes '_'). Null when the runtime folder
  // cannot be had.
  static std::unique_ptr<NamedEvent> Open(const std::string& name);
  // A new event that only this object knows; null on failure.
  static std::unique_ptr<NamedEvent> CreateUnnamed(bool initiallySet = false);

  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  bool Set();
  bool Reset();
  bool IsSet() const;

  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  NamedEvent(std::string dir, std::string path, bool owned)
      : dir_(std::move(dir)), path_(std::move(path)), owned_(owned) {}
  std::string dir_;
  std::string path_;
  bool owned_;
};

constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

// Waits until one of the events is set or the time (ms) has passed. Returns
// the index of the first set event in the list's order, kWaitTimeout, or
// kWaitFailed (empty list, a null event, events in different folders, or
// inotify refused). An event set since the calling thread's last wait in
// the folder counts as set, also when it was cleared again before this
// wait looked: a thread that was busy between its waits (held back by a
// registry another program writes, say) never misses a set another process
// undid meanwhile, such as the user's activity, which clears a second after
// the last input. Such a set is counted once.
int WaitForAnyEvent(const std::vector<NamedEvent*>& events, uint32_t timeoutMs);

// Waits until `event` is clear (returns 0), `stop` is set (1) or the time
// (ms) has passed (kWaitTimeout); kWaitFailed as above. A clear event is
// seen first.
int WaitForEventClear(NamedEvent* event, NamedEvent* stop, uint32_t timeoutMs);

}  // namespace plat
