#include "island/core/island_screen.h"

#include <cstdio>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "platform/system/text.h"

namespace {

// The stand-in of the earn window's request (see the header).
class CMiniGameRequester : public CBaseWnd {
 public:
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type == 0x1270F) {  // the mini-game has ended
      std::printf("island: requester told\n");
      std::fflush(stdout);
      DeleteLater();
      return kWndAnswer;
    }
    return CBaseWnd::OnMessage(type, p, a);
  }
};

}  // namespace

CIslandScreen::CIslandScreen() = default;

CIslandScreen::~CIslandScreen() = default;

ZRESULT CIslandScreen::Build(const CWideString& islandName) {
  m_pSection = GuiStore().FindSection("island_screen");
  if (!m_pSection) return ZE_FAIL;
  m_sName = islandName;
  if (!m_pSection->GetRect("name_rect", m_rcName)) m_rcName = plat::Rect::XYWH(0, 24, 480, 32);
  ZColorRef color = 0xFFFFFF;
  if (m_pSection->GetColor("name_color", color)) m_dwNameColor = color;
  if (m_pSection->FindValue("name_font")) {
    m_font.reset(CreateFontFromPrefix(g_pWndPackList, new CBitmapFont, m_pSection, "name"));
  }
  // The backdrop's images load here into the frame cache, so that the
  // image control finds them there when the screen joins the tree.
  if (g_pWndPackList) {
    for (const char* key : {"image", "image_a"}) {
      const uint32_t id = m_pSection->GetUInt(key, 0);
      if (CResPack* pack = id ? g_pWndPackList->FindPack(id) : nullptr) m_preload[key[5] ? 1 : 0].LoadFromPack(pack, id);
    }
  }
  m_bBuilt = true;
  return 0;
}

ZRESULT CIslandScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  ZRESULT hr = CBaseWnd::Create(id, rect, parent, style);
  if (ZFailed(hr)) return hr;
  if (m_bBuilt) {
    m_backdrop.CreateFromSection(0, nullptr, this, 0, m_pSection);
    m_name.CreateWithFont(1, m_rcName, this, 0, m_font.get(), m_sName.c_str(), kLabelAlignCenter,
                          m_dwNameColor);
  }
  return 0;
}

ZRESULT CIslandScreen::Tick(uint32_t) {
  if (m_bTicked) return 0;
  m_bTicked = true;
  const char* request = std::getenv("ZEPH_MINIGAME_REQUEST");
  if (!request || !*request) return 0;
  auto* requester = new CMiniGameRequester;
  requester->Create(2, plat::Rect{}, this, 0);
  CBaseWnd::PushModal(requester);
  delete m_pRequestText;
  m_pRequestText = new CWideString(plat::Utf8ToUtf16(request).c_str());
  m_bRequestValid = 1;
  m_nPendingCommand = 3;
  return 0;
}
