#include "minigames/shell/loading_wnd.h"

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/settings_file.h"
#include "framework/gfx/image_surface.h"
#include "platform/kit/image_io.h"
#include "platform/system/files.h"

ZRESULT CLoadingWnd::DrawBackground(const CInoSection& section, int x, int y) {
  if (!m_bLooked) {
    m_bLooked = true;
    LoadSnapshot();
  }
  if (m_snapshot.IsValid() && DrawImageSurface(m_snapshot, x, y, 0) == Z_OK) return Z_OK;
  return CProgressWnd::DrawBackground(section, x, y);
}

void CLoadingWnd::LoadSnapshot() {
  CWideString path = m_folder;
  path += u"LastSnapshot.bmp";
  const std::string file = path.ToUtf8();
  std::vector<uint8_t> bytes;
  // One that cannot be read now or may not be read is left as it is (and
  // said); the window shows its own picture.
  const int read = ReadOwnFile(file, bytes, plat::kMaxPictureFileBytes, "picture");
  if (read == 0) {
    if (LoadImageData(bytes.data(), bytes.size(), m_snapshot) == Z_OK) return;
    m_snapshot.Destroy();
    KeepAsideAndTell(file, "picture", HowItFailed(-10));
  } else if (read != -3 && read != kCannotReadNow) {
    KeepAsideAndTell(file, "picture", HowItFailed(read));
  }
}
