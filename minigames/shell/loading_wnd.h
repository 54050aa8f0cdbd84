// CLoadingWnd: a mini-game's loading window. It is the framework's loading
// window, except that its background is the picture "LastSnapshot.bmp" of
// the program folder when that file is there and shows (no program of the
// suite writes it), and the section's "back_img" otherwise.
//
// The picture is read once, at the first draw. What stands there but
// cannot be shown (a FIFO, a folder, a file that cannot be opened, one
// larger than a picture file may be, bytes that are no picture) is kept
// aside and the player told, as a damaged file of the program's is; one
// that cannot be read now or may not be read (its owner or mode) is left
// as it is and said (ReadOwnFile).
//
// Description: the gui section "start_up_wnd" (keys as in
// framework/ui/progress_wnd.h).
#pragma once

#include "framework/core/wide_string.h"
#include "framework/ui/progress_wnd.h"
#include "platform/kit/surface.h"

class CLoadingWnd : public CProgressWnd {
 public:
  // `folder`: the program folder, ending in a separator.
  explicit CLoadingWnd(const CWideString& folder) : m_folder(folder) {}

  ZRESULT DrawBackground(const CInoSection& section, int x, int y) override;

 private:
  void LoadSnapshot();

  CWideString m_folder;
  bool m_bLooked = false;
  plat::Surface m_snapshot;
};
