// CIslandScreen: the island state's screen. Until the island world and its
// windows arrive it is the island's view without the world: the island
// backdrop and the island's name, from the gui section "island_screen":
//   image, image_a, image_rect   the backdrop (as an image control)
//   name_rect                    where the island's name is written
//   name_font, name_font_a, name_font_chars   its font (default font when absent)
//   name_color                   "r g b"
//
// Until the earn window exists, the environment variable
// ZEPH_MINIGAME_REQUEST=<name> makes the screen ask for the mini-game of
// that registry subkey once, at its first tick, the way the earn window
// will: a small modal requester leaves the name as the root's request text
// with command 3, and reports the WM_PLUGIN_RETURNED it gets back on stdout
// ("island: requester told"). The whole-program tests use it.
//
// Building it has two halves so that the start-up loader can do the slow
// one without the application lock: Build reads the description and loads
// the images and the font (no window tree is touched), Create puts the
// screen into the tree as the root. Both must have run before it is drawn.
#pragma once

#include <memory>

#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/text_label.h"

// Window ids of the island state's screens.
constexpr int32_t kIslandScreenId = 10001;
constexpr int32_t kIntroScreenId = 10004;
constexpr int32_t kGameOverScreenId = 10005;
constexpr int32_t kStartupWndId = 3;

class CIslandScreen : public CBaseWnd {
 public:
  CIslandScreen();
  ~CIslandScreen() override;

  // Loads what the screen shows; `islandName` is the text under the
  // backdrop. 0, or ZE_FAIL without the description.
  ZRESULT Build(const CWideString& islandName);
  // Joins the tree (no parent: the screen becomes the root).
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;

  ZRESULT Tick(uint32_t flags) override;

  bool IsBuilt() const { return m_bBuilt; }

 private:
  CSprite m_preload[2];  // the backdrop and its alpha, held in the frame cache
  CImageCtrl m_backdrop;
  CTextLabel m_name;
  std::unique_ptr<CBitmapFont> m_font;
  CWideString m_sName;
  plat::Rect m_rcName;
  uint32_t m_dwNameColor = 0xFFFFFF;
  const CInoSection* m_pSection = nullptr;
  bool m_bBuilt = false;
  bool m_bTicked = false;
};
