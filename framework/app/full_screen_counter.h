// The shared counter of full-screen games, propFSGameActive under the
// screen-saver service's settings key: a game raises it by one (1 when
// absent) as it enters the full screen and sets it to 0 as it leaves; the
// screen saver reads it.
//
// The counter lives in the registry, and a write there waits for the disk
// (the database's journal), which the window thread must not: the writer
// hands the changes to a thread of its own, which writes them one by one in
// the order they were asked.
#pragma once

#include "platform/system/thread.h"
#include "platform/system/types.h"

// The service's settings key and the counter of full-screen games.
extern const WCHAR kServiceSettingsKey[];  // "SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings"
extern const WCHAR kPropFSGameActive[];    // "propFSGameActive"

class CFullScreenCounterWriter {
 public:
  CFullScreenCounterWriter() = default;
  // Writes what was asked so far, then ends the thread.
  ~CFullScreenCounterWriter() = default;
  CFullScreenCounterWriter(const CFullScreenCounterWriter&) = delete;
  CFullScreenCounterWriter& operator=(const CFullScreenCounterWriter&) = delete;

  // Queues a change: entering the full screen (`on`) or leaving it. The
  // thread starts with the first change. Any thread; the thread of a
  // program's start writes it in the start's commit itself.
  void Post(bool on);
  // Waits until every change queued so far is written. Any thread but the
  // writer's.
  void Flush() { m_thread.Flush(); }

 private:
  // One change into the registry; a counter that cannot be written is said
  // on stderr (the game goes on without it).
  static void Write(bool on);

  plat::JobThread m_thread{"full screen"};
};
