/*
 * Tests the modal message box: its layout from a section, from ids or from sprites, and how OK,
 * Cancel and Escape answer its owner. They also cover how the box deletes itself after the
 * dispatch and hands modality back, how it forwards other messages, and how long texts split into
 * pages with an "(n/m)" mark. Boxes open on a 480 × 640 screen with a recording owner, and taps go
 * through the pen dispatch so they pass the modal check. The later fixtures load the built
 * packages, post notices, and read every page by tapping OK until the box closes.
 */
#include "framework/ui/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui/scroll_bar.h"
#include "platform/kit/blit.h"
#include "platform/null/null_speaker.h"
#include "platform/system/notices.h"
#include "platform/sound/fixtures/sound_data.h"
#include "tests/framework/gfx/font_test_util.h"
#include "tests/framework/ui/control_fixture.h"
#include "tests/framework/ui/one_block_heap.h"

namespace {

using uitest::Item;
using uitest::Note;
using uitest::RecorderWnd;
using uitest::SectionStore;
using uitest::StripEbm;
using uitest::WndPackages;

// Package item ids of the box images and sound; the sections below refer to these numbers.
constexpr uint32_t kPanelId = 4001;
constexpr uint32_t kOkId = 4002;
constexpr uint32_t kOkPressedId = 4003;
constexpr uint32_t kCancelId = 4004;
constexpr uint32_t kChimeId = 4005;
// Style values passed to the box; the layout cases show that kQuestion adds a Cancel button and
// kInfo does not.
constexpr uint32_t kInfo = 0x30000;
constexpr uint32_t kQuestion = 0x2030200;

// A 300 × 200 panel, a 60 × 20 OK button, an 80 × 20 Cancel button, a sound.
std::vector<testutil::PackItem> BoxImages() {
  // Each image is a one-frame strip of a single colour; only sizes and colours matter to the
  // layout and drawing checks.
  return {Item(kPanelId, StripEbm(300, 200, {0xFFE0})), Item(kOkId, StripEbm(60, 20, {0x07E0})),
          Item(kOkPressedId, StripEbm(60, 20, {0x03E0})), Item(kCancelId, StripEbm(80, 20, {0xF800})),
          Item(kChimeId, sound_data::MakeWaveMs(50), u"WAV")};
}

// text_rect reads as x, y, width, height (10 30 280 100 gives 10..290 × 30..130); no_image names
// an item no package holds; the pages and line sections differ only in text height.
const char* const kSections = R"(
[message_box_qerry]
image=4001
text_rect=10 30 280 100
text_color=20 40 60
ok_bnt=ok_bnt
cancel_bnt=cancel_bnt
show_sound=4005
[message_box_info]
image=4001
ok_bnt=ok_bnt
cancel_bnt=cancel_bnt
[ok_bnt]
rel_ID=4002
pres_ID=4003
[cancel_bnt]
rel_ID=4004
[no_image]
image=4999
ok_bnt=ok_bnt
[no_buttons]
image=4001
[message_box_pages]
image=4001
text_rect=10 30 280 56
ok_bnt=ok_bnt
cancel_bnt=cancel_bnt
[message_box_line]
image=4001
text_rect=10 30 280 20
ok_bnt=ok_bnt
)";

// The owner of the boxes: records what arrives and may act on the answer.
class Owner : public RecorderWnd {
 public:
  // Records first, so Answers() holds the note even when the handler then deletes the box; for an
  // answer, p carries the box and a the answer.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    const intptr_t r = RecorderWnd::OnMessage(type, p, a);
    if (type == kWndMsgBoxAnswer && onAnswer) onAnswer(reinterpret_cast<CMessageBox*>(p), a);
    return r;
  }
  // Filters the recorded notes down to answer messages, in arrival order.
  std::vector<Note> Answers() const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.type == kWndMsgBoxAnswer) out.push_back(n);
    return out;
  }
  // Optional hook run on each answer, after the note is recorded.
  std::function<void(CMessageBox*, intptr_t)> onAnswer;
};

// The centre of a child of a box on the screen.
ZPoint Centre(const CBaseWnd& child) {
  // Starts from the child's own 0-based rect and converts it to screen coordinates, so the tap
  // lands on the child however deeply it is nested.
  plat::Rect r{0, 0, child.m_rcWindow.Width(), child.m_rcWindow.Height()};
  child.LocalToScreenRect(&r);
  return ZPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class MessageBoxTest : public ::testing::Test {
 protected:
  // The screen is the root that boxes join; tests expect a box's m_pParent to be it.
  MessageBoxTest() : packs_(BoxImages()), store_(kSections) {
    screen_.Create(0, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  // Delete-on-close boxes are removed deferred; flushing and then checking the pending count
  // catches a box a test left queued for deletion.
  void TearDown() override {
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_EQ(CBaseWnd::PendingDeleteCount(), 0);
  }

  // A box made as the windows make them (CMessageBox::Open): owner set,
  // delete on close.
  CMessageBox* Open(const char* section, uint32_t style) {
    // All tests share kMsgBoxId and this text; Open returns null when creation fails, which is
    // flagged here.
    CMessageBox* box = CMessageBox::Open(kMsgBoxId, u"Leave the island?", style, store_[section], &owner_);
    EXPECT_NE(box, nullptr);
    return box;
  }
  // The same for a box of another class.
  CMessageBox* Open(CMessageBox* box, const char* section, uint32_t style, ZRESULT expect = Z_OK) {
    // Lets a test supply its own allocation, such as the one-block heap, and check the create
    // result; owner and delete-on-close are set by hand to match what Open does.
    EXPECT_EQ(box->CreateFromSection(kMsgBoxId, u"Leave the island?", style, 150, store_[section]), expect);
    box->m_pOwner = &owner_;
    box->SetDeleteOnClose(true);
    return box;
  }
  // Press and release at one point, so a button sees both and fires.
  void Tap(int x, int y) {
    CBaseWnd::DispatchPenDown(&screen_, x, y, nullptr);
    CBaseWnd::DispatchPenUp(&screen_, x, y, nullptr);
  }
  static void ExpectRect(const CBaseWnd& w, const plat::Rect& r) {
    EXPECT_EQ(w.m_rcWindow.left, r.left);
    EXPECT_EQ(w.m_rcWindow.top, r.top);
    EXPECT_EQ(w.m_rcWindow.right, r.right);
    EXPECT_EQ(w.m_rcWindow.bottom, r.bottom);
  }

  WndPackages packs_;
  SectionStore store_;
  RecorderWnd screen_;
  Owner owner_;
};

// Worked layout: the 300 × 200 box on the 480 × 640 screen has left (480−300)/2 = 90. Two buttons
// sit at the quarter points: OK, 60 wide, at 75−30 = 45, and Cancel, 80 wide, at 225−40 = 185. A
// lone OK centres at 150−30 = 120. Buttons start one pixel below the text's bottom (130 → 131, 166
// → 167).
TEST_F(MessageBoxTest, LayoutOfQuestionAndInformationBoxes) {
  struct Case {
    const char* what;
    const char* section;
    uint32_t style;
    bool cancel;
    plat::Rect text, ok, cancelRect;
  };
  // The box is 300 × 200; the question's text ends at 130, the default at 166.
  const Case cases[] = {
      {"question: OK at a quarter, Cancel at three quarters", "message_box_qerry", kQuestion, true,
       {10, 30, 290, 130}, {45, 131, 105, 151}, {185, 131, 265, 151}},
      {"information: OK centred under the default text", "message_box_info", kInfo, false,
       {5, 34, 295, 166}, {120, 167, 180, 187}, {}},
      {"OK only, 0x2030100", "message_box_qerry", 0x2030100, false, {10, 30, 290, 130},
       {120, 131, 180, 151}, {}},
      {"0x200 alone makes no Cancel", "message_box_qerry", 0x30200, false, {10, 30, 290, 130},
       {120, 131, 180, 151}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMessageBox* box = Open(c.section, c.style);
    ExpectRect(*box, plat::Rect{90, 210, 390, 410});
    EXPECT_EQ(box->m_pParent, &screen_);
    EXPECT_EQ(box->m_nZOrder, kMsgBoxZOrder);
    EXPECT_EQ(box->m_bKeyedBlit, 1);
    EXPECT_EQ(CBaseWnd::GetModalWnd(), box);
    ExpectRect(box->Text(), c.text);
    EXPECT_EQ(box->Text().m_nAlign, kLabelAlignCenter);
    ExpectRect(box->OkButton(), c.ok);
    EXPECT_EQ(box->OkButton().m_pParent, box);
    // A Cancel the style does not call for is never parented, so a null m_pParent is how the test
    // sees it is absent.
    EXPECT_EQ(box->CancelButton().m_pParent, c.cancel ? box : nullptr);
    if (c.cancel) ExpectRect(box->CancelButton(), c.cancelRect);
    // Deleting the box must also clear it as the modal window.
    delete box;
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  }
}

// With text_color the label takes that colour; without it the box keeps 0 and the label has no
// font of its own.
TEST_F(MessageBoxTest, TextColourDefaultsToTheFontsOwn) {
  CMessageBox* question = Open("message_box_qerry", kQuestion);
  EXPECT_EQ(question->Text().m_dwColor, ZRGB(20, 40, 60));
  EXPECT_EQ(question->Text().m_bKeyedBlit, 1);
  delete question;
  CMessageBox* info = Open("message_box_info", kInfo);
  EXPECT_EQ(info->GetTextColor(), 0u);
  EXPECT_EQ(info->Text().m_dwColor, 0u);
  EXPECT_EQ(info->Text().GetFont(), nullptr) << "no text_font: the default font";
  delete info;
}

// The dialog is made modal first, so the box records it as the previous modal and hands modality
// back on closing. The CWndRef outlives the box and reports whether it is still alive. Cancel's
// answer is 2.
TEST_F(MessageBoxTest, CancelAnswersTwoAndTheBoxIsGoneAfterTheDispatch) {
  CBaseWnd dialog;
  dialog.Create(5, plat::Rect{0, 0, 100, 100}, &screen_, 0);
  CBaseWnd::PushModal(&dialog);
  CMessageBox* box = Open("message_box_qerry", kQuestion);
  const CWndRef ref(box);
  EXPECT_EQ(box->GetPreviousModal(), &dialog);
  const ZPoint cancel = Centre(box->CancelButton());
  Tap(cancel.x, cancel.y);
  EXPECT_EQ(owner_.Answers(), (std::vector<Note>{{kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(box), 2}}));
  EXPECT_FALSE(ref.IsAlive()) << "deleted once the dispatch was over";
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &dialog);
  // The button's own notifications reached the owner through the box.
  EXPECT_EQ(owner_.Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgBoxAnswer}));
  // Pops the dialog so the modal stack is empty for TearDown and later tests.
  CBaseWnd::PopModal(&dialog);
}

// Escape gives Cancel's answer 2 when the box has Cancel and OK's 1 otherwise; in both cases the
// box closes and is deleted.
TEST_F(MessageBoxTest, EscapeAnswersAsCancelOrWithoutCancelAsOk) {
  const struct {
    const char* section;
    uint32_t style;
    intptr_t answer;
  } cases[] = {{"message_box_qerry", kQuestion, 2}, {"message_box_info", kInfo, 1}};
  for (const auto& c : cases) {
    CMessageBox* box = Open(c.section, c.style);
    const CWndRef ref(box);
    // Clears the previous case's notes, so Answers() holds only this box's.
    owner_.notes.clear();
    EXPECT_TRUE(CBaseWnd::DispatchEscape(&screen_));
    EXPECT_EQ(owner_.Answers(), (std::vector<Note>{{kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(box), c.answer}}))
        << c.section;
    EXPECT_FALSE(ref.IsAlive()) << c.section;
  }
}

TEST_F(MessageBoxTest, OkAnswersOneAndABoxWithoutDeleteOnCloseStays) {
  CMessageBox* box = Open("message_box_qerry", kQuestion);
  // Without delete-on-close the answer is still sent, but the box stays alive and visible and the
  // test deletes it itself.
  box->SetDeleteOnClose(false);
  const CWndRef ref(box);
  const ZPoint ok = Centre(box->OkButton());
  Tap(ok.x, ok.y);
  EXPECT_EQ(owner_.Answers(), (std::vector<Note>{{kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(box), 1}}));
  ASSERT_TRUE(ref.IsAlive());
  EXPECT_EQ(box->m_bVisible, 1);
  delete box;
}

TEST_F(MessageBoxTest, OwnerMayRemoveTheBoxFromItsAnswer) {
  // The owner's deferred delete from inside the answer must still end with the box gone and
  // exactly one answer recorded.
  owner_.onAnswer = [](CMessageBox* box, intptr_t) { box->DeleteLater(); };
  CMessageBox* box = Open("message_box_qerry", kQuestion);
  const CWndRef ref(box);
  const ZPoint ok = Centre(box->OkButton());
  Tap(ok.x, ok.y);
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(owner_.Answers().size(), 1u);
}

// The owner deletes the answering box outright and opens the next one, which
// the heap puts at the same address: the first box's code, still running
// after the answer, must take the new box for a stranger and leave it alone.
TEST_F(MessageBoxTest, NextBoxOpenedAtTheAnsweringBoxsAddressIsLeftAlone) {
  using ReusedBox = uitest::OneBlockHeap<CMessageBox>;
  // The guard lets only the first answer swap boxes, so the next box's own OK later answers
  // normally.
  CMessageBox* next = nullptr;
  owner_.onAnswer = [&](CMessageBox* box, intptr_t) {
    if (next != nullptr) return;
    delete box;
    next = Open(new ReusedBox, "message_box_info", kInfo);
  };
  CMessageBox* first = Open(new ReusedBox, "message_box_qerry", kQuestion);
  // The serial tells two boxes at the same address apart; IsAlive with the old serial must fail
  // once the block is reused.
  const uint64_t firstSerial = first->GetSerial();
  const ZPoint ok = Centre(first->OkButton());
  Tap(ok.x, ok.y);
  ASSERT_EQ(next, first) << "the heap handed the same block out again";
  EXPECT_NE(next->GetSerial(), firstSerial);
  EXPECT_FALSE(CBaseWnd::IsAlive(first, firstSerial));
  const CWndRef nextRef(next);
  // Flushing runs any deletes the first box's close queued; the new box at that address must
  // survive them, not be marked pending, and stay modal and visible.
  CBaseWnd::FlushDeferredDeletes();
  ASSERT_TRUE(nextRef.IsAlive()) << "the first box's close removed the next one";
  EXPECT_FALSE(next->IsDeletePending());
  EXPECT_EQ(next->m_bVisible, 1);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), next);
  EXPECT_EQ(owner_.Answers().size(), 1u);
  // The next box answers and closes as every box does.
  const ZPoint nextOk = Centre(next->OkButton());
  Tap(nextOk.x, nextOk.y);
  EXPECT_EQ(owner_.Answers().size(), 2u);
  EXPECT_FALSE(nextRef.IsAlive());
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
}

// The button fills the window below, so a tap at (40,40) would press it. While the box is modal
// neither that window nor the owner hears anything. Once the box is gone, the same tap yields
// pressed, released and click.
TEST_F(MessageBoxTest, ModalBoxKeepsTapsFromTheWindowsBelow) {
  RecorderWnd below;
  below.Create(9, plat::Rect{0, 0, 80, 80}, &screen_, 0);
  CImageButton button;
  const plat::Rect r{0, 0, 80, 80};
  button.CreateFromIds(10, &r, &below, 0, 0, 0, 0, 0, nullptr);
  CMessageBox* box = Open("message_box_info", kInfo);
  Tap(40, 40);
  EXPECT_TRUE(below.notes.empty());
  EXPECT_TRUE(owner_.notes.empty());
  delete box;
  Tap(40, 40);
  EXPECT_EQ(below.Types(), (std::vector<uint32_t>{kWndMsgPressed, kWndMsgReleased, kWndMsgClick}));
}

// The release and restore broadcasts and the unknown message 4711 reach the owner unchanged, and
// the send returns kWndAnswer.
TEST_F(MessageBoxTest, OtherMessagesGoToTheOwner) {
  CMessageBox* box = Open("message_box_info", kInfo);
  CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  EXPECT_EQ(CBaseWnd::SendTo(box, 4711, 1, 2), kWndAnswer);
  EXPECT_EQ(owner_.notes, (std::vector<Note>{{kWndMsgReleaseSurfaces, 0, 0},
                                             {kWndMsgRestoreSurfaces, 0, 0},
                                             {4711, 1, 2}}));
  EXPECT_NE(box->Background().GetSprite(), nullptr) << "the picture came back";
  // A click of some other child is passed on too.
  EXPECT_EQ(CBaseWnd::SendTo(box, kWndMsgClick, 0, kMsgBoxTextId), kWndAnswer);
  EXPECT_EQ(owner_.notes.back(), (Note{kWndMsgClick, 0, kMsgBoxTextId}));
  EXPECT_TRUE(owner_.Answers().empty());
  // Without an owner the parent answers.
  box->m_pOwner = nullptr;
  CBaseWnd::SendTo(box, 4712, 0, 0);
  EXPECT_EQ(screen_.notes.back(), (Note{4712, 0, 0}));
  // 24 is the box's own.
  EXPECT_EQ(CBaseWnd::SendTo(box, kWndMsgSetVisible, 0, 0), 0);
  EXPECT_EQ(box->m_bVisible, 0);
  delete box;
}

// A missing image fails with some failure code, and a missing root fails with ZE_FAIL exactly; in
// both cases the box joins no parent and never becomes modal.
TEST_F(MessageBoxTest, CreationFailures) {
  struct Case {
    const char* what;
    const char* section;
    bool root;
    ZRESULT result;
  };
  const Case cases[] = {
      {"picture missing from the packages", "no_image", true, ZE_FAIL},
      {"no root window", "message_box_info", false, ZE_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The root is cleared only for the root case and set back to the screen at the end of each
    // iteration, so later cases and tests have it.
    if (!c.root) CBaseWnd::SetRootWnd(nullptr);
    CMessageBox box;
    const ZRESULT r = box.CreateFromSection(kMsgBoxId, u"x", kInfo, 150, store_[c.section]);
    if (c.root) {
      EXPECT_TRUE(ZFailed(r));
    } else {
      EXPECT_EQ(r, c.result);
    }
    EXPECT_EQ(box.m_pParent, nullptr) << "nothing joined";
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
    CBaseWnd::SetRootWnd(&screen_);
  }
  CMessageBox none;
  EXPECT_TRUE(ZFailed(none.CreateFromSection(kMsgBoxId, u"x", kInfo, 150, nullptr)));
  // The windows' way leaves nothing behind either.
  const auto children = screen_.m_children.GetSize();
  EXPECT_EQ(CMessageBox::Open(kMsgBoxId, u"x", kInfo, store_["no_image"], &owner_), nullptr);
  EXPECT_EQ(CMessageBox::Open(kMsgBoxId, u"x", kInfo, nullptr, &owner_), nullptr);
  EXPECT_EQ(screen_.m_children.GetSize(), children);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  // A section without buttons makes a box only its owner can remove.
  CMessageBox* bare = Open("no_buttons", kQuestion);
  EXPECT_EQ(bare->OkButton().m_pParent, nullptr);
  EXPECT_EQ(bare->CancelButton().m_pParent, nullptr);
  delete bare;
}

// The expected shade comes from the same FillRect on a one-pixel white surface, so the test checks
// where the darkening applies, not its blend. Both screen corners, far outside the box, must be
// darkened. Inside the box, the panel and the OK button (screen 210..270 × 377..397) draw over the
// shade.
TEST_F(MessageBoxTest, DarkensTheWholeTargetUnderItsPicture) {
  CMessageBox* box = Open("message_box_info", kInfo);
  plat::Surface target(480, 640);
  target.Fill(0xFFFF);
  uitest::DrawAll(&screen_, target);
  plat::Surface expect(1, 1);
  expect.Fill(0xFFFF);
  plat::FillRect(expect, nullptr, 0, 128);
  EXPECT_EQ(target.GetPixel(5, 5), expect.GetPixel(0, 0));
  EXPECT_EQ(target.GetPixel(475, 635), expect.GetPixel(0, 0));
  EXPECT_EQ(target.GetPixel(90 + 2, 210 + 2), 0xFFE0) << "the panel";
  EXPECT_EQ(target.GetPixel(90 + 150, 210 + 177), 0x07E0) << "the OK button";
  delete box;
}

TEST_F(MessageBoxTest, ShowSoundPlaysOnTheFirstTickOnly) {
  // The null speaker counts calls by name; it must be open and installed as g_pSpeaker before the
  // box loads its show sound.
  plat::NullSpeaker speaker;
  ASSERT_EQ(speaker.open(22050, 16, 1, 1, 4), Z_OK);
  g_pSpeaker = &speaker;
  CMessageBox* box = Open("message_box_qerry", kQuestion);
  EXPECT_TRUE(box->GetShowSound().IsSoundLoaded());
  // Three ticks of the tree reach the box, which counts all of them but plays the sound only on
  // the first.
  for (int i = 0; i < 3; ++i) CBaseWnd::TickTree(&screen_, 0);
  EXPECT_EQ(box->GetTickCount(), 3);
  EXPECT_EQ(speaker.count("playSound"), 1u);
  delete box;
  // Uninstalls the speaker before it goes out of scope.
  g_pSpeaker = nullptr;
}

// Built from ids, the box's default text rect reaches 190, and its buttons end 15 pixels above the
// bottom: 200 − 15 = 185. From sprites, a 200 × 100 panel gives left (480−200)/2 = 140 and top
// 260, which is 10 above (640−100)/2 = 270, just as 210 is for 300 × 200. The 40 × 10 OK centres
// at 100−20 = 80 and ends at 100−15 = 85.
TEST_F(MessageBoxTest, BoxFromIdsPutsButtonsAboveTheBottom) {
  CMessageBox* box = new CMessageBox(kMsgBoxId, u"Saved.", kQuestion, ZRGB(1, 2, 3), kPanelId, 0, kOkId, 0,
                                     kCancelId);
  ExpectRect(*box, plat::Rect{90, 210, 390, 410});
  ExpectRect(box->Text(), plat::Rect{5, 34, 295, 190});
  EXPECT_EQ(box->Text().m_dwColor, ZRGB(1, 2, 3));
  ExpectRect(box->OkButton(), plat::Rect{45, 165, 105, 185});
  ExpectRect(box->CancelButton(), plat::Rect{185, 165, 265, 185});
  int ticks = 0;
  box->Background().GetSprite()->GetAnimation(nullptr, &ticks, nullptr, nullptr, nullptr);
  EXPECT_EQ(ticks, 10);
  delete box;

  // One-frame sprites of the given sizes for CreateFromSurfaces; the box has no Cancel because the
  // style is kInfo and no Cancel sprite is given.
  CSprite panel, ok;
  panel.CreateFrames(1);
  panel.AddFrame(200, 100, plat::kColorKey565);
  ok.CreateFrames(1);
  ok.AddFrame(40, 10, plat::kColorKey565);
  CMessageBox fromSprites;
  EXPECT_EQ(fromSprites.CreateFromSurfaces(kMsgBoxId, u"Hi", kInfo, 0, &panel, nullptr, &ok, nullptr, nullptr),
            Z_OK);
  ExpectRect(fromSprites, plat::Rect{140, 260, 340, 360});
  ExpectRect(fromSprites.OkButton(), plat::Rect{80, 75, 120, 85});
  EXPECT_EQ(fromSprites.CancelButton().m_pParent, nullptr);
}

// --- Texts longer than the box ----------------------------------------------------------------

using Lines = std::vector<std::u16string>;

// Copies the label's wrapped lines so pages compare as plain string vectors.
Lines LinesOf(const CTextLabel& label) {
  Lines out;
  for (const CWideString& l : label.GetLines()) out.emplace_back(l.c_str());
  return out;
}

// Boxes in a font of 3-pixel glyphs, 20 high (lines 18 apart): the text
// rectangle of "message_box_pages" (280 × 56) holds three whole lines, that
// of "message_box_line" (280 × 20) one.
class PagedBoxTest : public MessageBoxTest {
 protected:
  // Installs a font of 95 glyphs, each 3 wide, as the default so line breaks and heights are
  // predictable; the destructor removes it before font_ is destroyed.
  PagedBoxTest() {
    EXPECT_EQ(testutil::MakeFont(font_, std::vector<int>(95, 3), nullptr, false, 21), Z_OK);
    g_pWndDefaultFont = &font_;
  }
  ~PagedBoxTest() override { g_pWndDefaultFont = nullptr; }

  CMessageBox* OpenText(const char16_t* text, uint32_t style, const char* section = "message_box_pages") {
    CMessageBox* box = CMessageBox::Open(kMsgBoxId, text, style, store_[section], &owner_);
    EXPECT_NE(box, nullptr);
    return box;
  }
  void TapOk(CMessageBox* box) {
    const ZPoint ok = Centre(box->OkButton());
    Tap(ok.x, ok.y);
  }

  CBitmapFont font_;
};

// With three lines a page, a text that needs more than one page holds two text lines plus the
// "(n/m)" mark on each. A blank line that would start a page is dropped, and a two-line paragraph
// that fits a page is not split. Leading blanks vanish and a blank run shrinks to one " " when the
// text fits. The one-line box shows a line a page with no mark. Only the last page's OK answers 1
// and closes the box.
TEST_F(PagedBoxTest, OkTurnsThePagesAndOnlyTheLastOneAnswers) {
  struct Case {
    const char* what;
    const char16_t* text;
    const char* section;
    std::vector<Lines> pages;
  };
  const Case cases[] = {
      {"fits: one page, no mark", u"one\\ntwo\\nthree", "message_box_pages", {{u"one", u"two", u"three"}}},
      {"three lines a page, the last saying which; no page begins blank",
       u"one\\ntwo\\nthree\\nfour\\n \\nfive",
       "message_box_pages",
       {{u"one", u"two", u"(1/3)"}, {u"three", u"four", u"(2/3)"}, {u"five", u"(3/3)"}}},
      {"a paragraph that fits a page is not split", u"one\\n \\ntwo\\nthree\\n \\nfour", "message_box_pages",
       {{u"one", u"(1/3)"}, {u"two", u"three", u"(2/3)"}, {u"four", u"(3/3)"}}},
      {"blank lines put together, the text fits", u"\\n \\none\\n\\n \\ntwo", "message_box_pages",
       {{u"one", u" ", u"two"}}},
      {"a box of one line: a line a page, no room for a mark", u"one\\ntwo", "message_box_line",
       {{u"one"}, {u"two"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.notes.clear();
    CMessageBox* box = OpenText(c.text, kInfo, c.section);
    const CWndRef ref(box);
    EXPECT_EQ(box->GetPageCount(), static_cast<int>(c.pages.size()));
    for (size_t page = 0; page < c.pages.size(); ++page) {
      ASSERT_TRUE(ref.IsAlive()) << "gone before page " << page;
      EXPECT_EQ(box->GetPage(), static_cast<int>(page));
      EXPECT_EQ(LinesOf(box->Text()), c.pages[page]);
      // The text height plus 2 must fit the label height, so no row of a glyph is cut off.
      EXPECT_LE(box->Text().GetTextHeight() + 2, box->Text().m_rcWindow.Height()) << "whole glyphs";
      EXPECT_TRUE(owner_.Answers().empty());
      TapOk(box);
    }
    EXPECT_EQ(owner_.Answers(), (std::vector<Note>{{kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(box), 1}}));
    EXPECT_FALSE(ref.IsAlive());
  }
}

// Four lines at two a page plus the mark make two pages. Escape acts as OK on the first page and
// turns to page 1, then answers on the last. Cancel answers 2 at once from the first page.
TEST_F(PagedBoxTest, EscapeTurnsThePagesAsOkAndCancelAnswersOnAnyPage) {
  CMessageBox* info = OpenText(u"a\\nb\\nc\\nd", kInfo);
  const CWndRef infoRef(info);
  ASSERT_EQ(info->GetPageCount(), 2);
  EXPECT_TRUE(CBaseWnd::DispatchEscape(&screen_));
  EXPECT_EQ(info->GetPage(), 1);
  EXPECT_TRUE(owner_.Answers().empty());
  EXPECT_TRUE(CBaseWnd::DispatchEscape(&screen_));
  EXPECT_EQ(owner_.Answers().size(), 1u);
  EXPECT_FALSE(infoRef.IsAlive());

  owner_.notes.clear();
  CMessageBox* question = OpenText(u"a\\nb\\nc\\nd", kQuestion);
  const CWndRef questionRef(question);
  const ZPoint cancel = Centre(question->CancelButton());
  Tap(cancel.x, cancel.y);
  EXPECT_EQ(owner_.Answers(), (std::vector<Note>{{kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(question), 2}}));
  EXPECT_FALSE(questionRef.IsAlive());
}

// --- The shipped data ------------------------------------------------------------------------

// The gui descriptions and images the build makes (data/), with the sounds.
class ShippedGui : public ::testing::Test {
 protected:
  // Loads the built gui and sound packages and parses item 100001 of the gui package as the
  // section store. It then installs the pack list as the window and sound source; a package that
  // was not built fails the test with a hint.
  void SetUp() override {
    const std::string dir = std::string(ZEPH_BINARY_DIR) + "/data/";
    const std::string gui = dir + "zephyrholms_gui.pak";
    ASSERT_TRUE(std::filesystem::exists(gui)) << gui << " is not built (target zeph_data)";
    ASSERT_GE(packs_.AddPack(testutil::Wide(gui).c_str()), 0);
    ASSERT_GE(packs_.AddPack(testutil::Wide(dir + "zephyrholms_sound.pak").c_str()), 0);
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(packs_.ReadItem(100001, &block, &size));
    ASSERT_GE(store_.LoadFromMemory(block, static_cast<int>(size), u"mem"), 0);
    g_pWndPackList = &packs_;
    g_pSoundPackList = &packs_;
    screen_.Create(0, plat::Rect{0, 0, 480, 640}, nullptr, 0);
  }
  // Clears the globals and the sound cache, so no later test sees this fixture's packages.
  void TearDown() override {
    g_pWndPackList = nullptr;
    g_pSoundPackList = nullptr;
    g_SoundDataCache.Clear();
  }

  CResPackList packs_;
  CInoFile store_;
  RecorderWnd screen_;
};

// Each shipped box section must give a panel, a font, a nonzero text colour, a show sound with
// data and button sprites, and the question box also a Cancel. Every parented child must lie
// within the box's 0-based width and height.
TEST_F(ShippedGui, MessageBoxesHaveTheirPanelFontAndButtons) {
  struct Case {
    const char* section;
    uint32_t style;
    bool cancel;
  };
  const Case cases[] = {{"message_box_info", kInfo, false},
                        {"message_box_error", kInfo, false},
                        {"message_box_qerry", kQuestion, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    CMessageBox box;
    ASSERT_EQ(box.CreateFromSection(kMsgBoxId, u"Text", c.style, 150, store_.FindSection(c.section)), Z_OK);
    EXPECT_NE(box.Background().GetSprite(), nullptr);
    EXPECT_NE(box.Text().GetFont(), nullptr) << "the text font builds";
    EXPECT_NE(box.GetTextColor(), 0u);
    EXPECT_GT(packs_.GetItemSize(box.GetShowSound().GetSoundId()), 0u) << "the show sound exists";
    EXPECT_EQ(box.OkButton().m_pParent, &box);
    EXPECT_NE(box.OkButton().GetStateSprite(kButtonReleased), nullptr);
    EXPECT_NE(box.OkButton().GetStateSprite(kButtonPressed), nullptr);
    EXPECT_EQ(box.CancelButton().m_pParent, c.cancel ? &box : nullptr);
    if (c.cancel) {
      EXPECT_NE(box.CancelButton().GetStateSprite(kButtonReleased), nullptr);
    }
    // Everything stands inside the box.
    const CBaseWnd* children[] = {&box.OkButton(), &box.CancelButton(), &box.Text()};
    for (const CBaseWnd* child : children) {
      if (child->m_pParent != &box) continue;
      EXPECT_GE(child->m_rcWindow.left, 0);
      EXPECT_GE(child->m_rcWindow.top, 0);
      EXPECT_LE(child->m_rcWindow.right, box.m_rcWindow.Width());
      EXPECT_LE(child->m_rcWindow.bottom, box.m_rcWindow.Height());
    }
  }
}

// The track sprite must match the section's scroller_bar_rect in size, and all three thumb states
// must load.
TEST_F(ShippedGui, ScrollBarImagesLoad) {
  const CInoSection* s = store_.FindSection("scroll_bar");
  ASSERT_NE(s, nullptr);
  plat::Rect rect;
  ASSERT_TRUE(s->GetRect("scroller_bar_rect", rect));
  CScrollBar bar;
  EXPECT_EQ(bar.CreateFromIds(112, rect, &screen_, 0x5002, s->GetUInt("scroller_bar_back", 0),
                              s->GetUInt("scroller_bar_dis_btn", 0), s->GetUInt("scroller_bar_rel_btn", 0),
                              s->GetUInt("scroller_bar_pr_btn", 0), 10),
            Z_OK);
  EXPECT_NE(bar.GetTrackSprite(), nullptr);
  for (int state = 0; state < 3; ++state) EXPECT_NE(bar.GetThumbSprite(state), nullptr) << state;
  int w = 0, h = 0;
  bar.GetTrackSprite()->GetFrameSize(&w, &h, 0);
  EXPECT_EQ(w, rect.Width());
  EXPECT_EQ(h, rect.Height());
}

// Every game's notice box (the section its program shows the suite's
// notices in) with the notices the suite posts, each with the longest file
// name it can name: each one shows whole on one page, and several posted
// together page through to the last character.
struct GameGui {
  const char* game;
  const char* package;
  uint32_t descriptions;  // the item holding the box's section
  const char* section;
};
// One entry per game's package and notice section; the game field also names each instantiated
// test.
const GameGui kGameGuis[] = {
    {"island", "zephyrholms_gui.pak", 100001, "message_box_error"},
    {"tessel", "tessel_gui.pak", 1040002, "message_box_error"},
    {"caromix", "caromix_gui.pak", 1100002, "message_box"},
    {"orbello", "orbello_gui.pak", 1200003, "message_box"},
};

// Builds the registry notice around the name of the file kept aside, so tests can vary only that
// name.
std::string RegistryNotice(const std::string& aside) {
  return "The settings database was damaged;\nit is kept as\n" + aside +
         ".\nSaved games are kept. Reset to\ndefaults: screen saver time, mode,\n"
         "exceptions, island copy, clock skin;\nphone edition option; volumes.";
}
// Each notice carries the longest file names it can name, to check that a single notice still fits
// one page with nothing lost.
const std::string kSuiteNotices[] = {
    RegistryNotice("registry.db.corrupt-20261215-102616"),
    "The saved game\nSettings.ino was damaged.\nIt is kept as\nSettings.ino.broken.999;\na new game starts.",
    // The report a game appends to, kept aside, with its folder.
    "The island's earnings report\nPlugInData.ino in the folder zephyrholms was damaged.\nIt is kept as\n"
    "PlugInData.ino.broken.999.",
    "The game cannot be saved\n(Settings.ino).\nThe disk may be full or\nthe folder read-only.\nIt keeps trying.",
    // The save at the end, and why.
    "The game cannot be saved\nas it ends (Settings.ino):\nits folder zephyrholms\nmay not be written.\nThe save before is "
    "kept as it was;\nwhat was played since is lost.",
    "The game cannot be saved\nas it ends (Settings.ino):\ninput/output error.\nNothing was saved before;\nwhat was "
    "played is lost.",
    // A home restored beside the original: its registry names the
    // original's island (a path as a player's home gives it).
    "The saved game was copied\ninto this home from\n/home/player/.local/share/zephyrholms/zephyrholms/Settings.ino.",
    "The saved game in another folder\n/home/player/.local/share/zephyrholms/zephyrholms/Settings.ino\ndoes not load. It is left as it is;\na new game starts.",
    // A program's own file that cannot be read or is too large, kept aside
    // or left where it cannot be moved.
    "The saved game\nSettings.ino cannot be read.\nIt is kept as\nSettings.ino.broken.999;\na new game starts.",
    "The score list\nhscores_classic.ino is too large.\nIt is kept as\nhscores_classic.ino.broken.999.",
    "The menu state\ncontinue_menu.ino cannot be read.\nIt cannot be moved aside;\nit is left as it is.",
    "The high-score table\nHighScores.sco cannot be read.\nIt is kept as\nHighScores.sco.broken.999.",
    // An earnings report the island reads that does not load, kept aside
    // or left in a folder the island cannot write, with its folder.
    "The island's earnings report\nPlugInData.ino in the folder zephyrholms cannot be read.\nIt is kept as\n"
    "PlugInData.ino.broken.999.",
    "The island's earnings report\nPlugInData.ino in the folder zephyrholms is too large.\nIt cannot be moved "
    "aside;\nit is left as it is.",
    // An earnings report kept apart, in a folder the island cannot write.
    "The island's earnings report\nPlugInData.0F3A1B2C-1234-5678-9ABC-DEF012345678-4194304.ino in the folder "
    "zephyrholms\ncannot be deleted: the folder\ncannot be written. Its earnings\nare paid once; it is left as it "
    "is.",
    "The picture\nLastSnapshot.bmp is too large.\nIt is kept as\nLastSnapshot.bmp.broken.999.",
    // A program's own file that cannot be read now: left alone for the run.
    "The score list\nhscores_classic.ino cannot be read now.\nIt is left as it is; nothing\nis written over it "
    "until\nthe game starts again.",
    "The high-score table\nHighScores.sco cannot be read now.\nIt is left as it is; nothing\nis written over it "
    "until\nthe game starts again.",
    // A program's own file it may not read (its owner or mode): left alone
    // for the run, said with why and what to do; the earnings report the
    // island may not read; the kept notices.
    "The saved game\nsavedstate.ino may not be read:\nits owner is root, its mode 000.\nIt is left as it is; nothing "
    "is written over it.\nGive it back read and write permission for you (chmod u+rw).",
    "The score list\nhscores_classic.ino may not be read:\nits owner is root, its mode 000.\nIt is left as it is; "
    "nothing is written over it.\nGive it back read and write permission for you (chmod u+rw).",
    "The high-score table\nHighScores.sco may not be read:\nits owner is player, its mode 600.\nIt is left as it "
    "is; nothing is written over it.\nMake it yours again, with read and write permission (chown, chmod u+rw).",
    "The island's earnings report\nPlugInData.ino in the folder zephyrholms may not be read:\nits owner is player, "
    "its mode 640.\nIt is paid once it can be read.\nMake it yours again, with read and write permission (chown, "
    "chmod u+rw).",
    "The file of notices for the window\nnotices.unshown may not be read or written:\nits owner is root, its mode "
    "000.\nIt is left as it is.\nGive it back read and write permission for you (chmod u+rw).",
    // A file of notices kept for the window past its size (not the suite's),
    // and something else at its place.
    "Not every notice kept for the window\ncould be shown: there were too many.\nThey are kept in\n"
    "notices.unshown.broken.999.",
    "The file of notices for the window\nnotices.unshown cannot be read.\nIt is kept as\nnotices.unshown.broken.999.",
    "The file of notices for the window\nnotices.unshown cannot be read.\nIt cannot be moved aside;\n"
    "it is left as it is.",
    // An earning kept apart, or lost, named by its report (a time GUID and
    // the largest process number).
    "The island's earnings report cannot be written.\nThis game's 2147483647 water are kept in\n"
    "PlugInData.1DB2C8F4-6E3A-11F1-8000-5A1C3E9B7D20-4194304.ino\nfor the island.",
    "The island's earnings report cannot be written,\nand neither can a report of its own,\n"
    "PlugInData.1DB2C8F4-6E3A-11F1-8000-5A1C3E9B7D20-4194304.ino:\n2147483647 water of this game are lost.",
    // A score entered that is not kept: its folder may not be written, or
    // its list cannot be; one kept but not in the table other programs read.
    "Your score could not be saved:\nthe folder zephyrholms\ncannot be written.",
    "Your score could not be saved:\nhscores_puzzle.ino in the folder orbello\ncannot be written.",
    "Your score is kept in the game's\nhigh scores, but not in\nHighScores.sco: that file cannot\nbe read now. "
    "It is left as it is\nuntil the game starts again.",
};

// The characters of a text but its blanks and line breaks.
std::u16string Ink(const std::u16string& text) {
  // Dropping blanks and line breaks lets texts compare equal however the box re-wraps them or adds
  // blank lines.
  std::u16string out;
  for (char16_t c : text)
    if (c != u' ' && c != u'\n') out += c;
  return out;
}

class EveryGamesBox : public ::testing::TestWithParam<GameGui> {
 protected:
  // TakeNotices empties the notice queue, so only this test's posts are shown.
  void SetUp() override {
    const std::string pak = std::string(ZEPH_BINARY_DIR) + "/data/" + GetParam().package;
    ASSERT_TRUE(std::filesystem::exists(pak)) << pak << " is not built (target zeph_data)";
    ASSERT_GE(packs_.AddPack(testutil::Wide(pak).c_str()), 0);
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(packs_.ReadItem(GetParam().descriptions, &block, &size));
    ASSERT_GE(store_.LoadFromMemory(block, static_cast<int>(size), u"mem"), 0);
    section_ = store_.FindSection(GetParam().section);
    ASSERT_NE(section_, nullptr);
    g_pWndPackList = &packs_;
    screen_.Create(0, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    plat::TakeNotices();
  }
  void TearDown() override {
    CBaseWnd::FlushDeferredDeletes();
    g_pWndPackList = nullptr;
  }

  // Shows the notices as the programs do and reads every page, turning
  // them with OK; each page's lines must lie inside the text rectangle.
  // The pages' text without the page marks, and each page's in `each`.
  std::u16string ReadAllPages(const std::vector<std::string>& notices, int* pages,
                              std::vector<std::u16string>* each = nullptr) {
    for (const std::string& n : notices) plat::PostNotice(n);
    // ShowPostedNotices returns the notices it shows, one per post here, and leaves the box as the
    // modal window.
    EXPECT_EQ(ShowPostedNotices(section_, kMsgBoxId).size(), notices.size());
    auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
    if (box == nullptr) {
      ADD_FAILURE() << "no box";
      return u"";
    }
    const CWndRef ref(box);
    *pages = box->GetPageCount();
    std::u16string shown;
    for (int page = 0; page < *pages; ++page) {
      EXPECT_EQ(box->GetPage(), page);
      const CTextLabel& text = box->Text();
      EXPECT_NE(text.GetFont(), nullptr);
      EXPECT_LE(text.GetTextHeight() + 2, text.m_rcWindow.Height()) << "whole glyphs, page " << page;
      const CWideStringArray& lines = text.GetLines();
      std::u16string onPage;
      for (size_t k = 0; k < lines.size(); ++k) {
        // Every line must fit the text width as the label itself measures it.
        EXPECT_LE(text.MeasureText(lines[k]), text.m_rcWindow.Width()) << lines[k].ToUtf8();
        // When there are several pages, the last line of each is the "(n/m)" mark, and it is left
        // out of the collected text.
        const bool mark = *pages > 1 && k + 1 == lines.size();
        if (!mark) onPage += std::u16string(lines[k].c_str()) + u"\n";
      }
      shown += onPage;
      if (each != nullptr) each->push_back(onPage);
      const ZPoint ok = Centre(box->OkButton());
      CBaseWnd::DispatchPenDown(&screen_, ok.x, ok.y, nullptr);
      CBaseWnd::DispatchPenUp(&screen_, ok.x, ok.y, nullptr);
    }
    // The last OK's deletion is deferred until this flush.
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_FALSE(ref.IsAlive()) << "the last page's OK closes the box";
    return shown;
  }

  CResPackList packs_;
  CInoFile store_;
  const CInoSection* section_ = nullptr;
  RecorderWnd screen_;
};

// Each notice alone must take one page and show every character but blanks and breaks.
TEST_P(EveryGamesBox, EachSuiteNoticeShowsWholeOnOnePage) {
  for (const std::string& notice : kSuiteNotices) {
    SCOPED_TRACE(notice);
    int pages = 0;
    const std::u16string shown = ReadAllPages({notice}, &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(Ink(shown), Ink(CWideString::FromUtf8(notice).c_str()));
  }
}

// The registry found damaged at 40 starts (kept as a file of each start's
// time): one notice, in the first one's words but for how many files were
// kept and the name they share, with how many times, whole on one page.
TEST_P(EveryGamesBox, ANoticeToldManyTimesShowsOnceWholeWithHowManyTimes) {
  // Each start's file name differs: its last six digits run 102600, 102607 … up to 102873 (2600 +
  // 39 × 7), and the 40 posts must merge into one shown notice.
  for (int i = 0; i < 40; ++i)
    plat::PostNotice(RegistryNotice("registry.db.corrupt-20261215-10" + std::to_string(2600 + i * 7)));
  const std::vector<std::string> shown = ShowPostedNotices(section_, kMsgBoxId);
  ASSERT_EQ(shown.size(), 1u);
  auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetPageCount(), 1);
  std::u16string lines;
  for (const CWideString& line : box->Text().GetLines()) {
    EXPECT_LE(box->Text().MeasureText(line), box->Text().m_rcWindow.Width()) << line.ToUtf8();
    lines += std::u16string(line.c_str()) + u"\n";
  }
  // The merged text is the first notice's words with the kept name replaced by the shared pattern
  // and file count, followed by the repeat count.
  EXPECT_EQ(Ink(lines), Ink(CWideString::FromUtf8(RegistryNotice("registry.db.corrupt-* (40 files)") +
                                                  "(said 40 times)")
                                 .c_str()));
  EXPECT_LE(box->Text().GetTextHeight() + 2, box->Text().m_rcWindow.Height());
  const CWndRef ref(box);
  const ZPoint ok = Centre(box->OkButton());
  CBaseWnd::DispatchPenDown(&screen_, ok.x, ok.y, nullptr);
  CBaseWnd::DispatchPenUp(&screen_, ok.x, ok.y, nullptr);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(ref.IsAlive()) << "OK closes the box";
}

// All of them at one start, the registry's second damage of that second
// naming the longest file: the box pages through them, each notice whole on
// a page.
TEST_P(EveryGamesBox, NoticesPostedTogetherPageThroughToTheLastCharacter) {
  // Copies all the notices and lengthens the first one's kept name, so the longest registry notice
  // is among them.
  std::vector<std::string> notices(std::begin(kSuiteNotices), std::end(kSuiteNotices));
  notices[0] = RegistryNotice("registry.db.corrupt-20261215-102616-2");
  int pages = 0;
  std::vector<std::u16string> shown;
  const std::u16string all = ReadAllPages(notices, &pages, &shown);
  EXPECT_GT(pages, 1);
  std::string text;
  for (const std::string& n : notices) text += n;
  EXPECT_EQ(Ink(all), Ink(CWideString::FromUtf8(text).c_str()));
  // Each notice whole on one page.
  for (const std::string& n : notices) {
    const std::u16string ink = Ink(CWideString::FromUtf8(n).c_str());
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&ink](const std::u16string& page) { return Ink(page).find(ink) != std::u16string::npos; }))
        << n;
  }
}

// The name generator turns each entry's game field into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Shipped, EveryGamesBox, ::testing::ValuesIn(kGameGuis),
                         [](const ::testing::TestParamInfo<GameGui>& info) { return std::string(info.param.game); });

}  // namespace
