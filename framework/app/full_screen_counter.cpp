#include "framework/app/full_screen_counter.h"

#include <cstdio>

#include "framework/app/start_commit.h"
#include "framework/core/registry_key.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"

const WCHAR kServiceSettingsKey[] = u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings";
const WCHAR kPropFSGameActive[] = u"propFSGameActive";

CFullScreenCounterWriter::~CFullScreenCounterWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();  // what is asked is written first
}

void CFullScreenCounterWriter::Post(bool on) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A program's start writes it with the rest of its start, in one commit
    // (start_commit.h), in order with what was asked before.
    if (CStartCommit::OnThisThread() && m_changes.empty() && !m_bWriting) {
      lock.unlock();
      Write(on);
      return;
    }
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_changes.push_back(on);
  }
  m_wake.notify_all();
}

void CFullScreenCounterWriter::Flush() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [this] { return m_changes.empty() && !m_bWriting; });
}

void CFullScreenCounterWriter::Write(bool on) {
  CRegistryKey key(RegRoot::kLocalMachine, kServiceSettingsKey, true);
  plat::RegistryKey* handle = key.GetHandle();
  const bool written = handle && (on ? handle->AddDword(kPropFSGameActive, 1, 0)
                                     : handle->SetDword(kPropFSGameActive, 0));
  // The screen saver reads the counter; the game itself goes on without it.
  if (!written)
    std::fprintf(stderr, "full screen: %s\\%s cannot be written\n",
                 plat::Utf16ToUtf8(kServiceSettingsKey).c_str(),
                 plat::Utf16ToUtf8(kPropFSGameActive).c_str());
}

void CFullScreenCounterWriter::Run() {
  plat::NameThisThread("full screen");
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bStop || !m_changes.empty(); });
    if (m_changes.empty()) return;
    const bool on = m_changes.front();
    m_changes.pop_front();
    m_bWriting = true;
    lock.unlock();
    Write(on);
    lock.lock();
    m_bWriting = false;
    m_done.notify_all();
  }
}
