#include "framework/ui/soft_keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/ui/edit_box.h"
#include "platform/kit/blit.h"
#include "platform/null/null_speaker.h"
#include "platform/sound/fixtures/sound_data.h"
#include "platform/system/messages.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

using Key = CSoftKeyboard::Key;

const plat::Rect kScreen{0, 0, 480, 640};

// Key tables in the layout the keyboard window uses: page 0 and 1 Latin small
// and capital, pages 2 and 3 Cyrillic small and capital in Windows-1251;
// control keys carry 0 and their code.
constexpr uint8_t kCyrSmallEf = 0xF4;    // ф
constexpr uint8_t kCyrCapitalEf = 0xD4;  // Ф
const Key kRowDigits[] = {
    {15, {'1', '1', '1', '1'}, 0},
    {15, {'2', '2', '2', '2'}, 0},
    {30, {0, 8, 0, 8}, 0},  // backspace
};
const Key kRowLetters[] = {
    {30, {0, 16, 0, 16}, 0},  // shift
    {15, {'a', 'A', kCyrSmallEf, kCyrCapitalEf}, 0},
    {15, {'-', '-', '-', '-'}, 0},
    {30, {0, 20, 0, 20}, 0},  // caps lock
    {30, {0, 2, 0, 2}, 0},    // next page pair
    {22, {0, 0x25, 0, 0x25}, 0},  // left
    {0, {0, 0, 0, 0}, 0},     // the table's closing key
};
// Rows in the keyboard: digits {5, 0, 65, 20}, letters {5, 22, 147, 42}.
const plat::Rect kRowDigitsRect{5, 0, 65, 20};
const plat::Rect kRowLettersRect{5, 22, 147, 42};

// Points (keyboard coordinates) inside each key.
const std::map<std::string, ZPoint> kKeyAt = {
    {"1", {10, 10}},     {"2", {25, 10}},     {"back", {50, 10}}, {"shift", {20, 30}},
    {"a", {40, 30}},     {"-", {55, 30}},     {"caps", {70, 30}}, {"switch", {100, 30}},
    {"left", {130, 30}},
};

// Keyboard image frames: one flat colour per page.
constexpr uint16_t kPageColor[4] = {0x07E0, 0x001F, 0xFFE0, 0x07FF};
constexpr int kImageWidth = 160, kImageHeight = 50;

CSprite MakeKeyboardImage(int frames) {
  CSprite sprite;
  sprite.CreateFrames(frames);
  for (int i = 0; i < frames; ++i) {
    sprite.AddFrame(kImageWidth, kImageHeight, plat::kColorKey565);
    sprite.GetFrameSurface(i)->Fill(kPageColor[i]);
  }
  return sprite;
}

// The same as package items: keyboard images of two and four pages, and the
// click.
constexpr uint32_t kImage2 = 3001, kImage4 = 3002, kClick = 3010;

// The focus window of the tests: logs what the keyboard sends.
class KeySink : public CBaseWnd {
 public:
  int32_t Char(WCHAR ch, intptr_t) override {
    log += "c" + std::to_string(static_cast<int>(ch)) + " ";
    return 0;
  }
  int32_t KeyDown(int32_t code, uint32_t raw) override {
    log += "d" + std::to_string(raw) + "/" + std::to_string(code) + " ";
    return 0;
  }
  int32_t KeyUp(int32_t code, uint32_t raw) override {
    log += "u" + std::to_string(raw) + "/" + std::to_string(code) + " ";
    return 0;
  }
  std::string log;
};

constexpr int kKeybLeft = 40, kKeybTop = 400;

class SoftKeyboardTest : public ::testing::Test {
 protected:
  SoftKeyboardTest()
      : packs_({uitest::Item(kImage2, uitest::StripEbm(kImageWidth, kImageHeight,
                                                       {kPageColor[0], kPageColor[1]})),
                uitest::Item(kImage4, uitest::StripEbm(kImageWidth, kImageHeight,
                                                       {kPageColor[0], kPageColor[1],
                                                        kPageColor[2], kPageColor[3]})),
                uitest::Item(kClick, sound_data::MakeWaveMs(20), u"WAV")}) {
    EXPECT_EQ(speaker_.open(22050, 16, 1, 1, 4), Z_OK);
    g_pSpeaker = &speaker_;
  }
  ~SoftKeyboardTest() override { g_pSpeaker = nullptr; }
  void SetUp() override {
    root_.Create(1, kScreen, nullptr, 0);
    sink_.Create(2, plat::Rect{0, 0, 100, 30}, &root_, 0);
    CBaseWnd::SetFocus(&sink_);
  }
  void TearDown() override {
    CBaseWnd::SetFocus(nullptr);
    CBaseWnd::SetCapture(nullptr);
  }
  // A keyboard at (40, 400) from the package, taking the image's size, with
  // both rows and the click.
  void MakeKeyboard() {
    ASSERT_EQ(keyb_.CreateFromIds(202, plat::Rect{kKeybLeft, kKeybTop, kKeybLeft, kKeybTop}, &root_, 0,
                                  kImage2, 2),
              Z_OK);
    ASSERT_EQ(keyb_.SetClickSound(kClick), Z_OK);
    ASSERT_EQ(keyb_.AddRow(kRowDigitsRect, kRowDigits, 3), 1);
    ASSERT_EQ(keyb_.AddRow(kRowLettersRect, kRowLetters, 7), 1);
  }
  void Down(int x, int y) {
    ZPoint pt{kKeybLeft + x, kKeybTop + y};
    CBaseWnd::DispatchPenDown(&root_, pt.x, pt.y, &pt);
  }
  void Up(int x, int y) {
    ZPoint pt{kKeybLeft + x, kKeybTop + y};
    CBaseWnd::DispatchPenUp(&root_, pt.x, pt.y, &pt);
  }
  void TapAt(int x, int y) {
    Down(x, y);
    Up(x, y);
  }
  void Press(const std::string& key) {
    const ZPoint p = kKeyAt.at(key);
    TapAt(p.x, p.y);
  }
  uint16_t KeybPixel(int x, int y) const { return back_.GetPixel(kKeybLeft + x, kKeybTop + y); }
  void Draw() {
    back_.Fill(0xFFFF);
    CBaseWnd::DrawTree(&root_, back_, 0, 0, kScreen, 0);
  }

  plat::NullSpeaker speaker_;
  uitest::WndPackages packs_;
  CBaseWnd root_;
  KeySink sink_;
  CSprite image_;
  CSoftKeyboard keyb_;
  plat::Surface back_{480, 640};
};

TEST_F(SoftKeyboardTest, CreateTakesTheImageSize) {
  MakeKeyboard();
  EXPECT_EQ(keyb_.m_rcWindow.left, kKeybLeft);
  EXPECT_EQ(keyb_.m_rcWindow.Width(), kImageWidth);
  EXPECT_EQ(keyb_.m_rcWindow.Height(), kImageHeight);
  EXPECT_EQ(keyb_.m_nImageId, kImage2);
  ASSERT_NE(keyb_.GetSprite(), nullptr);
  EXPECT_EQ(keyb_.GetSprite()->GetFrameCount(), 2);
  EXPECT_FALSE(keyb_.GetSprite()->IsPlaying());
  EXPECT_EQ(keyb_.GetRowCount(), 2);

  // A given rect stays; an id the packages do not hold loads nothing.
  CSoftKeyboard sized(3, plat::Rect{0, 0, 30, 20}, &root_, 0, kImage2, 2);
  EXPECT_EQ(sized.m_rcWindow.Width(), 30);
  CSoftKeyboard missing(4, plat::Rect{0, 0, 0, 0}, &root_, 0, 3999, 2);
  EXPECT_EQ(missing.GetSprite(), nullptr);
  EXPECT_TRUE(missing.m_rcWindow.IsEmpty());
  // A ready sprite is shared.
  image_ = MakeKeyboardImage(2);
  CSoftKeyboard shared;
  EXPECT_EQ(shared.CreateFromSurface(5, plat::Rect{1, 2, 1, 2}, &root_, 0, &image_, 2), Z_OK);
  EXPECT_EQ(shared.m_nImageId, CSoftKeyboard::kFromSurface);
  EXPECT_EQ(shared.m_rcWindow.Width(), kImageWidth);
  CSoftKeyboard bare;
  EXPECT_EQ(bare.CreateFromSurface(6, plat::Rect{0, 0, 10, 10}, &root_, 0, nullptr, 2), Z_E_INVALIDARG);
  EXPECT_EQ(bare.GetSprite(), nullptr);
}

// Every key, control keys included, clicks once at volume 30; a tap beside
// the keys is silent.
TEST_F(SoftKeyboardTest, EveryKeyClicks) {
  MakeKeyboard();
  speaker_.clearCalls();
  for (const char* k : {"1", "shift", "back"}) {
    Press(k);
    speaker_.advance(100);  // the click has ended
  }
  TapAt(150, 5);
  EXPECT_EQ(speaker_.count("playSound"), 3u);
  int volumes = 0;
  for (const plat::SpeakerCall& call : speaker_.calls()) {
    if (call.op != "channel.volume") continue;
    ++volumes;
    EXPECT_EQ(call.values.at(0), CSoftKeyboard::kClickVolume);
  }
  EXPECT_GE(volumes, 3);
}

// Taps along the digit row: each key spans [left, left + width] and a
// boundary belongs to the key on its left; rows include their edges.
TEST_F(SoftKeyboardTest, KeyBoundaries) {
  MakeKeyboard();
  struct Case {
    int x, y;
    const char* sent;
  } cases[] = {
      {5, 10, "c49 "},  {20, 10, "c49 "},  {21, 10, "c50 "},  {35, 10, "c50 "},
      {36, 10, "d8/0 u8/0 "},  {65, 10, "d8/0 u8/0 "},  {66, 10, ""},  {4, 10, ""},
      {5, 0, "c49 "},   {5, 20, "c49 "},   {5, 21, ""},    // between the rows
      // The closing key of width 0 lies on the left key's right edge, which
      // belongs to the left key.
      {147, 30, "d37/0 u37/0 "}, {148, 30, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    sink_.log.clear();
    Down(c.x, c.y);
    EXPECT_EQ(keyb_.IsKeyPressed(), *c.sent != 0);
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), *c.sent != 0 ? &keyb_ : nullptr);
    Up(c.x, c.y);
    EXPECT_EQ(sink_.log, c.sent);
    EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
    EXPECT_FALSE(keyb_.IsKeyPressed());
  }
}

// The pressed key goes out wherever the pen is lifted; a key whose capture
// was taken away sends nothing.
TEST_F(SoftKeyboardTest, SlidingOffStillSendsButStolenCaptureDoesNot) {
  MakeKeyboard();
  Down(25, 10);
  ZPoint far{470, 10};
  CBaseWnd::DispatchPenMove(&root_, far.x, far.y, &far);
  CBaseWnd::DispatchPenUp(&root_, far.x, far.y, &far);
  EXPECT_EQ(sink_.log, "c50 ");
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);

  sink_.log.clear();
  Down(25, 10);
  CBaseWnd other;
  CBaseWnd::SetCapture(&other);
  EXPECT_FALSE(keyb_.IsKeyPressed());
  CBaseWnd::SetCapture(nullptr);
  Up(25, 10);
  EXPECT_EQ(sink_.log, "");
}

// Page moves: shift lasts one character, caps lock stays, the switch key
// moves to the next pair and wraps at the page count. Pages 2 and 3 send
// Cyrillic (Windows-1251) as UTF-16.
TEST_F(SoftKeyboardTest, PageScripts) {
  struct Case {
    int pages;
    std::vector<std::string> keys;
    const char* sent;
    int page;
    bool shift, caps;
  } cases[] = {
      {2, {"a"}, "c97 ", 0, false, false},
      {2, {"shift"}, "", 1, true, false},
      {2, {"shift", "a", "a"}, "c65 c97 ", 0, false, false},
      {2, {"shift", "shift", "a"}, "c97 ", 0, false, false},
      {2, {"caps", "a", "a"}, "c65 c65 ", 1, false, true},
      {2, {"caps", "a", "caps", "a"}, "c65 c97 ", 0, false, false},
      {2, {"caps", "shift", "a", "a"}, "c97 c65 ", 1, false, true},
      {2, {"switch"}, "", 0, false, false},
      {2, {"caps", "switch", "a"}, "c65 ", 1, false, true},
      {4, {"switch"}, "", 2, false, false},
      {4, {"switch", "a", "-", "1"}, "c1092 c45 c49 ", 2, false, false},
      {4, {"switch", "shift", "a", "a"}, "c1060 c1092 ", 2, false, false},
      {4, {"switch", "switch", "a"}, "c97 ", 0, false, false},
      {4, {"caps", "switch", "a"}, "c1060 ", 3, false, true},
      {4, {"left", "back"}, "d37/0 u37/0 d8/0 u8/0 ", 0, false, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& k : c.keys) name += k + " ";
    SCOPED_TRACE(testing::Message() << c.pages << " pages: " << name);
    CSoftKeyboard keyb(202, plat::Rect{kKeybLeft, kKeybTop, kKeybLeft, kKeybTop}, &root_, 0,
                       c.pages == 4 ? kImage4 : kImage2, c.pages);
    keyb.AddRow(kRowDigitsRect, kRowDigits, 3);
    keyb.AddRow(kRowLettersRect, kRowLetters, 7);
    sink_.log.clear();
    for (const std::string& k : c.keys) Press(k);
    EXPECT_EQ(sink_.log, c.sent);
    EXPECT_EQ(keyb.GetPage(), c.page);
    EXPECT_EQ(keyb.IsShiftActive(), c.shift);
    EXPECT_EQ(keyb.IsCapsLockActive(), c.caps);
  }
}

// Page counts outside 2, 4 are brought to an even count the key characters
// and the image's frames can serve; the switch key then never divides by
// zero and shift never reaches a page without a frame.
TEST_F(SoftKeyboardTest, PageCountIsClamped) {
  struct Case {
    int requested, frames, expected;
  } cases[] = {
      {0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 0, 2}, {4, 0, 4}, {5, 0, 4}, {9, 0, 4}, {-4, 0, 2},
      {4, 2, 2}, {4, 3, 2}, {4, 4, 4}, {2, 4, 2}, {4, 1, 4}, {3, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSoftKeyboard::UsablePageCount(c.requested, c.frames), c.expected)
        << c.requested << " pages, " << c.frames << " frames";
  }
  for (int pages : {0, 3, 7}) {
    SCOPED_TRACE(pages);
    CSoftKeyboard keyb;
    image_ = MakeKeyboardImage(pages == 7 ? 4 : 3);
    keyb.CreateFromSurface(202, plat::Rect{kKeybLeft, kKeybTop, kKeybLeft, kKeybTop}, &root_, 0,
                           &image_, pages);
    keyb.AddRow(kRowLettersRect, kRowLetters, 7);
    for (const char* k : {"switch", "shift", "switch", "caps", "switch"}) {
      Press(k);
      ASSERT_LT(keyb.GetPage(), keyb.GetSprite()->GetFrameCount()) << k;
    }
  }
}

// The backspace key reaches the focused edit box as a key press: the box
// edits and its owner hears 96 with 8, then 97.
TEST_F(SoftKeyboardTest, ControlKeyDrivesTheEditBox) {
  MakeKeyboard();
  struct Owner : CBaseWnd {
    intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t) override {
      log += std::to_string(type) + ":" + std::to_string(type == kWndMsgKeyTyped ? p : 0) + " ";
      return kWndAnswer;
    }
    std::string log;
  } owner;
  owner.Create(3, kScreen, &root_, 0);
  CEditBox box(201, plat::Rect{0, 0, 200, 20}, &owner, 0, nullptr, 11, 0, 0, 10);
  box.m_pOwner = &owner;
  box.SetMaxLength(11);
  box.SetText(u"ab");
  box.m_nCaret = 2;
  for (int i = 0; i < CEditBox::kSettleTicks; ++i) box.Tick(0);  // shown long enough to take keys
  CBaseWnd::SetFocus(&box);
  owner.log.clear();
  for (const char* k : {"back", "1", "left", "-", "shift", "a"}) Press(k);
  EXPECT_EQ(std::u16string(box.m_text.c_str()), u"aA1") << "'-' refused by filter 11";
  EXPECT_EQ(owner.log, "96:8 97:0 97:0 96:49 96:37 96:45 97:0 96:65 ");
}

// Drawing: the current page's frame, darkened (black at opacity 127) over
// the pressed key and the active shift and caps keys.
TEST_F(SoftKeyboardTest, DrawsPageAndDarkensKeys) {
  MakeKeyboard();
  auto darkened = [](uint16_t color) {
    plat::Surface one(1, 1);
    one.Fill(color);
    plat::FillRect(one, nullptr, 0, CSoftKeyboard::kPressedOpacity);
    return one.GetPixel(0, 0);
  };
  Draw();
  EXPECT_EQ(KeybPixel(25, 10), kPageColor[0]);
  EXPECT_EQ(KeybPixel(kImageWidth, 10), 0xFFFF) << "the image's width";

  Down(25, 10);  // key "2": {20, 0, 35, 20}
  Draw();
  EXPECT_EQ(KeybPixel(20, 0), darkened(kPageColor[0]));
  EXPECT_EQ(KeybPixel(34, 19), darkened(kPageColor[0]));
  EXPECT_EQ(KeybPixel(35, 10), kPageColor[0]);
  EXPECT_EQ(KeybPixel(19, 10), kPageColor[0]);
  Up(25, 10);
  Draw();
  EXPECT_EQ(KeybPixel(25, 10), kPageColor[0]);

  Press("shift");  // {5, 22, 35, 42}
  Draw();
  EXPECT_EQ(KeybPixel(60, 45), kPageColor[1]);
  EXPECT_EQ(KeybPixel(20, 30), darkened(kPageColor[1]));
  Press("shift");
  Press("caps");  // {65, 22, 95, 42}
  Draw();
  EXPECT_EQ(KeybPixel(20, 30), kPageColor[1]);
  EXPECT_EQ(KeybPixel(70, 30), darkened(kPageColor[1]));
}

TEST_F(SoftKeyboardTest, HiddenKeyboardRefusesThePen) {
  MakeKeyboard();
  keyb_.m_bVisible = 0;
  EXPECT_EQ(keyb_.PenDown(25, 10, nullptr), ZE_FAIL);
  EXPECT_EQ(keyb_.PenUp(25, 10, nullptr), ZE_FAIL);
  keyb_.m_bVisible = 1;
  EXPECT_EQ(keyb_.PenDown(300, 300, nullptr), Z_OK) << "taken also outside every row";
  EXPECT_FALSE(keyb_.IsKeyPressed());
  keyb_.ClearRows();
  EXPECT_EQ(keyb_.GetRowCount(), 0);
  TapAt(25, 10);
  EXPECT_EQ(sink_.log, "");
}

TEST_F(SoftKeyboardTest, KeyCharactersFollowThePageCodePage) {
  struct Case {
    uint8_t ch;
    int page;
    char16_t expected;
  } cases[] = {
      {'a', 0, u'a'},        {'a', 3, u'a'},        {0xE0, 2, u'\u0430'}, {0xC0, 3, u'\u0410'},
      {0xA8, 3, u'\u0401'},  {0xB8, 2, u'\u0451'},  {0xE9, 0, u'\u00e9'}, {0x80, 1, u'\u20ac'},
      {0x80, 2, u'\u0402'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSoftKeyboard::KeyCharToWide(c.ch, c.page), c.expected) << int(c.ch) << " " << c.page;
}

// The shipped keyboard: a two-page image whose size is the keyboard's rect,
// with the five rows of its description inside it.
TEST_F(SoftKeyboardTest, ShippedKeyboardFitsItsDescription) {
  const std::string pak = std::string(ZEPH_BINARY_DIR) + "/data/zephyrholms_gui.pak";
  ASSERT_TRUE(std::ifstream(pak).good()) << pak << " is not built (target zeph_data)";
  CResPackList packs;
  ASSERT_GE(packs.AddPack(std::u16string(pak.begin(), pak.end()).c_str()), 0);
  void* block = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(packs.ReadItem(100001, &block, &size));
  CInoFile gui;
  ASSERT_GE(gui.LoadFromMemory(block, static_cast<int>(size), u"gui"), 0);
  const CInoSection* section = gui.FindSection("soft_keyboard");
  ASSERT_NE(section, nullptr);
  plat::Rect rect;
  ASSERT_TRUE(section->GetRect("keyboard_rect", rect));

  CResPackList* saved = g_pWndPackList;
  g_pWndPackList = &packs;
  CSoftKeyboard keyb(202, plat::Rect{rect.left, rect.top, rect.left, rect.top}, &root_, 0,
                     section->GetUInt("keyboard_img", 0), 2);
  g_pWndPackList = saved;
  ASSERT_NE(keyb.GetSprite(), nullptr);
  EXPECT_EQ(keyb.GetSprite()->GetFrameCount(), 2);
  EXPECT_EQ(keyb.m_rcWindow.Width(), rect.Width());
  EXPECT_EQ(keyb.m_rcWindow.Height(), rect.Height());
  EXPECT_NE(section->GetUInt("key_press_sound", 0), 0u);
  for (int i = 1; i <= 5; ++i) {
    plat::Rect row;
    ASSERT_TRUE(section->GetRect(("keyb_line" + std::to_string(i) + "_rect").c_str(), row)) << i;
    EXPECT_TRUE(row.left >= 0 && row.top >= 0 && row.right <= rect.Width() &&
                row.bottom <= rect.Height())
        << "row " << i;
  }
}

}  // namespace
