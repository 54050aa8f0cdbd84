// CSoftKeyboard: an on-screen keyboard for the stylus.
//
// The keyboard shows one frame of its image per page and finds the key under
// the pen in rows of keys its owner describes. Each key carries four 8-bit
// characters, one per page; the pages form pairs (0-1 and 2-3, e.g. small
// and capital letters of two alphabets). Lifting the pen after a key was
// pressed (wherever the pen is lifted) sends the key's character of the
// current page to the window that has the keyboard focus (normally an edit
// box), or runs a control key:
//  - a key whose character on the first page of the current pair is 0 is a
//    control key; its code is its character on the second page of the pair:
//    2 moves on to the next pair (wrapping at the page count), 16 is shift
//    (the other page of the pair for one character), 20 is caps lock (the
//    other page until pressed again), any other code goes to the focus
//    window as a key press and release with that raw key code (8 backspace,
//    0x25 left, ...).
// Characters are Windows-1252 on pages 0 and 1 and Windows-1251 (Cyrillic)
// on pages 2 and 3; they are sent as UTF-16 code units. A click sound plays
// at every key; the pressed key and the active shift and caps keys are shown
// darkened.
//
// The page count is even and between 2 and 4 (a key has four characters);
// other counts are brought into that range, and a keyboard image with fewer
// frames than pages (but at least two) lowers the count to its frames.
//
// Ownership: the rows belong to the keyboard; they point into the owner's key
// tables, which must outlive the keyboard. Threads: used by the window
// tree's passes under the application lock.
#pragma once

#include <cstdint>

#include "framework/app/sound_object.h"
#include "framework/core/pointer_array.h"
#include "framework/gfx/sprite.h"
#include "framework/ui/base_wnd.h"

class CSoftKeyboard : public CBaseWnd {
 public:
  // A key of the owner's table: its width in pixels, its characters on pages
  // 0..3 and a word the keyboard does not read.
  struct Key {
    int32_t width;
    uint8_t chars[4];
    uint32_t reserved;
  };
  static_assert(sizeof(Key) == 12, "key tables are arrays of 12-byte records");
  // A row of keys side by side from the row's left edge.
  struct Row {
    plat::Rect rect;  // in the keyboard's coordinates
    const Key* keys;  // the owner's table
    int32_t count;
  };

  // Control codes (a key's character on the second page of the pair).
  static constexpr uint8_t kCodeNextPair = 2;
  static constexpr uint8_t kCodeShift = 16;
  static constexpr uint8_t kCodeCapsLock = 20;

  static constexpr int32_t kMaxPages = 4;
  static constexpr uint32_t kFromSurface = 0xFFFFFFFFu;
  // Volume of the click, and the opacity the pressed keys are darkened with.
  static constexpr int kClickVolume = 30;
  static constexpr uint32_t kPressedOpacity = 127;

  CSoftKeyboard();
  // Runs CreateFromIds.
  CSoftKeyboard(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                uint32_t imageId, int32_t pageCount);
  // Deletes the rows.
  ~CSoftKeyboard() override;

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t arg) override;
  // Presses the key under the pen and takes the capture; 0 (ZE_FAIL when
  // invisible).
  ZRESULT PenDown(int x, int y, const ZPoint* screenPt) override;
  // Sends or runs the pressed key and releases the capture; 0 (ZE_FAIL when
  // invisible).
  ZRESULT PenUp(int x, int y, const ZPoint* screenPt) override;
  // A key whose capture was taken away sends nothing.
  void CaptureLost(CBaseWnd* newCapture) override;

  // Base Create; page 0; nothing pressed or active; the image from the
  // package that holds the id when the window layer has packages (one frame
  // per page, not animated). An empty rect takes the frame size. 0.
  virtual ZRESULT CreateFromIds(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                uint32_t style, uint32_t imageId, int32_t pageCount);
  // The same, sharing the frames of a ready sprite (id kFromSurface). The
  // result of the sharing; Z_E_INVALIDARG without a sprite.
  virtual ZRESULT CreateFromSurface(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                    uint32_t style, const CSprite* sprite, int32_t pageCount);

  // Appends a row of `count` keys of the owner's table (not copied). 1, or 0
  // when no memory.
  int AddRow(const plat::Rect& rect, const Key* keys, int32_t count);
  void ClearRows();
  int GetRowCount() const { return m_rows.GetSize(); }

  // Loads the click sound (a resource id of the sound packages).
  ZRESULT SetClickSound(uint32_t soundId);
  CSprite* GetSprite();

  int32_t GetPage() const { return m_nPage; }
  int32_t GetPageCount() const { return m_nPageCount; }
  bool IsShiftActive() const { return m_bShift != 0; }
  bool IsCapsLockActive() const { return m_bCapsLock != 0; }
  bool IsKeyPressed() const { return m_bKeyPressed != 0; }
  const plat::Rect& GetPressedRect() const { return m_rcPressed; }

  // The UTF-16 character a key's 8-bit character stands for on a page.
  static WCHAR KeyCharToWide(uint8_t ch, int32_t page);
  // The page count a keyboard uses for a requested count and an image of
  // `frames` frames (0: no image).
  static int32_t UsablePageCount(int32_t requested, int frames);

  // --- Members (in the system's order) ------------------------------------
  int32_t m_bImageLoaded = 0;
  uint32_t m_nImageId = 0;
  uint32_t m_dwColorKey = plat::kColorKeyRGB;  // colour value
  CSprite m_sprite;
  int32_t m_nPage = 0;
  int32_t m_nPageCount = 2;
  int32_t m_bShift = 0;
  plat::Rect m_rcShift;
  int32_t m_bCapsLock = 0;
  plat::Rect m_rcCapsLock;
  CPointerArray<Row*> m_rows;
  int32_t m_bKeyPressed = 0;
  plat::Rect m_rcPressed;
  const uint8_t* m_pPressedChars = nullptr;
  CSoundObject m_click;

 private:
  void ResetState(int32_t pageCount);
  // After a load: colour key, a still animation, the page count and an
  // empty rect made the frame's size.
  void TakeImage(uint32_t id);
};
