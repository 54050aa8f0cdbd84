#include "framework/app/full_screen_counter.h"

#include <cstdio>

#include "framework/app/start_commit.h"
#include "framework/core/registry_key.h"
#include "platform/system/text.h"

const WCHAR kServiceSettingsKey[] = u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings";
const WCHAR kPropFSGameActive[] = u"propFSGameActive";

void CFullScreenCounterWriter::Post(bool on) {
  // A program's start writes it with the rest of its start, in one commit
  // (start_commit.h), after what was asked before.
  if (CStartCommit::OnThisThread()) {
    m_thread.Flush();
    Write(on);
    return;
  }
  m_thread.Post([on] { Write(on); });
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
