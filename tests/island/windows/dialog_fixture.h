// Fixtures of the island window tests: the gui store filled from section
// texts, a user-settings document, small images in a package registered as
// the window layer's, a 480 × 640 root window that records what it is told,
// and a silent speaker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/core/stores.h"
#include "framework/ui/base_wnd.h"
#include "island/windows/dialog_wnd.h"
#include "platform/null/null_speaker.h"
#include "tests/framework/ui/control_fixture.h"

namespace wndtest {

using uitest::Item;
using uitest::Note;
using uitest::RecorderWnd;
using uitest::StripEbm;

// Fills the gui store from `gui` and a user-settings document from `user`
// (both in the text form of uitest::SectionStore); registers the images as
// the window layer's package; makes a 480 × 640 root. Everything goes at the
// end of the test.
class DialogEnv {
 public:
  static constexpr uint32_t kNoPiece = 0xFFFFFFF0u;

  DialogEnv(const std::string& gui, const std::string& user, const std::vector<testutil::PackItem>& images)
      : packs_(images) {
    ResetAllStores();
    UserStore().SetScramble(1);
    gui_ = std::make_unique<uitest::SectionStore>(gui, &GuiStore());
    user_ = std::make_unique<uitest::SectionStore>(user, &UserStore());
    root.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  ~DialogEnv() {
    CBaseWnd::FlushDeferredDeletes();
    // The game music keeps the package of its piece: give it an id that no
    // package holds before this test's package goes.
    g_GameMusic.StopMusic();
    g_GameMusic.UnloadMusic(true);
    g_GameMusic.LoadMusic(kNoPiece, true);
    while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
    CBaseWnd::SetCapture(nullptr);
    CBaseWnd::SetFocus(nullptr);
    ResetAllStores();
  }
  DialogEnv(const DialogEnv&) = delete;
  DialogEnv& operator=(const DialogEnv&) = delete;

  // Draws the root's tree into the frame, `n` times.
  void Draw(int n = 1) {
    for (int i = 0; i < n; ++i) {
      uitest::DrawAll(&root, frame);
      CBaseWnd::FlushDeferredDeletes();
    }
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      CBaseWnd::TickTree(&root, 0);
      CBaseWnd::FlushDeferredDeletes();
    }
  }
  // A tap (down and up) at a screen point, through the routing.
  void Tap(int x, int y) {
    Down(x, y);
    Up(x, y);
  }
  ZRESULT Down(int x, int y) { return Pen(&CBaseWnd::DispatchPenDown, x, y); }
  ZRESULT Move(int x, int y) { return Pen(&CBaseWnd::DispatchPenMove, x, y); }
  ZRESULT Up(int x, int y) { return Pen(&CBaseWnd::DispatchPenUp, x, y); }
  // The messages of a type the root received.
  std::vector<Note> Received(uint32_t type) const {
    std::vector<Note> out;
    for (const Note& n : root.notes)
      if (n.type == type) out.push_back(n);
    return out;
  }

  RecorderWnd root;
  plat::Surface frame{480, 640};

 private:
  ZRESULT Pen(ZRESULT (*dispatch)(CBaseWnd*, int, int, const ZPoint*), int x, int y) {
    const ZPoint pt{x, y};
    const ZRESULT r = dispatch(&root, x, y, &pt);
    CBaseWnd::FlushDeferredDeletes();
    return r;
  }

  uitest::WndPackages packs_;
  std::unique_ptr<uitest::SectionStore> gui_;
  std::unique_ptr<uitest::SectionStore> user_;
};

}  // namespace wndtest


namespace wndtest {

// A silent speaker as the sound layer's, with its volumes.
class SpeakerEnv {
 public:
  SpeakerEnv(int soundVolume, int musicVolume) {
    EXPECT_EQ(speaker.open(22050, 16, 1, 1, 4), Z_OK);
    speaker.volumeSounds(soundVolume);
    speaker.volumeMusics(musicVolume);
    g_pSpeaker = &speaker;
  }
  ~SpeakerEnv() {
    g_GameMusic.StopMusic();
    g_GameMusic.UnloadMusic(true);
    g_pSpeaker = nullptr;
    speaker.close();
  }
  SpeakerEnv(const SpeakerEnv&) = delete;
  SpeakerEnv& operator=(const SpeakerEnv&) = delete;

  plat::NullSpeaker speaker;
};

}  // namespace wndtest
