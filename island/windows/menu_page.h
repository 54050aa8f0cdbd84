// CMenuPage: the frame the three pages of the main menu share (the island,
// games and menu pages, menu_island.h, menu_games.h, menu_menu.h).
//
// A page shows a tabs picture (`tabs_rect`, `tabs_sprite`, `tabs_sprite_a`),
// a background picture (`back_rect`, `back_sprite`), two tab buttons that
// switch to the other pages (their notification 32 goes on to the main
// menu), and a horizontally scrolling strip: a scroll view (id 2011,
// `scroller_wnd_rect`) with a left and a right scroll button (2003, 2004)
// and a horizontal scroll bar (id 2011, `scroller_bar_rect`,
// `scroller_bar_back`, `scroller_bar_rel_btn`, `scroller_bar_pr_btn`), and
// optional shadow pictures over the strip's ends (2005 at
// `scroller_shadow_left_rect` with `scroller_shadow_left_sprite` and
// `scroller_shadow_left_sprite_a`; 2006 likewise on the right). Every tap
// that reaches the page's free area is taken. `btn_press_sound` is the
// press sound the pages play (once, volume 30).
//
// The three pictures come from one package: the one that holds the
// background's id, else the tabs picture's, else its alpha image's.
//
// The page draws at the origin the draw pass gives it (its parent's): the
// pictures' rectangles are in the main menu's coordinates.
//
// Threads: the window tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/app/sound_object.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"

class CInoSection;

// Ids of the pages' tab notifications and their common children.
constexpr int32_t kMenuTabIsland = 10000;
constexpr int32_t kMenuTabGames = 10001;
constexpr int32_t kMenuTabMenu = 10002;
constexpr int32_t kMenuLeftScrollId = 2003;
constexpr int32_t kMenuRightScrollId = 2004;
constexpr int32_t kMenuShadowLeftId = 2005;
constexpr int32_t kMenuShadowRightId = 2006;
constexpr int32_t kMenuStripId = 2011;
// Volume of the pages' and the main menu's sounds.
constexpr int kMenuSoundVolume = 30;

// Deletes a window a menu opened and owns, unless it is gone or already on
// its way out (the menu itself goes: the window must not outlive its owner).
void DeleteOwnedWindow(const CWndRef& wnd);

class CMenuPage : public CBaseWnd {
 public:
  // The gui names of a page: its section, its two tab buttons (section and
  // id), its two scroll buttons, and the scroll view's style (0x10 when the
  // page owns the strip's buttons itself).
  struct Names {
    const char* section;
    const char* firstTab;
    int32_t firstTabId;
    const char* secondTab;
    int32_t secondTabId;
    const char* leftScroll;
    const char* rightScroll;
    uint32_t viewStyle;
  };

  explicit CMenuPage(const Names& names);
  ~CMenuPage() override;

  // 0xC8661000 without packages, 0xC8660070 without the page's section;
  // otherwise the frame is built (an empty rect: the section's `rect`) and
  // the result is 0 whatever of it could not be made.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  // The tabs picture (alpha-blitted when it has an alpha image) and the
  // background, both advancing their animations.
  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenDown(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return 0; }
  ZRESULT PenMove(int, int, const ZPoint*) override { return 0; }
  // 21 releases the pictures and the press sound, 22 loads what is missing
  // again (both 2); 32 from a tab (10000..10002) goes on to the parent (0);
  // other 32s go to OnCommand (0); everything else answers 2.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  CScrollView& View() { return m_view; }
  CScrollBar& Bar() { return m_bar; }
  CImageButton& FirstTab() { return m_firstTab; }
  CImageButton& SecondTab() { return m_secondTab; }
  const CInoSection* GetSection() const { return m_pSection; }
  CSprite& TabsSprite() { return m_tabs; }
  CSprite& BackSprite() { return m_back; }

 protected:
  // Controls a page makes between its tab buttons and the scroll view.
  virtual void CreateExtraControls() {}
  // Fills the strip (called once the view and its buttons stand, before the
  // bar takes the view's range).
  virtual void BuildStrip() = 0;
  // A click that is not a tab's; p the sender, a its id.
  virtual void OnCommand(intptr_t p, intptr_t a) = 0;
  // Called by 22 after the pictures and the press sound are back.
  virtual void OnRestored() {}

  void PlayPressSound() { m_pressSound.PlaySound(1, kMenuSoundVolume); }
  // A button from a gui section (parent the page, style 0); a missing
  // section leaves it out. Whether it was made.
  bool AddButton(CImageButton& button, int32_t id, const char* sectionName);
  // The page's root window, or null.
  static CBaseWnd* Root() { return CBaseWnd::GetRootWnd(); }

  const Names m_names;
  const CInoSection* m_pSection = nullptr;
  plat::Rect m_rcTabs;
  plat::Rect m_rcBack;
  CSprite m_tabs;
  CSprite m_tabsAlpha;
  CSprite m_back;
  CImageButton m_firstTab;
  CImageButton m_secondTab;
  CImageButton m_left;
  CImageButton m_right;
  CScrollView m_view;
  CScrollBar m_bar;
  CImageCtrl m_shadowLeft;
  CImageCtrl m_shadowRight;
  CSoundObject m_pressSound;

 private:
  // Loads the pictures that have no frames from the background's package.
  void LoadPictures();
  void CreateShadow(CImageCtrl& shadow, int32_t id, const char* rectKey, const char* spriteKey,
                    const char* alphaKey);
};
