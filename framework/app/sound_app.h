// CSoundApp: the application layer that owns the speaker, ends the game
// when another program takes the foreground (unless that window is on the
// exception list), ends it when a resource package cannot be read, and
// forwards characters and the mouse wheel.
//
// Another program taking the foreground is, on a desktop, the window being
// minimised or hidden by someone else; a mere loss of the focus is the
// inactive state (the game minimises itself and waits, CAppBase). A run
// that must never wait behind another window (a screen saver) says so
// through EndsAtFocusLoss: then any loss of the focus ends it.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/app_base.h"

// The sound configuration record each program's main fills.
struct CSoundConfig {
  int32_t sampleRate = 22050;  // Hz; 0 = no speaker
  int32_t bitDepth = 0;        // 0 = try 16 bits, then 8
  int32_t stereo = 1;          // stereo when exactly 1
  int32_t fourth = 1;          // handed to the speaker's open unchanged
  int32_t fifth = 16;          // handed to the speaker's open unchanged
};

// The class and program path of the window that took the foreground; the
// desktop does not tell us, so both are empty unless a caller knows better.
struct CForegroundInfo {
  CWideString className;
  CWideString programPath;
};

class CSoundApp : public CAppBase {
 public:
  CSoundApp(const CAppConfig& config, const CSoundConfig& soundConfig);
  // Releases the built-in default font (clearing the window layer's
  // fallback when it points at it) and the speaker.
  ~CSoundApp() override;

  ZRESULT OnInit() override;
  ZRESULT OnExit() override;
  ZRESULT OnSuspend() override;
  ZRESULT OnResume() override;
  intptr_t WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                      intptr_t lParam) override;

  // Appended hooks: the wheel (key state as signed 16 bits, delta as signed
  // 16 bits, key state as unsigned 16 bits, whole notches rounded toward
  // zero) and characters.
  virtual ZRESULT OnMouseWheel(int16_t keys, int16_t delta, uint16_t keyState, int notches) {
    (void)keys; (void)delta; (void)keyState; (void)notches;
    return 0;
  }
  virtual ZRESULT OnChar(WCHAR ch, intptr_t lParam) { (void)ch; (void)lParam; return 0; }

  // Adds (class, program path or none = any program); 0 without a class.
  int AddForegroundException(const WCHAR* className, const WCHAR* programPath);
  // True when losing the foreground to this window keeps the game running.
  bool IsForegroundException(const CForegroundInfo& info) const;

  // Closes the speaker and opens it again as OnInit does, then resumes it.
  ZRESULT ReopenSpeaker();

  plat::Speaker* GetSpeaker() const { return m_pSpeaker.get(); }
  const CSoundConfig& GetSoundConfig() const { return m_soundConfig; }

 protected:
  // Whether losing the focus at all counts as another program taking the
  // foreground (with keep foreground 0): a screen saver's run, which a
  // window popping up over it ends, as any input does. Asked at each loss.
  virtual bool EndsAtFocusLoss() const { return false; }
  // What took the foreground (for the exception test). Linux cannot tell.
  virtual CForegroundInfo GetForegroundInfo(intptr_t otherWindow) const {
    (void)otherWindow;
    return {};
  }
  // The audible alarm of a fatal condition.
  virtual void Beep();

 private:
  ZRESULT OpenSpeaker();

  CSoundConfig m_soundConfig;
  std::unique_ptr<plat::Speaker> m_pSpeaker;
  std::vector<CWideString> m_exceptionClasses;
  std::vector<CWideString> m_exceptionPaths;
};
