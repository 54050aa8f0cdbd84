/*
 * Builds the modal message box and splits its text into pages. Each create variant first makes the
 * background, whose size becomes the box's. JoinRoot then centres the box on the root, adds it and
 * pushes it as the modal window, and only after that are the text label, its pages and the buttons
 * made and placed. OnMessage turns pages on OK and sends the answer to the owner or parent; boxes
 * made through Open then hide and delete themselves. OpenNoticesBox and ShowPostedNotices join
 * posted notices into one text and put them back when no box can be made.
 */
#include "framework/ui/message_box.h"

#include "platform/system/notices.h"

#include "framework/core/ino_file.h"
#include "platform/kit/blit.h"

namespace {

constexpr uint32_t kDarkenOpacity = 128;
constexpr int kShowSoundVolume = 30;
constexpr int32_t kBackgroundTicks = 10;
// Margins of the text and the buttons.
constexpr int kTextSide = 5;
constexpr int kTextTop = 34;
// Bottom margin of the text. It is 34 for sections, whose buttons go just below the text. It is 10
// for the id and sprite variants, whose buttons are placed from the box's bottom.
constexpr int kTextBottomSection = 34;
constexpr int kTextBottomIds = 10;
constexpr int kButtonBottom = 15;

// Only spaces count. An empty line is blank too, so both the single-space separator lines of
// OpenNoticesBox and empty lines split paragraphs.
bool IsBlank(const CWideString& line) {
  for (int k = 0; k < line.GetLength(); ++k)
    if (line.c_str()[k] != u' ') return false;
  return true;
}

// Lays lines out on pages of `perPage` lines. The blank lines between
// paragraphs (one notice each) become one; a paragraph that does not fit
// on the rest of a page begins the next one, and only one longer than a
// page goes on over pages.
std::vector<CWideStringArray> PageLines(const CWideStringArray& lines, size_t perPage) {
  std::vector<CWideStringArray> pages(1);
  // The free lines on the last page. It never goes below zero, because every push happens with
  // room left.
  auto room = [&] { return perPage - pages.back().size(); };
  for (size_t k = 0; k < lines.size();) {
    // Blank lines are never copied: leading and repeated ones vanish, and one separator line is
    // written back between paragraphs.
    if (IsBlank(lines[k])) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < lines.size() && !IsBlank(lines[end])) ++end;
    const size_t length = end - k;
    const size_t gap = pages.back().empty() ? 0 : 1;
    // A paragraph moves to a fresh page when it does not fit with its separator. The exception is
    // a paragraph longer than a page when one of its lines fits after the separator. Example with
    // 4 lines a page and A, B on page 1: a 3-line paragraph starts page 2 (4 > 2), while a 6-line
    // one stays, giving [A, B, blank, X1], [X2..X5], [X6].
    if (gap + length > room() && (length <= perPage || gap + 1 > room())) pages.emplace_back();
    if (!pages.back().empty()) pages.back().push_back(CWideString(u" "));
    for (; k < end; ++k) {
      // Here a paragraph longer than a page breaks.
      if (room() == 0) pages.emplace_back();
      pages.back().push_back(lines[k]);
    }
  }
  return pages;
}

}  // namespace

CMessageBox::CMessageBox() { m_nZOrder = kMsgBoxZOrder; }

CMessageBox::CMessageBox(int32_t id, const WCHAR* text, uint32_t style, uint32_t textColor,
                         uint32_t backId, uint32_t okAppearingId, uint32_t okReleasedId,
                         uint32_t cancelAppearingId, uint32_t cancelReleasedId)
    : CMessageBox() {
  CMessageBox::CreateFromIds(id, text, style, textColor, backId, okAppearingId, okReleasedId,
                             cancelAppearingId, cancelReleasedId);
}

CMessageBox::~CMessageBox() {
  if (GetModalWnd() == this) PopModal(this);
}

ZRESULT CMessageBox::JoinRoot(int32_t id, uint32_t style) {
  CBaseWnd* root = GetRootWnd();
  if (root == nullptr) return ZE_FAIL;
  // The background was made first, with the box as parent. Example: a 320x240 root and a 200x100
  // background give left 160 - 100 = 60 and top 120 - 50 - 10 = 60.
  const int w = m_background.m_rcWindow.Width();
  const int h = m_background.m_rcWindow.Height();
  const int left = root->m_rcWindow.Width() / 2 - w / 2;
  const int top = root->m_rcWindow.Height() / 2 - h / 2 - 10;
  m_dwBoxStyle = style;
  // The window itself always gets reverse hit testing. The caller's style is kept only in
  // m_dwBoxStyle, where it decides the Cancel button.
  CBaseWnd::Create(id, plat::Rect{left, top, left + w, top + h}, root, kWndStyleReverseHit);
  m_bKeyedBlit = 1;
  m_bDeleteOnClose = 0;
  // This is read before the push, so the earlier holder of the modal slot is remembered.
  m_pPreviousModal = GetModalWnd();
  PushModal(this);
  return Z_OK;
}

CMessageBox* CMessageBox::Open(int32_t id, const WCHAR* text, uint32_t style, const CInoSection* section,
                              CBaseWnd* owner) {
  // Creation fails only before JoinRoot pushes the box, so deleting it leaves no modal entry
  // behind.
  auto* box = new CMessageBox;
  if (ZFailed(box->CreateFromSection(id, text, style, 150, section))) {
    delete box;
    return nullptr;
  }
  // Create starts every box without it.
  box->SetDeleteOnClose(true);
  // Without an owner, OnMessage falls back to the parent, which JoinRoot made the root.
  if (owner != nullptr) box->m_pOwner = owner;
  return box;
}

ZRESULT CMessageBox::CreateFromSection(int32_t id, const WCHAR* text, uint32_t style, int32_t,
                                       const CInoSection* section) {
  // A null section fails here, because the background's loader rejects it before anything below
  // reads the section.
  const ZRESULT r =
      m_background.CreateFromSection(kMsgBoxBackgroundId, nullptr, this, kWndStyleKeyedBlit, section);
  if (r != Z_OK) return r;
  if (JoinRoot(id, style) != Z_OK) return ZE_FAIL;
  const int w = m_rcWindow.Width();
  const int h = m_rcWindow.Height();

  // A section without a colour leaves the font's own colours.
  ZColorRef color = 0;
  if (section->GetColor("text_color", color)) m_dwTextColor = color;
  plat::Rect textRect{kTextSide, kTextTop, w - kTextSide, h - kTextBottomSection};
  section->GetRect("text_rect", textRect);

  m_pFont = CreateFontFromPrefix(g_pWndPackList, &m_font, section, "text");
  CreateText(textRect, text, style);

  CInoFile* store = section->GetStore();
  CWideString name;
  // The button sections are named here and looked up in the same store. A missing name or section
  // leaves the button unmade, and Has then sees no parent.
  if (store != nullptr && section->GetString("ok_bnt", name)) {
    if (const CInoSection* ok = store->FindSection(name.GetAnsi()))
      m_ok.CreateFromSection(kMsgBoxOkId, nullptr, this, 0, ok);
  }
  // Section buttons sit one pixel below the text rectangle, not at the box's bottom.
  const int below = textRect.bottom + 1;
  if (!HasCancel()) {
    // Example: w 200 and a 60-wide OK give x 70.
    if (Has(m_ok)) m_ok.MoveTo(w / 2 - m_ok.m_rcWindow.Width() / 2, below);
  } else {
    if (store != nullptr && section->GetString("cancel_bnt", name)) {
      if (const CInoSection* cancel = store->FindSection(name.GetAnsi()))
        m_cancel.CreateFromSection(kMsgBoxCancelId, nullptr, this, 0, cancel);
    }
    if (Has(m_ok)) m_ok.OffsetBy(w / 4 - m_ok.m_rcWindow.Width() / 2, below);
    if (Has(m_cancel)) m_cancel.OffsetBy(3 * w / 4 - m_cancel.m_rcWindow.Width() / 2, below);
  }
  m_showSound.LoadSound(section->GetUInt("show_sound", 0), false);
  return Z_OK;
}

void CMessageBox::CreateText(const plat::Rect& rect, const WCHAR* text, uint32_t alignment) {
  m_text.CreateWithFont(kMsgBoxTextId, rect, this, kLabelStyleWordWrap | kLabelStyleBreakWords, m_pFont, text,
                        alignment, m_dwTextColor);
  m_text.m_bKeyedBlit = 1;
  m_pages.clear();
  m_nPage = 0;
  const int step = m_text.GetLineHeight();
  // A line height of zero would divide by zero below, so the text is then shown unpaged.
  if (step <= 0) return;
  // The lines the rectangle holds whole: the last one's glyphs are two
  // pixels taller than the distance of two lines.
  const int fit = (m_text.m_rcWindow.Height() - 2) / step;
  const CWideStringArray& lines = m_text.GetLines();
  // Example: a 100-pixel label with 16-pixel lines holds (100 - 2) / 16 = 6 lines, so seven or
  // more lines go on to paging.
  if (static_cast<int>(lines.size()) <= fit) return;

  // With its blank lines put together the text may fit after all; else
  // each page keeps its last line for the mark.
  std::vector<CWideStringArray> pages = PageLines(lines, fit > 1 ? fit : 1);
  // With one line a page no line can be spared, so those pages go unmarked.
  const bool marked = pages.size() > 1 && fit > 1;
  if (marked) pages = PageLines(lines, fit - 1);
  for (size_t k = 0; k < pages.size(); ++k) {
    CWideString page;
    for (size_t n = 0; n < pages[k].size(); ++n) {
      // Lines are joined with the two-character backslash-n break that the text itself uses.
      if (n > 0) page += u"\\n";
      page += pages[k][n];
    }
    if (marked)
      page += CWideString::FromUtf8("\\n(" + std::to_string(k + 1) + "/" + std::to_string(pages.size()) + ")");
    m_pages.push_back(std::move(page));
  }
  // The first page is shown even when only one page remains. m_pages is then cleared, so OK
  // answers at once.
  m_text.SetText(m_pages[0]);
  if (m_pages.size() < 2) m_pages.clear();
}

void CMessageBox::PlaceBottomButtons() {
  const int w = m_rcWindow.Width();
  const int h = m_rcWindow.Height();
  // Example: in a 200x120 box, a 60x30 button centred at 100 lands at x 70, y 120 - 15 - 30 = 75.
  auto place = [h](CImageButton& button, int centre) {
    const int bw = button.m_rcWindow.Width();
    const int bh = button.m_rcWindow.Height();
    button.MoveTo(centre - bw / 2, h - kButtonBottom - bh);
  };
  if (HasCancel()) {
    place(m_ok, w / 4);
    place(m_cancel, 3 * w / 4);
  } else {
    place(m_ok, w / 2);
  }
}

ZRESULT CMessageBox::CreateFromIds(int32_t id, const WCHAR* text, uint32_t style, uint32_t textColor,
                                   uint32_t backId, uint32_t okAppearingId, uint32_t okReleasedId,
                                   uint32_t cancelAppearingId, uint32_t cancelReleasedId) {
  const ZRESULT r = m_background.CreateFromIds(kMsgBoxBackgroundId, nullptr, this, kWndStyleKeyedBlit,
                                               backId, 0, kBackgroundTicks);
  if (r != Z_OK) return r;
  if (JoinRoot(id, style) != Z_OK) return ZE_FAIL;
  m_dwTextColor = textColor;
  CreateText(plat::Rect{kTextSide, kTextTop, m_rcWindow.Width() - kTextSide, m_rcWindow.Height() - kTextBottomIds},
             text, style);
  m_ok.CreateFromIds(kMsgBoxOkId, nullptr, this, 0, 0, okAppearingId, okReleasedId, 0, nullptr);
  // Cancel is made only when both style bits are set; 0x200 alone gives OK only. OK is always
  // made, with no disabled or pressed look.
  if (HasCancel())
    m_cancel.CreateFromIds(kMsgBoxCancelId, nullptr, this, 0, 0, cancelAppearingId, cancelReleasedId, 0,
                           nullptr);
  PlaceBottomButtons();
  return Z_OK;
}

ZRESULT CMessageBox::CreateFromSurfaces(int32_t id, const WCHAR* text, uint32_t style, uint32_t textColor,
                                        const CSprite* back, const CSprite* okAppearing,
                                        const CSprite* okReleased, const CSprite* cancelAppearing,
                                        const CSprite* cancelReleased) {
  const ZRESULT r =
      m_background.CreateFromSurfaces(kMsgBoxBackgroundId, nullptr, this, kWndStyleKeyedBlit, back, nullptr);
  if (r != Z_OK) return r;
  if (JoinRoot(id, style) != Z_OK) return ZE_FAIL;
  m_dwTextColor = textColor;
  CreateText(plat::Rect{kTextSide, kTextTop, m_rcWindow.Width() - kTextSide, m_rcWindow.Height() - kTextBottomIds},
             text, style);
  m_ok.CreateFromSurfaces(kMsgBoxOkId, nullptr, this, 0, nullptr, okAppearing, okReleased, nullptr,
                          nullptr);
  if (HasCancel())
    m_cancel.CreateFromSurfaces(kMsgBoxCancelId, nullptr, this, 0, nullptr, cancelAppearing,
                                cancelReleased, nullptr, nullptr);
  PlaceBottomButtons();
  return Z_OK;
}

ZRESULT CMessageBox::Draw(plat::Surface& target, int, int, intptr_t) {
  if (!m_bVisible) return Z_OK;
  const plat::Rect all = target.Bounds();
  // The whole target is darkened, not just the box's rectangle; x and y are ignored.
  plat::FillRect(target, &all, 0, kDarkenOpacity);
  return Z_OK;
}

ZRESULT CMessageBox::Tick(uint32_t) {
  // Only the first tick plays the sound; the counter keeps rising after that.
  if (m_nTicks == 0) m_showSound.PlaySound(1, kShowSoundVolume);
  ++m_nTicks;
  return Z_OK;
}

bool CMessageBox::Escape() {
  // Cancel is chosen only when it was made and is shown. Going through OnMessage means that,
  // without Cancel, Escape on an earlier page only turns the page.
  CImageButton& answer = m_cancel.IsShown() ? m_cancel : m_ok;
  OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&answer), answer.m_nId);
  return true;
}

intptr_t CMessageBox::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  CBaseWnd* target = m_pOwner != nullptr ? m_pOwner : m_pParent;
  // With m_pages empty the test is false, so an unpaged box answers at once. Cancel never turns
  // pages.
  if (type == kWndMsgClick && a == kMsgBoxOkId && m_nPage + 1 < m_pages.size()) {
    // OK turns the page; only the last one's OK answers.
    m_text.SetText(m_pages[++m_nPage]);
    return 0;
  }
  if (type == kWndMsgClick && (a == kMsgBoxOkId || a == kMsgBoxCancelId)) {
    const intptr_t answer = a == kMsgBoxOkId ? kMsgBoxAnswerOk : kMsgBoxAnswerCancel;
    const CWndRef self(this);
    SendTo(target, kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(this), answer);
    // The owner may have removed the box itself, and may even have opened
    // the next box at the same address: nothing of this box is touched then.
    if (!self.IsAlive() || IsDeletePending()) return 0;
    if (m_bDeleteOnClose) {
      m_bVisible = 0;
      // Still inside the button's notification: freed after the pass.
      DeleteLater();
      FlushDeferredDeletes();
    }
    return 0;
  }
  // Other messages go on with their own p and a, and the target's answer is returned.
  return SendTo(target, type, p, a);
}

CMessageBox* OpenNoticesBox(const std::vector<std::string>& notices, const CInoSection* section, int32_t id,
                            CBaseWnd* owner) {
  if (notices.empty() || section == nullptr) return nullptr;
  // Lines break where the notices say, written as the description texts
  // write them (backslash, n).
  std::string text;
  for (const std::string& notice : notices) {
    // A line holding one space separates the notices. IsBlank treats it as the paragraph break
    // that PageLines keeps pages by.
    if (!text.empty()) text += "\\n \\n";
    for (char c : notice) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  // 0x30000 sets only alignment bits, so the box has no Cancel.
  return CMessageBox::Open(id, CWideString::FromUtf8(text).c_str(), 0x30000, section, owner);
}

std::vector<std::string> ShowPostedNotices(const CInoSection* section, int32_t id) {
  std::vector<std::string> notices = plat::TakeNotices();
  if (notices.empty()) return notices;
  // The notices are posted back in their order for the next call, and the empty list tells the
  // caller none were shown.
  if (OpenNoticesBox(notices, section, id) == nullptr) {
    for (const std::string& notice : notices) plat::PostNotice(notice);
    notices.clear();
  }
  return notices;
}
