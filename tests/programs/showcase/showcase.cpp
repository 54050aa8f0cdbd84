/*
 * Builds the showcase screen and answers its controls. Create places each control at a fixed
 * position, taking images, fonts and keyboard layout from sections of the gui store, and uses zero
 * ids or default rects in several places where a section is missing. The check box and the radio
 * buttons write into the screen's own ints, and the scroll bar and the view are tied to each
 * other. OnMessage turns each notification into a flushed "ui: ..." line on stdout, and for
 * clicks, links and box answers into a new status text. ShowBox makes message boxes on the heap,
 * and the destructor deletes any that are still open.
 */
#include "showcase.h"

#include <cstdio>

#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"

namespace {

using Key = CSoftKeyboard::Key;

// A character key: its width and its characters on the four pages (Latin
// small and capital, Cyrillic small and capital in Windows-1251).
constexpr Key K(int32_t w, uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return Key{w, {a, b, c, d}, 0}; }
// A control key: 0 on the first page of each pair, its code on the second.
constexpr Key C(int32_t w, uint8_t code) { return Key{w, {0, code, 0, code}, 0}; }

// The keyboard of the shipped keyboard image (its wide, 480-pixel layout).
const Key kRow1[] = {K(26, '1', '1', '1', '1'), K(26, '2', '2', '2', '2'), K(26, '3', '3', '3', '3'),
                     K(26, '4', '4', '4', '4'), K(26, '5', '5', '5', '5'), K(26, '6', '6', '6', '6'),
                     K(28, '7', '7', '7', '7'), K(26, '8', '8', '8', '8'), K(28, '9', '9', '9', '9'),
                     K(26, '0', '0', '0', '0'), K(28, '-', '-', '-', '-'), K(26, '=', '=', '=', '='),
                     C(54, 8)};
// Rows 2 to 5 open with a control key. Each table's length must match its entry in counts in
// Create (13, 13, 12, 12, 7). Widths need not fill the row: row 1 adds up to 9×26 + 3×28 + 54 =
// 372, the default row width, while row 2 comes to 346.
const Key kRow2[] = {C(26, 9),
                     K(26, 'q', 'Q', 0xE9, 0xC9), K(26, 'w', 'W', 0xF6, 0xD6), K(28, 'e', 'E', 0xF3, 0xD3),
                     K(26, 'r', 'R', 0xEA, 0xCA), K(28, 't', 'T', 0xE5, 0xC5), K(26, 'y', 'Y', 0xED, 0xCD),
                     K(28, 'u', 'U', 0xE3, 0xC3), K(26, 'i', 'I', 0xF8, 0xD8), K(26, 'o', 'O', 0xF9, 0xD9),
                     K(28, 'p', 'P', 0xE7, 0xC7), K(26, '[', '{', 0xF5, 0xD5), K(26, ']', '}', 0xFA, 0xDA)};
const Key kRow3[] = {C(54, CSoftKeyboard::kCodeCapsLock),
                     K(26, 'a', 'A', 0xF4, 0xD4), K(26, 's', 'S', 0xFB, 0xDB), K(26, 'd', 'D', 0xE2, 0xC2),
                     K(26, 'f', 'F', 0xE0, 0xC0), K(26, 'g', 'G', 0xEF, 0xCF), K(28, 'h', 'H', 0xF0, 0xD0),
                     K(26, 'j', 'J', 0xEE, 0xCE), K(28, 'k', 'K', 0xEB, 0xCB), K(26, 'l', 'L', 0xE4, 0xC4),
                     K(28, ';', ':', 0xE6, 0xC6), C(52, 19)};
const Key kRow4[] = {C(48, CSoftKeyboard::kCodeShift),
                     K(26, 'z', 'Z', 0xFF, 0xDF), K(26, 'x', 'X', 0xF7, 0xD7), K(28, 'c', 'C', 0xF1, 0xD1),
                     K(26, 'v', 'V', 0xEC, 0xCC), K(28, 'b', 'B', 0xE8, 0xC8), K(26, 'n', 'N', 0xF2, 0xD2),
                     K(26, 'm', 'M', 0xFC, 0xDC), K(26, ',', '<', 0xE1, 0xC1), K(28, '.', '>', 0xFE, 0xDE),
                     K(28, '/', '?', '.', ','), K(26, '\'', '"', '\'', '"')};
// The last entry has zero width and no character on any page, yet it is counted among the row's 7
// keys.
const Key kRow5[] = {C(58, 17),
                     K(26, '`', '~', 0xB8, 0xA8), K(26, '\\', '|', '\\', '/'), K(182, ' ', ' ', ' ', ' '),
                     C(40, 0x25), C(40, 0x27), Key{0, {0, 0, 0, 0}, 0}};

// Flushing after each line puts it in the log at once and in order, even though stdout is
// redirected to a file.
void Report(const char* what, long value) {
  std::printf("ui: %s %ld\n", what, value);
  std::fflush(stdout);
}

}  // namespace

// Every box ShowBox makes carries kMsgBoxId, so the lookup repeats and deletes one box per pass
// until none is found.
CShowcaseScreen::~CShowcaseScreen() {
  // The controls are members; a message box still open was made with new.
  while (CBaseWnd* box = FindChildById(this, kMsgBoxId)) delete box;
}

// The base window is created first so that the screen exists as the parent of each control.
// Without a fonts section both font pointers stay null, and every label built with them gets a
// null font.
ZRESULT CShowcaseScreen::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) {
  CBaseWnd::Create(id, rect, parent, style);
  CInoFile& gui = GuiStore();
  const uint32_t white = 0xFFFFFF;

  m_backdrop.CreateFromSection(kShowcaseBackdrop, &rect, this, 0, gui.FindSection("backdrop"));

  if (const CInoSection* fonts = gui.FindSection("fonts")) {
    m_titleFont.reset(CreateFontFromPrefix(g_pWndPackList, new CBitmapFont, fonts, "bold"));
    m_textFont.reset(CreateFontFromPrefix(g_pWndPackList, new CBitmapFont, fonts, "text"));
  }
  m_title.CreateWithFont(kShowcaseTitle, plat::Rect::XYWH(0, 8, 480, 28), this, 0, m_titleFont.get(),
                         u"Zephyrholms", kLabelAlignCenter, white);

  // Buttons: a push button for each kind of message box.
  const plat::Rect infoRect = plat::Rect::XYWH(20, 44, 96, 36);
  // Each caption lies inside its button's rect (y 52 to 74 within 44 to 80). The showcase test
  // taps the Info button's centre: 20 + 96/2 = 68 and 44 + 36/2 = 62.
  m_info.CreateFromSection(kShowcaseInfoButton, &infoRect, this, 0, gui.FindSection("button_small"));
  const plat::Rect questionRect = plat::Rect::XYWH(124, 44, 96, 36);
  m_question.CreateFromSection(kShowcaseQuestionButton, &questionRect, this, 0, gui.FindSection("button_small"));
  // Captions lie on the buttons and take no input.
  const uint32_t caption = kWndStyleDisabled | kWndStyleKeyedBlit;
  m_infoCaption.CreateWithFont(0, plat::Rect::XYWH(20, 52, 96, 22), this, caption, m_textFont.get(), u"Info",
                               kLabelAlignCenter, white);
  m_questionCaption.CreateWithFont(0, plat::Rect::XYWH(124, 52, 96, 22), this, caption, m_textFont.get(),
                                   u"Question", kLabelAlignCenter, white);
  m_text.CreateWithFont(kShowcaseText, plat::Rect::XYWH(230, 44, 240, 40), this, kLabelStyleWordWrap,
                        m_textFont.get(), u"Info and Question open message boxes.", kLabelAlignLeft, white);

  // A check box and a radio pair.
  const plat::Rect checkRect = plat::Rect::XYWH(20, 90, 32, 32);
  m_check.CreateFromSection(kShowcaseCheck, &checkRect, this, 0, gui.FindSection("check"));
  // The check box keeps its state in m_nChecked, which OnMessage reads when the box reports a
  // click.
  m_check.Bind(&m_nChecked);
  const plat::Rect radio1 = plat::Rect::XYWH(70, 90, 32, 32);
  const plat::Rect radio2 = plat::Rect::XYWH(110, 90, 32, 32);
  m_radio1.CreateFromSection(kShowcaseRadio1, &radio1, this, 0, gui.FindSection("radio"));
  m_radio2.CreateFromSection(kShowcaseRadio2, &radio2, this, 0, gui.FindSection("radio"));
  // Both radios write to m_nRadio, which starts at 1, the first radio's value. The showcase test
  // expects "radio 2" after a tap on the second.
  m_radio1.m_nValue = 1;
  m_radio2.m_nValue = 2;
  m_radio1.Bind(&m_nRadio);
  m_radio2.Bind(&m_nRadio);

  // An animated picture: the button's appearing strip, looping.
  const plat::Rect pictureRect = plat::Rect::XYWH(160, 88, 0, 0);
  m_picture.CreateFromIds(kShowcasePicture, &pictureRect, this, kWndStyleKeyedBlit, 100306, 100307, 6);

  // A slider from 0 to 100 and its value; one knob image serves every look.
  CSliderImageSet images;
  if (const CInoSection* slider = gui.FindSection("slider")) {
    images.trackId = slider->GetUInt("track", 0);
    for (CSliderImageSet::State& s : images.states) {
      s.imageId = slider->GetUInt("knob", 0);
      s.alphaId = slider->GetUInt("knob_a", 0);
    }
  }
  m_slider.CreateFromIdSet(kShowcaseSlider, plat::Rect::XYWH(20, 132, 200, 24), this,
                           0x2000 | kWndStyleKeyedBlit, &images);
  // The label's initial "50" must match this value; after that, OnMessage rewrites the label on
  // each slider-changed message.
  m_slider.SetRange(0, 100);
  m_slider.SetValue(50);
  m_sliderValue.CreateWithFont(0, plat::Rect::XYWH(230, 134, 100, 22), this, 0, m_textFont.get(), u"50",
                               kLabelAlignLeft, white);

  // A scroll view with its content and a scroll bar.
  m_view.CreateFromId(kShowcaseView, plat::Rect::XYWH(20, 164, 410, 150), this, 0, 0);
  // A missing scroll_bar section makes each of the four image ids 0 instead of reading through a
  // null section.
  const CInoSection* bar = gui.FindSection("scroll_bar");
  m_bar.CreateFromIds(kShowcaseScrollBar, plat::Rect::XYWH(440, 164, 14, 150), this,
                      0x1000 | kWndStyleKeyedBlit,
                      bar ? bar->GetUInt("scroller_bar_back", 0) : 0, bar ? bar->GetUInt("scroller_bar_dis_btn", 0) : 0,
                      bar ? bar->GetUInt("scroller_bar_rel_btn", 0) : 0, bar ? bar->GetUInt("scroller_bar_pr_btn", 0) : 0,
                      10);
  m_bar.m_pOwner = &m_view;
  // The bar names the view as its owner and the view registers the bar on its vertical axis, so
  // each refers to the other.
  m_view.AttachScroller(kAxisVertical, kShowcaseScrollBar, &m_bar);
  m_view.LoadContent(gui.FindSection("showcase_view"));

  // An edit box with the on-screen keyboard under it.
  m_editCaption.CreateWithFont(0, plat::Rect::XYWH(20, 324, 60, 22), this, caption, m_textFont.get(), u"Name:",
                               kLabelAlignLeft, white);
  m_edit.CreateWithFont(kShowcaseEdit, plat::Rect::XYWH(80, 322, 350, 26), this, 0, m_textFont.get(),
                        kEditFilterAll, 0, 0, 10);
  m_edit.SetMaxLength(30);
  const CInoSection* keyb = gui.FindSection("soft_keyboard");
  plat::Rect keybRect = plat::Rect::XYWH(50, 356, 380, 174);
  // Without a soft_keyboard section the keyboard gets image id 0, no click sound and the default
  // row rects below.
  m_keyboard.CreateFromIds(kShowcaseKeyboard, keybRect, this, 0, keyb ? keyb->GetUInt("keyboard_img", 0) : 0, 2);
  if (keyb) m_keyboard.SetClickSound(keyb->GetUInt("key_press_sound", 0));
  const Key* rows[] = {kRow1, kRow2, kRow3, kRow4, kRow5};
  const int32_t counts[] = {13, 13, 12, 12, 7};
  for (int i = 0; i < 5; ++i) {
    // Default row i lies at y = 4 + 34·i and is 30 high, so the fifth row (i = 4) spans 140 to 170
    // inside the 174-high keyboard. The keyb_lineN_rect entries of the section are read over it.
    plat::Rect row = plat::Rect::XYWH(4, 4 + 34 * i, 372, 30);
    if (keyb) keyb->GetRect(("keyb_line" + std::to_string(i + 1) + "_rect").c_str(), row);
    m_keyboard.AddRow(row, rows[i], counts[i]);
  }
  SetFocus(&m_edit);

  m_status.CreateDefaultFont(kShowcaseStatus, plat::Rect::XYWH(8, 612, 464, 20), this, kWndStyleKeyedBlit,
                             u"Tap a control.", kLabelAlignLeft, white);
  return 0;
}

void CShowcaseScreen::SetStatus(const CWideString& text) { m_status.SetText(text); }

void CShowcaseScreen::ShowBox(const char* section, const WCHAR* text, uint32_t style) {
  auto* box = new CMessageBox;
  // If the box cannot be made from its section, it is freed at once and nothing is shown or
  // reported.
  if (ZFailed(box->CreateFromSection(kMsgBoxId, text, style, 150, GuiStore().FindSection(section)))) {
    delete box;
    return;
  }
  box->m_pOwner = this;
  box->SetDeleteOnClose(true);
}

intptr_t CShowcaseScreen::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  CWideString status;
  switch (type) {
    // For clicks, a is the control's id. Check and radio clicks report the bound int after the
    // click line, so the showcase test's "click 12" then "check 1" needs the control to update the
    // int before it notifies.
    case kWndMsgClick:
      Report("click", a);
      if (a == kShowcaseInfoButton) {
        ShowBox("message_box_info", u"Everything on this screen\\nis drawn from the data packages.", 0x30000);
      } else if (a == kShowcaseQuestionButton) {
        ShowBox("message_box_qerry", u"Do you like\\nwhat you see?", 0x2030200);
      } else if (a == kShowcaseCheck) {
        Report("check", m_nChecked);
      } else if (a == kShowcaseRadio1 || a == kShowcaseRadio2) {
        Report("radio", m_nRadio);
      }
      // The status shows the id for every click, including controls without a case of their own,
      // such as "clicked 17" for the slider.
      status.Format(u"clicked %d", static_cast<int>(a));
      SetStatus(status);
      return kWndAnswer;
    case kWndMsgSliderChanged:
      // The value is read back from the slider, not from the message arguments; the showcase
      // test's drags expect 55 and then 95.
      Report("slider", m_slider.GetValue());
      status.Format(u"%d", m_slider.GetValue());
      m_sliderValue.SetText(status);
      return kWndAnswer;
    case kWndMsgScrollChanged:
      Report("scroll", p);
      return kWndAnswer;
    // After each change the edit box's whole text is printed in UTF-8, so typing "hi" gives "h"
    // then "hi".
    case kWndMsgTextChanged: {
      CWideString text;
      text.AssignWide(m_edit.m_text.c_str());
      std::printf("ui: text \"%s\"\n", text.ToUtf8().c_str());
      std::fflush(stdout);
      return kWndAnswer;
    }
    // p is the typed key's code, such as 104 for h and 8 for the soft keyboard's backspace in the
    // showcase test.
    case kWndMsgKeyTyped:
      Report("key", p);
      return kWndAnswer;
    case kWndMsgLinkSelected: {
      // a carries a pointer to the link's narrow text; a null pointer is printed and shown as
      // empty.
      const char* link = reinterpret_cast<const char*>(a);
      std::printf("ui: link %s\n", link ? link : "");
      std::fflush(stdout);
      status.AssignAnsi(link ? link : "");
      SetStatus(u"link: " + status);
      return kWndAnswer;
    }
    case kWndMsgBoxAnswer:
      Report("box answer", a);
      // Only 1 reads as OK. Any other answer, such as the 2 that the Question box's Cancel gives
      // in the showcase test, shows as Cancel.
      SetStatus(a == 1 ? u"answered OK" : u"answered Cancel");
      return kWndAnswer;
    default:
      return CBaseWnd::OnMessage(type, p, a);
  }
}
