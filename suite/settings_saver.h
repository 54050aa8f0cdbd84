// The writer of a program's settings file. An autosave is turned into bytes
// on the caller's thread (under its lock) and written by a thread of its
// own through the safe save, so that no frame waits for the disk; the exit
// save writes at once, after a write under way. A failing save is told once
// (stderr, and a notice the program shows in its window) and so is the
// first save that works again.
//
// Threads: every call may come from any thread; the store is read only on
// the calling thread.
#pragma once

#include <mutex>
#include <string>

#include "framework/core/ino_file.h"
#include "platform/system/safe_save.h"

class CSettingsSaver {
 public:
  // `program` names the program in the stderr lines; `hooks` replace the
  // writer's system calls (tests).
  explicit CSettingsSaver(std::string program, plat::SafeSaveHooks hooks = plat::SafeSaveHooks());
  CSettingsSaver(const CSettingsSaver&) = delete;
  CSettingsSaver& operator=(const CSettingsSaver&) = delete;

  // Queues the document's bytes; a newer queue replaces an unwritten older
  // one. False (noted as a failed save) when it cannot be serialised.
  bool Queue(const CInoFile& store, int document, const std::string& path);
  // Writes the document now, after the write under way. The result.
  bool SaveNow(const CInoFile& store, int document, const std::string& path);
  // The save at the program's end: SaveNow, and one that fails is told
  // then, whatever was told before (stderr, and a notice naming the file
  // and why, and that the save before it stays, since the safe save never
  // touches it): the program says it before its window goes.
  bool SaveAtExit(const CInoFile& store, int document, const std::string& path);
  // Waits until a queued write is on the disk.
  void Wait() { m_saver.Wait(); }
  // Drops a queued write (before its file is removed).
  void Cancel() { m_saver.Cancel(); }
  plat::BackgroundSaver::Status LastStatus() const { return m_saver.LastStatus(); }

 private:
  // Writes the document on the calling thread, after the write under way.
  plat::SafeSaveResult WriteNow(const CInoFile& store, int document, const std::string& path);
  void Note(bool written, const std::string& path);

  std::string m_program;
  std::mutex m_mutex;
  bool m_bFailing = false;  // the last write failed
  plat::BackgroundSaver m_saver;  // last: its thread ends before the rest goes
};
