// The framework showcase: the screen the main program shows until the
// island game arrives. One of each control of the toolkit, built from the
// gui descriptions of the data packages; every notification a control sends
// is reported on stdout ("ui: ..."), which the whole-program tests read.
#pragma once

#include <memory>

#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/edit_box.h"
#include "framework/ui/image_button.h"
#include "framework/ui/image_ctrl.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/slider.h"
#include "framework/ui/soft_keyboard.h"
#include "framework/ui/text_label.h"

// Window ids of the showcase's controls.
enum : int32_t {
  kShowcaseInfoButton = 10,
  kShowcaseQuestionButton = 11,
  kShowcaseCheck = 12,
  kShowcaseRadio1 = 13,
  kShowcaseRadio2 = 14,
  kShowcaseText = 15,
  kShowcasePicture = 16,
  kShowcaseSlider = 17,
  kShowcaseView = 18,
  kShowcaseScrollBar = 19,
  kShowcaseEdit = 20,
  kShowcaseKeyboard = 21,
  kShowcaseStatus = 22,
  kShowcaseTitle = 23,
  kShowcaseBackdrop = 24,
};

class CShowcaseScreen : public CBaseWnd {
 public:
  CShowcaseScreen() = default;
  ~CShowcaseScreen() override;

  // Builds every control from the gui store; the screen becomes the root.
  ZRESULT Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style) override;
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override;

 private:
  void ShowBox(const char* section, const WCHAR* text, uint32_t style);
  void SetStatus(const CWideString& text);

  std::unique_ptr<CBitmapFont> m_titleFont, m_textFont;
  CImageCtrl m_backdrop, m_picture;
  CTextLabel m_title, m_text, m_status, m_sliderValue, m_infoCaption, m_questionCaption, m_editCaption;
  CImageButton m_info, m_question;
  CCheckButton m_check;
  CRadioButton m_radio1, m_radio2;
  CSlider m_slider;
  CScrollView m_view;
  CScrollBar m_bar;
  CEditBox m_edit;
  CSoftKeyboard m_keyboard;
  int32_t m_nChecked = 0;
  int32_t m_nRadio = 1;
};
