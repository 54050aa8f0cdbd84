// What every program's main does first: answer --help, then install the
// drivers its command line and environment choose (SDL, or headless) and the
// desktop message box for messages that need no window of ours.
#pragma once

#include "framework/app/app_base.h"
#include "framework/app/process_helpers.h"
#include "suite/program_main.h"
#include "platform/kit/drivers.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/mixer_speaker.h"

// False when --help was answered (the program then ends with 0).
inline bool InstallProgramDrivers(int argc, char** argv, const char* help) {
  if (ShowHelpIfAsked(argc, argv, help)) return false;
  const plat::DriverOptions options = plat::DriverOptions::FromCommandLine(argc, argv);
  CAppDrivers drivers;
  drivers.openDrivers = [options] { return plat::OpenDrivers(options); };
  drivers.createSpeaker = [] { return plat::CreateSpeaker(); };
  SetAppDrivers(drivers);
  SetSystemMessageBox([options](const CWideString& text, const CWideString& caption) {
    plat::ShowDesktopMessageBox(options, caption.ToUtf8(), text.ToUtf8());
  });
  return true;
}
