// CMenuResources: the island screen's bar of resource counters (id
// 4444002). A background picture on which every good shows its icon and its
// count; the counters are laid out and drawn by the world's resource table
// in the slots this window reads from the gui section "res_out_rect".
// Holding the stylus on a counter shows the good's detail pop-up
// (CResDetailWnd, id 100, gui "res_detail_wnd", a child of the bar's parent)
// until the stylus is lifted, wherever that happens (the bar keeps the
// capture).
//
// Gui section "menu_resources": `rect` (when Create gets an empty one),
// `sprite` and `sprite_a` (background and its alpha image), `font`,
// `font_a`, `font_chars` (the counters' font; the built-in font without).
// Gui section "res_out_rect": `count`, then for each slot i from 1
// "%d_ico_rect", "%d_text_rect" and "%d_press_rect" (x y w h, relative to
// the bar); a slot that lacks one of them is left out, and slot k of the
// remaining ones serves the table's good k.
//
// Create answers the result of the last image it loaded, so a background
// or alpha image missing from the packages stops the island screen.
//
// Threads: built with the island screen (on the loader thread, before the
// screen joins the tree); otherwise the window tree's passes under the
// application lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/image_surface.h"
#include "framework/ui/base_wnd.h"
#include "island/core/resources.h"
#include "island/windows/res_detail_wnd.h"

class CInoSection;

class CMenuResources : public CBaseWnd {
 public:
  static constexpr int32_t kDetailWndId = 100;
  static constexpr int32_t kZOrder = 10;

  CMenuResources();
  ~CMenuResources() override;

  // 0xC8661000 without packages, 0xC8660070 without "menu_resources";
  // else the result of the last image load tried.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // A counter's press rectangle: its pop-up shows and the bar takes the
  // pen. 0 either way.
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  // Lets the pen go and hides the pop-up. 0.
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  // 21 frees the background images, 22 loads them again; answers 2 (0 when
  // the base answers 0).
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // The resource table whose counters the bar shows (not owned).
  void SetResourceTable(CResourceTable* table) { m_pTable = table; }
  // Hands the slots to the table (CResourceTable::SetLayout); 0 without one.
  int BindResources();

  // The slots of a "res_out_rect" section, in order, the incomplete ones
  // left out.
  static std::vector<ZCounterLayout> ReadSlots(const CInoSection* section);
  const std::vector<ZCounterLayout>& GetSlots() const { return m_slots; }
  const CBitmapFont* GetFont() const { return m_pFont; }
  CResDetailWnd& GetDetail() { return m_detail; }
  bool HasBackground() const { return m_back != nullptr; }

 protected:
  // The detail pop-up of a good at the bar's position, and its end (the
  // pop-up's Show and Hide).
  virtual void ShowDetail(int x, int y, CResource* resource);
  virtual void HideDetail();

 private:
  ZRESULT LoadImages();

  const CInoSection* m_pSection = nullptr;
  std::unique_ptr<CImageSurface> m_back;
  std::unique_ptr<CImageSurface> m_backA;
  std::vector<ZCounterLayout> m_slots;
  CResourceTable* m_pTable = nullptr;
  CBitmapFont m_font;
  CBitmapFont* m_pFont = nullptr;
  CResDetailWnd m_detail;
  bool m_bDetail = false;
};
