// CScrollView: the toolkit's scrolling container. It holds item windows
// placed in content coordinates, keeps a vertical and a horizontal scroll
// range over them, moves the items when it scrolls, and stays in step with
// up to two attached scrollers (scroll bars or sliders) and up to four scroll
// buttons that scroll while they are held.
//
// It can build its items itself from a description section (LoadContent):
//   font_count                   number of content fonts (default 0)
//   font_N, font_N_a             image and alpha image ids of font N
//   font_N_chars                 its character list (or "@EN", "@ENRU", "@RU")
//   font_N_color                 "r g b" (default 0: the font's own colours)
//   item_count                   number of items (default 0)
//   debug_mode, word_wrap        booleans (default false)
//   N_type                       eight integers; t[0] 1 text, 2 image:
//                                text  "1 align x gap w h font"
//                                      (align 1 left, 2 right, else centre;
//                                      h <= 0: the text's own height)
//                                image "2 x gap step ticks"
//   N_value                      the text, or the image id
//   N_value_a                    the image's alpha id
//   N_link                       a link: a tap on the item sends 112 with it
// Each item is placed under the bottom of the previous one (the y of its
// type is the gap), x is absolute. Items without a type, texts without a
// value and images with id 0 are skipped and use no id; the others take the
// window ids 71535, 71536, ... in order (a link button the next one).
//
// Scrolling: UpdateLayout publishes the ranges (message 81 to the
// scrollers); RequestScroll* remember a target that the next Draw applies;
// ScrollTo clamps, applies at once and tells the scrollers the positions
// that changed (message 25). A held scroll button scrolls by the slow step
// every frame for `delay` ticks, then by the fast step; any 64 or 80 from a
// scroller lets every held button go.
//
// Ownership: the view owns its items (style 0x10: it only detaches them)
// and its content fonts. Items are deleted through the window base's
// deferred deletion, so content may be replaced from inside an item's own
// notification (a link tap that loads another page).
//
// Threads: touched only by the window tree's passes under the application
// lock (countdowns change in Tick, are read in Draw).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/scroll_bar.h"

class CInoSection;

// Style bits of the view.
constexpr uint32_t kScrollViewKeepItems = 0x10;      // the destructor detaches, never deletes, the items
constexpr uint32_t kScrollViewTransparentTap = 0x100;  // a pen-up on a key pixel of the background sends 64

// Placement flags of AddItem: relative to the previous item.
constexpr int32_t kPlaceLeft = 1;
constexpr int32_t kPlaceAbove = 2;
constexpr int32_t kPlaceRight = 4;
constexpr int32_t kPlaceBelow = 8;

// The first window id of the items LoadContent builds.
constexpr int32_t kContentIdBase = 71535;

// Axes and scroll button indexes.
constexpr int kAxisVertical = 0;
constexpr int kAxisHorizontal = 1;
constexpr int kScrollButtonUp = 0;
constexpr int kScrollButtonDown = 1;
constexpr int kScrollButtonLeft = 2;
constexpr int kScrollButtonRight = 3;

class CScrollView : public CBaseWnd {
 public:
  static constexpr uint32_t kSharedId = 0xFFFFFFFFu;

  CScrollView();
  // Runs CreateFromId.
  CScrollView(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, uint32_t backId);
  // Removes the items (deleting them unless style 0x10), frees the fonts.
  ~CScrollView() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT Tick(uint32_t flags) override;
  ZRESULT DrawSnapshot(plat::Surface& target, int x, int y, intptr_t arg) override;
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  // Link clicks (32 from a content id) become 112; 33/34 from scroll
  // buttons hold and release them; 64/80 from scrollers scroll; 21/22
  // release and restore the background and go on to the parent; everything
  // else goes to the parent, whose answer is returned.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

  // Base Create; the background image from the window layer's packages (id
  // 0: none); page = {0, 0, width, height}. The load result (0 when nothing
  // was loaded).
  virtual ZRESULT CreateFromId(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                               uint32_t backId);
  // The same with a shared background sprite (null: none).
  virtual ZRESULT CreateFromSurface(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                                    const CSprite* back);

  // --- Items ----------------------------------------------------------------------
  // Appends an item, placed relative to the previous one by the flags. 512
  // for a null window; 0 when added or already an item.
  int32_t AddItem(CBaseWnd* wnd, int32_t placement);
  // Inserts before an index (negative: appends; with a placement an index at
  // or past the end appends too), placed relative to the item before it.
  // With shift, the following items that have a placement move on by the
  // new item's width (placements 1, 4) or height (2, 8). 512 for a null
  // window, else 0.
  int32_t InsertItem(CBaseWnd* wnd, int32_t index, int32_t placement, bool shift);
  // Removes the first item with the id (and deletes it when asked). 256
  // when there is none. The content rectangle is not shrunk.
  int32_t RemoveItem(int32_t id, bool deleteItem);
  // Removes (and deletes when asked) every item; the content becomes empty.
  // The average item size stays as the last layout left it.
  void RemoveAllItems(bool deleteItem);
  CBaseWnd* FindItem(int32_t id) const;
  CBaseWnd* GetItemAt(int32_t index) const;
  int32_t GetItemCount() const { return m_items.GetSize(); }

  // --- Scrolling -----------------------------------------------------------------
  // Publishes the ranges from the content (both positions become 0; the
  // items are not moved: they are taken to stand at their unscrolled
  // places, as after a fresh fill).
  void UpdateLayout(bool keep, bool recompute);
  void RequestScroll(int32_t x, int32_t y);
  void RequestScrollX(int32_t x);
  void RequestScrollY(int32_t y);
  void ScrollTo(int32_t x, int32_t y);
  // Requests the scroll that shows the item; 0 when there is no such item,
  // else 1.
  int32_t EnsureVisible(int32_t id, bool partial);

  void SetScrollButtonId(int index, int32_t id);
  int32_t GetScrollButtonId(int index) const;
  void AttachScroller(int axis, int32_t id, CBaseWnd* scroller);
  int32_t GetScrollerId(int axis) const;
  // The attached scroller while it exists, else null.
  CBaseWnd* GetScroller(int axis) const;
  CScrollRange* GetScrollRange(int axis);
  int32_t GetScrollPos(int axis) const;
  void SetScrollSteps(int axis, int32_t slow, int32_t fast, int32_t delay);
  void GetScrollSteps(int axis, int32_t* slow, int32_t* fast, int32_t* delay) const;
  void ReleaseScrollButtons();
  bool IsScrollButtonHeld(int index) const;
  CSprite* GetBackSprite();

  // --- Content -------------------------------------------------------------------
  // Builds the items from a section (see the file comment). ZE_FAIL for a
  // null section, else 0.
  ZRESULT LoadContent(const CInoSection* section);
  void LoadFonts(const CInoSection* section);
  void FreeFonts();
  int32_t GetFontCount() const { return static_cast<int32_t>(m_fonts.size()); }
  // Font i (1-based) and its colour; null / 0 outside the fonts.
  CBitmapFont* GetFont(int32_t index) const;
  uint32_t GetFontColor(int32_t index) const;
  // A text item whose whole text equals the key shows the replacement
  // instead. ZE_FAIL when either text is null.
  ZRESULT AddTextSubstitution(const WCHAR* key, const WCHAR* replacement);
  void ClearTextSubstitutions();
  int32_t GetContentIdCount() const { return m_nContentIds; }

  const plat::Rect& GetContentRect() const { return m_rcContent; }
  int32_t GetContentWidth() const { return m_nContentWidth; }
  int32_t GetContentHeight() const { return m_nContentHeight; }
  int32_t GetAverageItemWidth() const { return m_nAverageWidth; }
  int32_t GetAverageItemHeight() const { return m_nAverageHeight; }

 private:
  struct Steps {
    int32_t slow = 1;
    int32_t fast = 3;
    int32_t delay = 30;
  };
  struct Substitution {
    CWideString key;
    CWideString replacement;
  };

  static constexpr int kNoButton = -1;

  // The item at the index when it still exists (a window may have been
  // deleted by someone else meanwhile), else null.
  CBaseWnd* LiveItem(int index) const;
  void Place(CBaseWnd* wnd, int32_t placement, const plat::Rect& reference);
  void GrowContent(const plat::Rect& rect);
  void DropItem(const CWndRef& item, bool deleteItem);
  int ScrollButtonIndex(intptr_t id) const;
  static int AxisOfButton(int index);
  void ApplyHeldButtons();
  void SendLink(CBaseWnd* sender);
  CBaseWnd* NotifyTarget() const { return m_pOwner != nullptr ? m_pOwner : m_pParent; }
  void AddTextItem(const CInoSection* section, int item, const int (&t)[8], bool debug, bool wrap,
                   int32_t* offset);
  void AddImageItem(const CInoSection* section, int item, const int (&t)[8], int32_t* offset);
  void AddLink(const CInoSection* section, int item, CBaseWnd* target);
  int32_t NextContentId() { return kContentIdBase + m_nContentIds; }

  CPointerArray<CWndRef> m_items;  // an item deleted elsewhere is skipped
  CIntArray m_placements;
  plat::Rect m_rcContent;
  int32_t m_nContentWidth = 0;
  int32_t m_nContentHeight = 0;
  plat::Rect m_rcPage;
  int32_t m_nAverageWidth = 0;
  int32_t m_nAverageHeight = 0;
  plat::Rect m_rcReference;
  plat::Rect m_rcNewItem;
  CSprite m_back;
  int32_t m_bBackLoaded = 0;
  uint32_t m_nBackId = 0;
  uint16_t m_backColorKey = plat::kColorKey565;
  int32_t m_bTransparentTap = 0;
  int32_t m_nButtonIds[4] = {0, 0, 0, 0};
  int32_t m_nScrollerIds[2] = {0, 0};
  CWndRef m_scrollers[2];
  int32_t m_bHeld[4] = {0, 0, 0, 0};
  Steps m_steps[2];
  int32_t m_nCountdown[2] = {30, 30};
  CScrollRange m_ranges[2];  // vertical, horizontal; positions in pixels
  int32_t m_bPendingScroll = 0;
  ZPoint m_ptPending{0, 0};
  std::vector<CBitmapFont*> m_ownedFonts;  // owned, one per font index
  std::vector<CBitmapFont*> m_fonts;       // the built font of each index, or null
  std::vector<uint32_t> m_fontColors;
  std::vector<Substitution> m_substitutions;
  int32_t m_nContentIds = 0;
};
