/*
 * Runs the menu page's command strip. BuildStrip makes the buttons, and OnCommand either leaves a
 * command in the root window or opens a box or window. Remember keeps the sender button in
 * m_remembered, and OpenWindow and AskNewGame keep the open box or window in m_open. Forget drops
 * both, and it runs on a window's close notification, on a box answer or when an open fails.
 */
#include "island/windows/menu_menu.h"

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/island_app.h"
#include "island/windows/about_wnd.h"
#include "island/windows/help_wnd.h"
#include "island/windows/options_wnd.h"

namespace {

const CMenuPage::Names kMenuNames = {"menu_menu",
                                     "menu_menu_island_btn",
                                     kMenuTabIsland,
                                     "menu_menu_games_btn",
                                     kMenuTabGames,
                                     "menu_menu_left_scroll_btn",
                                     "menu_menu_right_scroll_btn",
                                     0};

// The strip, in its order.
const struct {
  int32_t id;
  const char* section;
} kCommands[] = {{CMenuMenu::kNewGameId, "menu_menu_new_game_btn"}, {CMenuMenu::kIntroId, "menu_menu_intro_btn"},
                 {CMenuMenu::kHelpId, "menu_menu_help_btn"},         {CMenuMenu::kAboutId, "menu_menu_about_btn"},
                 {CMenuMenu::kOptionsId, "menu_menu_options_btn"},   {CMenuMenu::kExitId, "menu_menu_exit_btn"}};

constexpr int32_t kRestoreInputPause = 5;
// This is the built-in text; AskNewGame lets the page section's mess_box_new_game_question1
// replace it.
constexpr const char16_t* kNewGameQuestion =
    u"\\n Start new game.\\n \\n Current island \\n will be deleted. \\n \\n Proceed ?";

void SetRootCommand(int32_t command) {
  // Without a root window the command is dropped.
  if (CBaseWnd* root = CBaseWnd::GetRootWnd()) root->m_nPendingCommand = command;
}

}  // namespace

CMenuMenu::CMenuMenu() : CMenuPage(kMenuNames) {}

CMenuMenu::~CMenuMenu() { DeleteOwnedWindow(m_open); }

void CMenuMenu::BuildStrip() {
  // The items are removed with true, unlike the island page, because this page's view style 0 does
  // not keep the buttons with the page.
  m_view.RemoveAllItems(true);
  const plat::Rect none{};
  for (const auto& command : kCommands) {
    const CInoSection* section = GuiStore().FindSection(command.section);
    if (section == nullptr) continue;
    auto* button = new CImageButton;
    // Each button keeps its command's fixed id, so a skipped section leaves the other buttons' ids
    // unchanged.
    if (ZFailed(button->CreateFromSection(command.id, &none, &m_view, 0, section))) {
      delete button;
      continue;
    }
    m_view.AddItem(button, kPlaceRight);
  }
  m_view.UpdateLayout(true, true);
}

void CMenuMenu::OnRestored() { m_view.SuspendInput(kRestoreInputPause); }

CImageButton* CMenuMenu::GetRemembered() const { return dynamic_cast<CImageButton*>(m_remembered.Get()); }

void CMenuMenu::Remember(intptr_t p, bool pressed) {
  // The reference is kept even without the pressed look, as for intro, so Forget can release it
  // later.
  m_remembered = CWndRef(reinterpret_cast<CBaseWnd*>(p));
  if (!pressed) return;
  if (CImageButton* button = GetRemembered()) button->SetState(kButtonDisabled, true);
}

void CMenuMenu::Forget() {
  if (CImageButton* button = GetRemembered()) button->SetState(kButtonReleased, true);
  m_remembered.Reset();
  // m_open is only dropped here, not deleted.
  m_open.Reset();
}

void CMenuMenu::OpenWindow(CBaseWnd* wnd, int32_t id) {
  // The window's parent is the root; a failed Create deletes the window and releases the button.
  if (ZFailed(wnd->Create(id, plat::Rect{}, Root(), 0))) {
    delete wnd;
    Forget();
    return;
  }
  wnd->m_pOwner = this;
  m_open = CWndRef(wnd);
}

void CMenuMenu::AskNewGame() {
  CWideString text(kNewGameQuestion);
  m_pSection->GetString("mess_box_new_game_question1", text);
  CMessageBox* box = NewMessageBox("message_box_qerry", kNewGameBoxId, text.c_str(), kNewGameBoxStyle, this);
  // Without a box, the button is released at once.
  if (box == nullptr) {
    Forget();
    return;
  }
  m_open = CWndRef(box);
}

void CMenuMenu::OnCommand(intptr_t p, intptr_t a) {
  switch (a) {
    // Exit sets its command with no sound and no remembered button.
    case kExitId:
      SetRootCommand(kCmdExit);
      return;
    case kNewGameId:
      PlayPressSound();
      Remember(p, true);
      AskNewGame();
      return;
    case kOptionsId:
      PlayPressSound();
      Remember(p, true);
      OpenWindow(new COptionsWnd, kOptionsWndId);
      return;
    case kAboutId:
      PlayPressSound();
      Remember(p, true);
      OpenWindow(new CAboutWnd, kAboutWndId);
      return;
    case kIntroId:
      Remember(p, false);
      SetRootCommand(kCmdIntro);
      return;
    case kHelpId:
      PlayPressSound();
      Remember(p, true);
      OpenWindow(new CHelpWnd, kHelpWndId);
      return;
    // The close notifications of the about, options and help windows release the button.
    case CAboutWnd::kOkId:
    case COptionsWnd::kExitId:
    case CHelpWnd::kExitId:
      Forget();
      return;
    default:
      return;
  }
}

intptr_t CMenuMenu::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // Only box answers are handled here; every other message takes the frame's path.
  if (type != kWndMsgBoxAnswer) return CMenuPage::OnMessage(type, p, a);
  if (CBaseWnd::OnMessage(type, p, a) == 0) return 0;
  // Any answer releases the button, but only OK from the new-game box starts a new game.
  Forget();
  const auto* box = reinterpret_cast<const CBaseWnd*>(p);
  if (a == kMsgBoxAnswerOk && box != nullptr && box->m_nId == kNewGameBoxId) SetRootCommand(kCmdNewGame);
  return kWndAnswer;
}
