/*
 * Implements the on-screen keyboard: creation loads or shares a sprite whose frames are the pages,
 * the owner adds rows that point into its key tables, PenDown records the key under the pen and
 * takes the capture, and PenUp acts on that recorded key wherever the pen is lifted. PenUp changes
 * the page, shift and caps fields and the rectangles of the shift and caps keys; Draw shows the
 * current page's frame and darkens those rectangles and the pressed one. m_pPressedChars points
 * into the owner's table and is read by PenUp only while m_bKeyPressed is set.
 */
#include "framework/ui/soft_keyboard.h"

#include <algorithm>
#include <new>

#include "framework/core/res_pack.h"
#include "framework/ui/state_image.h"
#include "platform/kit/blit.h"
#include "platform/kit/input.h"
#include "platform/system/text.h"

CSoftKeyboard::CSoftKeyboard() = default;

CSoftKeyboard::CSoftKeyboard(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style,
                             uint32_t imageId, int32_t pageCount) {
  CSoftKeyboard::CreateFromIds(id, rect, parent, style, imageId, pageCount);
}

CSoftKeyboard::~CSoftKeyboard() { ClearRows(); }

// --- Creation -----------------------------------------------------------------------

int32_t CSoftKeyboard::UsablePageCount(int32_t requested, int frames) {
  // Clamping comes before clearing the low bit: 3 gives 2, 7 gives 4 and 0 gives 2.
  int32_t pages = std::clamp(requested, 2, kMaxPages) & ~1;
  // Shift must never lead to a page the image has no frame for.
  if (frames >= 2 && frames < pages) pages = frames & ~1;
  // A four-page request with a three-frame image gives 3 & ~1 = 2; a one-frame image or no image
  // (0) leaves the clamped count.
  return pages;
}

void CSoftKeyboard::ResetState(int32_t pageCount) {
  m_nPage = 0;
  m_bShift = 0;
  m_bCapsLock = 0;
  m_bKeyPressed = 0;
  m_pPressedChars = nullptr;
  // No image is known yet, so only the clamping applies; TakeImage narrows the count to the frames
  // later.
  m_nPageCount = UsablePageCount(pageCount, 0);
}

void CSoftKeyboard::TakeImage(uint32_t id) {
  m_nImageId = id;
  m_bImageLoaded = 1;
  // Each frame gets the key in 565 form, so keyed blits leave that colour out.
  const uint16_t key = plat::ColorRefTo565(m_dwColorKey);
  for (int i = 0; i < m_sprite.GetFrameCount(); ++i) m_sprite.GetFrameSurface(i)->SetColorKey(key);
  // The animation is set up stopped, because Draw picks the frame from the page itself.
  m_sprite.SetAnimation(0, 1, 1, 0, 0);
  m_nPageCount = UsablePageCount(m_nPageCount, m_sprite.GetFrameCount());
  if (m_rcWindow.IsEmpty()) {
    int width = 0, height = 0;
    m_sprite.GetFrameSize(&width, &height, 0);
    m_rcWindow.right = m_rcWindow.left + width;
    m_rcWindow.bottom = m_rcWindow.top + height;
    m_rcVisible = m_rcWindow;
  }
}

ZRESULT CSoftKeyboard::CreateFromIds(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                     uint32_t style, uint32_t imageId, int32_t pageCount) {
  CBaseWnd::Create(id, rect, parent, style);
  ResetState(pageCount);
  // A failed lookup or load still returns Z_OK; m_bImageLoaded stays 0, so Draw shows only the
  // darkened keys.
  if (g_pWndPackList != nullptr && imageId != 0) {
    CResPack* pack = g_pWndPackList->FindPack(imageId);
    if (pack != nullptr && m_sprite.LoadFromPack(pack, imageId) == Z_OK &&
        m_sprite.GetFrameCount() > 0)
      TakeImage(imageId);
  }
  return Z_OK;
}

ZRESULT CSoftKeyboard::CreateFromSurface(int32_t id, const plat::Rect& rect, CBaseWnd* parent,
                                         uint32_t style, const CSprite* sprite, int32_t pageCount) {
  CBaseWnd::Create(id, rect, parent, style);
  ResetState(pageCount);
  // The base window has already been created and the state reset when this returns the error.
  if (sprite == nullptr) return Z_E_INVALIDARG;
  const ZRESULT result = m_sprite.Assign(*sprite);
  if (result == Z_OK && m_sprite.GetFrameCount() > 0) TakeImage(kFromSurface);
  return result;
}

int CSoftKeyboard::AddRow(const plat::Rect& rect, const Key* keys, int32_t count) {
  // The row keeps the owner's pointer and count; the key table is not copied.
  Row* row = new (std::nothrow) Row{rect, keys, count};
  if (row == nullptr) return 0;
  m_rows.Add(row);
  return 1;
}

void CSoftKeyboard::ClearRows() {
  for (Row* row : m_rows) delete row;
  m_rows.RemoveAll();
}

ZRESULT CSoftKeyboard::SetClickSound(uint32_t soundId) { return m_click.LoadSound(soundId, false); }

CSprite* CSoftKeyboard::GetSprite() { return m_bImageLoaded ? &m_sprite : nullptr; }

WCHAR CSoftKeyboard::KeyCharToWide(uint8_t ch, int32_t page) {
  return plat::ByteToWide(ch, page >= 2 ? plat::CodePage::Cp1251 : plat::CodePage::Cp1252);
}

// --- Input ---------------------------------------------------------------------------

ZRESULT CSoftKeyboard::PenDown(int x, int y, const ZPoint*) {
  if (!m_bVisible) return ZE_FAIL;
  // A press outside every key leaves nothing pressed, so the next PenUp sends nothing.
  m_bKeyPressed = 0;
  for (const Row* row : m_rows) {
    const plat::Rect& r = row->rect;
    if (row->count <= 0 || row->keys == nullptr) continue;
    // The row's bounds are inclusive on all four edges.
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    // Each key spans [left, left + width]; a boundary belongs to the key on
    // its left, which is tried first.
    int left = r.left;
    for (int i = 0; i < row->count; ++i) {
      const Key& key = row->keys[i];
      // A row with left 10 and widths 20 and 30: key 0 spans 10..30 and key 1 spans 30..60, so x =
      // 30 picks key 0.
      const int right = left + key.width;
      if (x >= left && x <= right) {
        m_rcPressed = plat::Rect{left, r.top, right, r.bottom};
        m_bKeyPressed = 1;
        m_pPressedChars = key.chars;
        // With the capture, PenUp comes here even when the pen is lifted outside the keyboard.
        SetCapture(this);
        return Z_OK;
      }
      left = right;
    }
  }
  return Z_OK;
}

ZRESULT CSoftKeyboard::PenUp(int, int, const ZPoint*) {
  if (!m_bVisible) return ZE_FAIL;
  if (m_bKeyPressed && m_pPressedChars != nullptr) {
    m_bKeyPressed = 0;
    m_click.PlaySound(1, kClickVolume);
    // Clearing the low bit gives the pair's first page: page 3 gives pair 2, whose characters are
    // at 2 and 3.
    const int32_t pair = m_nPage & ~1;
    const uint8_t ch = m_pPressedChars[m_nPage];
    const uint8_t first = m_pPressedChars[pair];
    const uint8_t second = m_pPressedChars[pair + 1];
    if (second == kCodeNextPair) {
      m_nPage += 2;
      // With four pages, page 3 + 2 = 5 wraps to 1, keeping the odd (shifted) side of the pair;
      // with two pages, 0 + 2 wraps to 0.
      if (m_nPage >= m_nPageCount) m_nPage %= m_nPageCount;
    } else if (second == kCodeShift) {
      // XOR switches to the other page of the same pair, such as 2 and 3.
      m_nPage ^= 1;
      m_bShift = m_bShift ? 0 : 1;
      // The key's rectangle is kept so Draw can darken it while shift is active.
      m_rcShift = m_rcPressed;
    } else if (second == kCodeCapsLock) {
      m_nPage ^= 1;
      m_bCapsLock = m_bCapsLock ? 0 : 1;
      m_rcCapsLock = m_rcPressed;
    } else if (first != 0) {
      // The receiver may close windows; the keyboard stays until the end of
      // the pass (deferred deletion) unless someone deletes it outright.
      const CWndRef self(this);
      DispatchChar(this, KeyCharToWide(ch, m_nPage), 1);
      if (!self.IsAlive()) return Z_OK;
      // Shift lasts one character: the page flips back and shift clears, while caps lock stays
      // until pressed again.
      if (m_bShift) {
        m_nPage ^= 1;
        m_bShift = 0;
      }
    } else if (second != 0) {
      static const plat::KeyList kNoKeys;
      const CWndRef self(this);
      // Both the press and the release are checked with the reference, because either dispatch may
      // delete the keyboard; after that no member may be touched.
      DispatchKeyDown(this, second, kNoKeys);
      if (!self.IsAlive()) return Z_OK;
      DispatchKeyUp(this, second, kNoKeys);
      if (!self.IsAlive()) return Z_OK;
    }
  }
  // The capture is released only when it is still this keyboard's, including when no key was
  // pressed.
  if (GetCaptureWnd() == this) SetCapture(nullptr);
  return Z_OK;
}

// Clearing the flag makes the next PenUp send nothing and stops Draw darkening the key.
void CSoftKeyboard::CaptureLost(CBaseWnd*) { m_bKeyPressed = 0; }

// --- Drawing -------------------------------------------------------------------------

ZRESULT CSoftKeyboard::Draw(plat::Surface& target, int x, int y, intptr_t) {
  if (!m_bVisible) return Z_OK;
  if (m_bImageLoaded) {
    // The page number is used as the frame number; UsablePageCount keeps the pages within the
    // frames when the image has at least two.
    m_sprite.SetFrame(m_nPage);
    DrawWndImage(*this, target, x, y, m_sprite, nullptr);
  }
  // The origin is computed as in DrawWndImage, so key rectangles in the keyboard's coordinates
  // line up with the drawn image.
  const int ox = x + std::max(m_rcWindow.left, 0);
  const int oy = y + std::max(m_rcWindow.top, 0);
  const auto darken = [&](const plat::Rect& r) {
    const plat::Rect moved{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
    plat::FillRect(target, &moved, 0, kPressedOpacity);
  };
  if (m_bKeyPressed) darken(m_rcPressed);
  if (m_bShift) darken(m_rcShift);
  if (m_bCapsLock) darken(m_rcCapsLock);
  return Z_OK;
}
