// What the player is told as a run ends (app_base.h, SayAtExit): the box
// over the last frame that waits for the player's answer, or the notices
// kept for the next window.
#include <string>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/message_box.h"
#include "platform/kit/blit.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"

namespace {

// The root under the box: the last frame the game drew, as it was (the
// box darkens what lies below it at every draw), and the box's answer.
class CLastFrameWnd : public CBaseWnd {
 public:
  explicit CLastFrameWnd(const plat::Surface& frame) { m_frame.CopyFrom(frame); }

  ZRESULT Draw(plat::Surface& target, int x, int y, intptr_t) override {
    plat::Blit(target, x, y, m_frame);
    return Z_OK;
  }
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type != kWndMsgBoxAnswer) return CBaseWnd::OnMessage(type, p, a);
    m_bAnswered = true;
    return kWndAnswer;
  }
  bool Answered() const { return m_bAnswered; }

 private:
  plat::Surface m_frame;
  bool m_bAnswered = false;
};

// The player's input to the box; true when it ends the wait unanswered
// (the close command: the window closed again, or gone). A second start
// still brings the window to the front.
bool TakeInput(CBaseWnd* root, plat::MainWindow* window, plat::Display* display, const plat::Message& msg) {
  switch (msg.id) {
    case plat::kMsgSysCommand:
      return (static_cast<uint32_t>(msg.wParam) & plat::kSysCommandMask) == plat::kSysCommandClose;
    case plat::kMsgRaiseWindow:
      window->Raise();
      return false;
    case plat::kMsgKeyDown: {
      if (plat::IsKeyRepeat(msg.lParam)) return false;
      const uint32_t vk = static_cast<uint32_t>(msg.wParam);
      if (vk == plat::kVkEscape) {
        // Without Cancel the box does what OK does.
        CBaseWnd::DispatchEscape(root);
      } else if (vk == plat::kVkReturn) {
        // OK, as a key presses a button.
        if (auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd())) {
          const CWndRef ok(&box->OkButton());
          box->OkButton().KeyDown(kWndKeyStart, vk);
          if (ok.IsAlive()) box->OkButton().KeyUp(kWndKeyStart, vk);
        }
      }
      return false;
    }
    case plat::kMsgPenDown:
    case plat::kMsgPenUp:
    case plat::kMsgPenDoubleClick:
    case plat::kMsgPenMove: {
      int x = plat::PointX(msg.lParam), y = plat::PointY(msg.lParam);
      display->MapStylus(x, y);
      const ZPoint pt{x, y};
      if (msg.id == plat::kMsgPenDown || msg.id == plat::kMsgPenDoubleClick)
        CBaseWnd::DispatchPenDown(root, x, y, &pt);
      else if (msg.id == plat::kMsgPenUp)
        CBaseWnd::DispatchPenUp(root, x, y, &pt);
      else if (static_cast<uint32_t>(msg.wParam) & plat::kMkLeftButton)
        CBaseWnd::DispatchPenMove(root, x, y, &pt);
      else
        CBaseWnd::DispatchPointerHover(root, x, y, &pt);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

bool CAppBase::CanAskBeforeLeaving() const {
  const plat::MainWindow* window = GetWindow();
  return ShowsNotices() && IsActive() && !IsDisplayLost() && !m_bNobodyToAsk && window != nullptr &&
         window->IsCreated() && window->InputMayCome() && GetBackBuffer() != nullptr;
}

void CAppBase::SayAtExit(const CInoSection* boxSection, const ShownFn& shown) {
  if (boxSection != nullptr && CanAskBeforeLeaving()) {
    plat::Surface& back = *GetBackBuffer();
    plat::Display* display = GetDisplay();
    plat::MainWindow* window = GetWindow();
    CLastFrameWnd root(back);
    root.Create(0, back.Bounds(), nullptr, 0);
    CBaseWnd* const previousRoot = CBaseWnd::GetRootWnd();
    CBaseWnd::SetRootWnd(&root);
    // What came before the box is no answer to it: the close that ended
    // the run comes twice from a desktop (the window's close and the quit
    // of its last window), a key that quit is let go. A quit message still
    // ends the run at once.
    bool quit = false;
    for (plat::Message early; !quit && window->PollMessage(early);) quit = early.id == plat::kMsgQuit;
    m_boxNotices = plat::TakeNotices();
    const CWndRef box(quit ? nullptr : OpenNoticesBox(m_boxNotices, boxSection, kMsgBoxId, &root));
    if (box.IsAlive() && shown) shown(m_boxNotices);
    // Frames and the box's ticks at the frame rate until the player
    // answers; whatever ends the run meanwhile ends the wait.
    while (box.IsAlive() && !root.Answered() && plat::TakeQuitSignal() == 0) {
      plat::Message msg;
      bool left = false;
      while (!left && !root.Answered() && window->PollMessage(msg))
        left = msg.id == plat::kMsgQuit || TakeInput(&root, window, display, msg);
      CBaseWnd::FlushDeferredDeletes();
      if (left || root.Answered() || !window->InputMayCome()) break;
      CBaseWnd::TickTree(&root, 0);
      CBaseWnd::DrawTree(&root, back, 0, 0, back.Bounds(), 0);
      CBaseWnd::FlushDeferredDeletes();
      display->Flip();
      m_pFrameTimer->Wait();
    }
    if (CBaseWnd* open = box.Get()) open->DeleteLater();
    CBaseWnd::FlushDeferredDeletes();
    CBaseWnd::SetRootWnd(previousRoot);
    // Not answered: what it said waits for the next window.
    if (!root.Answered())
      for (const std::string& notice : m_boxNotices) plat::PostNotice(notice);
    m_boxNotices.clear();
  }
  KeepUnshownNotices();
}
