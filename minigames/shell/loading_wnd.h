// CLoadingWnd: a mini-game's loading window. It is the framework's loading
// window, except that its background is the picture "LastSnapshot.bmp" of
// the program folder when that file is there and readable (no program of
// the suite writes it), and the section's "back_img" otherwise.
//
// Description: the gui section "start_up_wnd" (keys as in
// framework/ui/progress_wnd.h).
#pragma once

#include "framework/core/wide_string.h"
#include "framework/ui/progress_wnd.h"

class CLoadingWnd : public CProgressWnd {
 public:
  // `folder`: the program folder, ending in a separator.
  explicit CLoadingWnd(const CWideString& folder) : m_folder(folder) {}

  ZRESULT DrawBackground(const CInoSection& section, int x, int y) override;

 private:
  CWideString m_folder;
};
