#include "minigames/shell/loading_wnd.h"

ZRESULT CLoadingWnd::DrawBackground(const CInoSection& section, int x, int y) {
  CWideString snapshot = m_folder;
  snapshot += u"LastSnapshot.bmp";
  if (DrawFileImage(snapshot.c_str(), x, y, 0) == Z_OK) return Z_OK;
  return CProgressWnd::DrawBackground(section, x, y);
}
