#include "framework/ui/edit_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/bitmap_font.h"
#include "platform/kit/blit.h"
#include "platform/kit/input.h"
#include "platform/system/messages.h"
#include "tests/framework/ui/control_fixture.h"

namespace {

const plat::Rect kScreen{0, 0, 480, 640};
constexpr uint16_t kWhite = 0xFFFF;

// Glyphs of the test font: 6 pixels wide, no spacing; black in their top
// five rows, transparent below, so that the caret line (drawn from the third
// row down to the box's bottom) shows below the text.
constexpr int kGlyphWidth = 6;
constexpr int kFontHeight = 12;  // image height, separator row included

void BuildTestFont(CBitmapFont& font) {
  constexpr int kGlyphs = 95;
  plat::Surface& img = font.Image();
  ASSERT_TRUE(img.Create(1 + kGlyphs * (kGlyphWidth + 1), kFontHeight));
  img.Fill(plat::kColorKey565);
  for (int g = 0; g < kGlyphs; ++g) {
    const int x0 = 1 + g * (kGlyphWidth + 1);
    for (int x = x0; x < x0 + kGlyphWidth; ++x) {
      img.SetPixel(x, 0, 0);
      for (int y = 1; y <= 5; ++y) img.SetPixel(x, y, 0);
    }
  }
  ASSERT_EQ(font.Build(nullptr), Z_OK);
  ASSERT_EQ(font.MeasureText(u"ab"), 2 * kGlyphWidth);
}

using uitest::Note;
using Recorder = uitest::RecorderWnd;

constexpr int32_t kBoxId = 201;

class EditBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTestFont(font_);
    root_.Create(1, kScreen, nullptr, 0);
    box_.CreateWithFont(kBoxId, plat::Rect{10, 20, 210, 40}, &root_, 0, &font_, kEditFilterAll, 0, 0,
                        10);
    box_.m_pOwner = &owner_;
    Settle(box_);
  }
  // Ticks a box past the time it takes no key.
  static void Settle(CEditBox& box) {
    for (int i = 0; i < CEditBox::kSettleTicks; ++i) box.Tick(0);
  }
  void TearDown() override {
    CBaseWnd::SetFocus(nullptr);
    CBaseWnd::SetCapture(nullptr);
  }

  void Setup(const char16_t* text, int caret, int overwrite, int maxLength, uint32_t filter) {
    box_.SetMaxLength(maxLength);
    box_.SetText(text);
    box_.m_nCaret = caret;
    box_.m_bOverwrite = overwrite;
    box_.m_dwFilter = filter;
    CBaseWnd::SetFocus(&box_);
    owner_.notes.clear();
  }
  void Type(const std::u16string& chars) {
    for (char16_t c : chars) CBaseWnd::DispatchChar(&root_, c, 1);
  }
  void Key(uint32_t vk) { CBaseWnd::DispatchKeyDown(&root_, vk, keys_); }
  void Tap(int x, int y) {
    ZPoint pt{x, y};
    CBaseWnd::DispatchPenDown(&root_, x, y, &pt);
    CBaseWnd::DispatchPenUp(&root_, x, y, &pt);
  }
  std::u16string Text() const { return box_.m_text.c_str(); }
  void Draw() {
    back_.Fill(kWhite);
    CBaseWnd::DrawTree(&root_, back_, 0, 0, kScreen, 0);
  }
  // Whether the caret line shows at a text offset (below the glyphs).
  bool CaretAt(int offset) const { return back_.GetPixel(12 + offset, 32) == 0; }

  Note Typed(intptr_t p) const { return Note{kWndMsgKeyTyped, p, kBoxId}; }
  Note Changed() const { return Note{kWndMsgTextChanged, reinterpret_cast<intptr_t>(&box_), kBoxId}; }

  CBitmapFont font_;
  CBaseWnd root_;
  Recorder owner_;
  CEditBox box_;
  plat::KeyList keys_;
  plat::Surface back_{480, 640};
};

TEST_F(EditBoxTest, Defaults) {
  CEditBox box;
  EXPECT_EQ(box.m_nBlinkPeriod, 15);
  EXPECT_EQ(box.m_dwFilter, 15u);
  EXPECT_EQ(box.m_nMaxLength, 1000);
  EXPECT_EQ(box.m_chFill, u'_');
  EXPECT_EQ(box.m_bOverwrite, 0);
  EXPECT_EQ(box.m_nCaret, 0);
  EXPECT_EQ(box.GetImageSprite(), nullptr);
  EXPECT_EQ(box.GetCaretSprite(), nullptr);
  // Ids given without packages leave the images unloaded.
  CBaseWnd root(1, kScreen, nullptr, 0);
  EXPECT_EQ(box.CreateDefaultFont(5, plat::Rect{0, 0, 50, 20}, &root, 0, 11, 100300, 100301, 10,
                                  0x00FF00),
            Z_OK);
  EXPECT_EQ(box.m_dwTextColor, 0x00FF00u);
  EXPECT_EQ(box.m_pFont, nullptr);
  EXPECT_EQ(box.m_nBlinkCounter, 10);
  EXPECT_EQ(box.GetImageSprite(), nullptr);
  EXPECT_EQ(box.GetCaretSprite(), nullptr);
}

// Typing: insert and overwrite, the maximum length, and the notifications
// (97 before the 96 of the same character, only 96 for a refused one).
TEST_F(EditBoxTest, TypingTable) {
  struct Case {
    const char16_t* text;
    int caret, overwrite, max;
    uint32_t filter;
    std::u16string typed;
    const char16_t* expected;
    int expectedCaret;
    int changes;  // 97 notifications
  } cases[] = {
      {u"", 0, 0, 1000, 15, u"abc", u"abc", 3, 3},
      {u"ac", 1, 0, 1000, 15, u"b", u"abc", 2, 1},
      {u"abc", 1, 1, 1000, 15, u"X", u"aXc", 2, 1},
      {u"abc", 3, 1, 1000, 15, u"d", u"abcd", 4, 1},  // overwrite at the end appends
      {u"abc", 3, 0, 3, 15, u"d", u"abc", 3, 0},      // full box in insert mode
      // A full box of 8 in overwrite mode: replaced up to the end, then refused.
      {u"12345678", 0, 1, 8, 1, u"9999999999", u"99999999", 8, 8},
      {u"12345678", 5, 1, 8, 1, u"000", u"12345000", 8, 3},
      {u"abc", 1, 1, 1000, 15, u"b", u"abc", 2, 0},  // same character: no 97
      {u"ab", 2, 0, 1000, 1, u"c-1", u"ab1", 3, 1},   // filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    Setup(c.text, c.caret, c.overwrite, c.max, c.filter);
    Type(c.typed);
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(box_.m_nCaret, c.expectedCaret);
    int changes = 0, typed = 0;
    for (size_t i = 0; i < owner_.notes.size(); ++i) {
      const Note& n = owner_.notes[i];
      if (n.type == kWndMsgTextChanged) {
        ++changes;
        EXPECT_EQ(n, Changed());
        ASSERT_LT(i + 1, owner_.notes.size()) << "a 97 is followed by the 96 of its character";
        EXPECT_EQ(owner_.notes[i + 1].type, kWndMsgKeyTyped);
      } else {
        EXPECT_EQ(n, Typed(c.typed[typed])) << "96 for every character, accepted or not";
        ++typed;
      }
    }
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(typed, static_cast<int>(c.typed.size()));
  }
}

// Keys act only when pressed while the box is shown: not in its first
// ticks, a control character only after its own key went down in the box,
// never as an auto-repeat; typed text at once.
TEST_F(EditBoxTest, OnlyFreshPressesAct) {
  CEditBox fresh(kBoxId, plat::Rect{10, 20, 210, 40}, &root_, 0, &font_, kEditFilterAll, 0, 0, 10);
  fresh.m_pOwner = &owner_;
  CBaseWnd::SetFocus(&fresh);
  auto events = [&] {
    std::vector<intptr_t> typed;
    for (const Note& n : owner_.notes)
      if (n.type == kWndMsgKeyTyped) typed.push_back(n.p);
    owner_.notes.clear();
    return typed;
  };
  const intptr_t repeat = plat::PackKeyDown(true), first = plat::PackKeyDown(false);
  // Just opened: Return pressed now (its key and its character) does nothing.
  Key(plat::kVkReturn);
  CBaseWnd::DispatchChar(&root_, u'\r', first);
  EXPECT_TRUE(events().empty());
  Settle(fresh);
  // Held since before: its repeated characters and its release do nothing;
  // so does a control character whose key the box never saw go down.
  CBaseWnd::DispatchChar(&root_, u'\r', repeat);
  CBaseWnd::DispatchKeyUp(&root_, plat::kVkReturn, keys_);
  CBaseWnd::DispatchChar(&root_, u'\t', first);
  EXPECT_TRUE(events().empty());
  // Typed text, then a fresh Return: its key and its character report 13.
  Type(u"a");
  Key(plat::kVkReturn);
  CBaseWnd::DispatchChar(&root_, u'\r', first);
  CBaseWnd::DispatchChar(&root_, u'\r', repeat);  // held on: no more
  EXPECT_EQ(events(), (std::vector<intptr_t>{u'a', 13, 13}));
  EXPECT_EQ(std::u16string(fresh.m_text.c_str()), u"a");
  CBaseWnd::SetFocus(nullptr);
}

// Return confirms a field only when pressed on purpose: after half a second
// (15 ticks at 30 a second) without a key press, or once something was
// typed. A fire key hammered through the end of a game (Return every third
// tick) never does, from the moment the field comes up.
TEST_F(EditBoxTest, ReturnCountsOnlyAfterAPauseOrATypedName) {
  struct Case {
    const char* what;
    int pause;  // ticks without a key after the hammering
    const char16_t* typed;
    int confirms;
  } cases[] = {
      {"hammered on", 2, u"", 0},
      {"a pause just too short", 14, u"", 0},
      {"half a second without a key", 15, u"", 1},
      {"a name typed", 2, u"Ann", 1},
  };
  const intptr_t first = plat::PackKeyDown(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEditBox box(kBoxId, plat::Rect{10, 20, 210, 40}, &root_, 0, &font_, 11, 0, 0, 10);
    box.m_pOwner = &owner_;
    CBaseWnd::SetFocus(&box);
    owner_.notes.clear();
    auto ticks = [&box](int n) {
      for (int i = 0; i < n; ++i) box.Tick(0);
    };
    auto pressReturn = [&] {
      Key(plat::kVkReturn);
      CBaseWnd::DispatchChar(&root_, u'\r', first);
      CBaseWnd::DispatchKeyUp(&root_, plat::kVkReturn, keys_);
    };
    for (int n = 0; n < 100; ++n) {
      ticks(2);
      pressReturn();
    }
    Type(c.typed);
    ticks(c.pause);
    pressReturn();
    int confirms = 0;
    for (const Note& n : owner_.notes) confirms += n.type == kWndMsgKeyTyped && n.p == 13;
    // A confirming press reports its key and its character, as before.
    EXPECT_EQ(confirms, 2 * c.confirms);
    EXPECT_EQ(std::u16string(box.m_text.c_str()), c.typed);
    CBaseWnd::SetFocus(nullptr);
  }
}

// Raw keys: 96 with the key first, then 97 when the text changed.
TEST_F(EditBoxTest, KeyTable) {
  struct Case {
    const char16_t* text;
    int caret;
    uint32_t vk;
    const char16_t* expected;
    int expectedCaret;
    bool changed;
  } cases[] = {
      {u"abc", 2, plat::kVkBack, u"ac", 1, true},
      {u"abc", 0, plat::kVkBack, u"abc", 0, false},  // backspace at 0
      {u"abc", 1, plat::kVkDelete, u"ac", 1, true},
      {u"abc", 3, plat::kVkDelete, u"abc", 3, false},  // delete at the end
      {u"abc", 1, plat::kVkLeft, u"abc", 0, false},
      {u"abc", 0, plat::kVkLeft, u"abc", 0, false},
      {u"abc", 2, plat::kVkRight, u"abc", 3, false},
      {u"abc", 3, plat::kVkRight, u"abc", 3, false},
      {u"abc", 1, plat::kVkReturn, u"abc", 1, false},  // outside the table
      {u"abc", 1, 17, u"abc", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    Setup(c.text, c.caret, 0, 1000, 15);
    for (int i = 0; i < 15; ++i) box_.Tick(0);  // each key after half a second's pause
    Key(c.vk);
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(box_.m_nCaret, c.expectedCaret);
    std::vector<Note> expected{Typed(static_cast<intptr_t>(c.vk))};
    if (c.changed) expected.push_back(Changed());
    EXPECT_EQ(owner_.notes, expected);
  }
}

TEST_F(EditBoxTest, InsertKeyTogglesOverwrite) {
  Setup(u"abc", 0, 0, 1000, 15);
  Key(plat::kVkInsert);
  EXPECT_EQ(box_.m_bOverwrite, 1);
  Type(u"X");
  EXPECT_EQ(Text(), u"Xbc");
  Key(plat::kVkInsert);
  EXPECT_EQ(box_.m_bOverwrite, 0);
  Type(u"Y");
  EXPECT_EQ(Text(), u"XYbc");
}

// A backspace character (as the message loop makes one from the key) only
// reports 96; the edit happens once, on the key-down.
TEST_F(EditBoxTest, BackspaceCharacterOnlyNotifies) {
  Setup(u"abc", 3, 0, 1000, 15);
  Key(plat::kVkBack);
  Type(u"\b");
  EXPECT_EQ(Text(), u"ab");
  EXPECT_EQ(owner_.notes, (std::vector<Note>{Typed(8), Changed(), Typed(8)}));
}

TEST_F(EditBoxTest, FilterTable) {
  struct Case {
    uint32_t filter;
    char16_t c;
    bool accepted;
  } cases[] = {
      {11, u'A', true},    {11, u'7', true},    {11, u' ', true},     {11, u'-', false},
      {1, u'7', true},     {1, u'A', false},    {1, u' ', false},     {1, u'-', false},
      {2, u'z', true},     {2, u'\u0444', true}, {2, u'\u0401', true}, {2, u'\u00e9', true},
      {2, u'\u00d7', false}, {2, u'\u4e2d', true}, {2, u'7', false},  {2, u'\u0663', false},
      {4, u'-', true},     {4, u' ', true},     {4, u'A', false},     {4, u'0', false},
      {8, u' ', true},     {8, u'A', false},    {0, u'A', false},     {15, u'~', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " U+" << std::hex << static_cast<int>(c.c));
    EXPECT_EQ(EditFilterAccepts(c.filter, c.c), c.accepted);
    Setup(u"", 0, 0, 1000, c.filter);
    Type(std::u16string(1, c.c));
    EXPECT_EQ(Text(), c.accepted ? std::u16string(1, c.c) : std::u16string());
  }
  // Filter 15 takes everything from the blank on.
  for (char16_t c = 32; c < 0x3000; ++c) EXPECT_TRUE(EditFilterAccepts(15, c)) << c;
}

TEST_F(EditBoxTest, SetTextCutsToMaximumAndClampsCaret) {
  box_.SetMaxLength(11);
  box_.SetText(u"A very long island name");
  EXPECT_EQ(Text(), u"A very long");
  box_.m_nCaret = 9;
  box_.SetMaxLength(4);
  EXPECT_EQ(Text(), u"A ve");
  EXPECT_EQ(box_.m_nCaret, 4);
  box_.SetText(nullptr);
  EXPECT_EQ(Text(), u"A ve");
}

// A tap takes the focus and puts the caret at the last character boundary
// left of the pen (x in the box, the text indent not subtracted).
TEST_F(EditBoxTest, TapPlacesCaret) {
  struct Case {
    int x;  // in the box
    int caret;
  } cases[] = {{0, 0}, {5, 0}, {6, 1}, {11, 1}, {12, 2}, {17, 2}, {18, 3}, {150, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Setup(u"abc", 0, 0, 1000, 15);
    CBaseWnd::SetFocus(nullptr);
    Tap(10 + c.x, 25);
    EXPECT_EQ(CBaseWnd::GetFocusWnd(), &box_);
    EXPECT_EQ(box_.m_nCaret, c.caret);
  }
}

// Without any font the text has no width: a tap puts the caret at the end.
TEST_F(EditBoxTest, TapWithoutFontGoesToEnd) {
  CBitmapFont* saved = g_pWndDefaultFont;
  g_pWndDefaultFont = nullptr;
  box_.m_pFont = nullptr;
  Setup(u"abc", 0, 0, 1000, 15);
  Tap(11, 25);
  EXPECT_EQ(box_.m_nCaret, 3);
  Draw();  // draws no text and no crash; the caret line sits at the indent
  EXPECT_TRUE(CaretAt(0));
  g_pWndDefaultFont = saved;
}

// With padding the text shows filled up to the maximum, but taps on the fill
// characters never put the caret past the real text.
TEST_F(EditBoxTest, PaddingShowsFillButCaretStaysInText) {
  Setup(u"12", 0, 0, 5, 15);
  box_.m_bPad = 1;
  Tap(10 + 27, 25);  // on the second fill character
  EXPECT_EQ(box_.m_nCaret, 2);
  Draw();
  // Glyphs of "12___" cover five cells; the caret line is after "2".
  for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(back_.GetPixel(12 + cell * 6 + 1, 21), 0) << cell;
  EXPECT_EQ(back_.GetPixel(12 + 5 * 6 + 1, 21), kWhite);
  EXPECT_TRUE(CaretAt(12));
  EXPECT_FALSE(CaretAt(30));
  box_.m_bPad = 0;
  Draw();
  EXPECT_EQ(back_.GetPixel(12 + 2 * 6 + 1, 21), kWhite);
}

// The line caret: shown for period + 1 ticks, hidden for period ticks, and
// only while the box has the focus.
TEST_F(EditBoxTest, CaretBlinksOnlyWithFocus) {
  Setup(u"ab", 2, 0, 1000, 15);
  CBaseWnd::SetFocus(nullptr);
  Draw();
  EXPECT_FALSE(CaretAt(12)) << "no caret without the focus";
  CBaseWnd::TickTree(&root_, 0);
  EXPECT_EQ(box_.m_nBlinkCounter, 10) << "no blinking without the focus";

  CBaseWnd::SetFocus(&box_);
  std::string pattern;
  for (int t = 0; t < 42; ++t) {
    Draw();
    pattern += CaretAt(12) ? 'x' : '.';
    CBaseWnd::TickTree(&root_, 0);
  }
  EXPECT_EQ(pattern, std::string(11, 'x') + std::string(10, '.') + std::string(11, 'x') +
                         std::string(10, '.'));
}

TEST_F(EditBoxTest, CaretAdjustmentsMoveTheLineEnds) {
  Setup(u"", 0, 0, 1000, 15);
  CBaseWnd::SetFocus(&box_);
  box_.m_nCaretTopAdjust = 1;
  box_.m_nCaretBottomAdjust = -2;
  Draw();
  // Box top 20, height 20: the line runs from 20 + 1 + 2 to 20 + 20 - 2 - 2.
  EXPECT_EQ(back_.GetPixel(12, 22), kWhite);
  EXPECT_EQ(back_.GetPixel(12, 23), 0);
  EXPECT_EQ(back_.GetPixel(12, 36), 0);
  EXPECT_EQ(back_.GetPixel(12, 37), kWhite);
}

// Images from the packages: the box keeps its image for the owner (not
// drawn), and a caret image replaces the line, animated with the blink
// period as its ticks per frame, shown only with the focus.
TEST_F(EditBoxTest, CaretImageReplacesTheLine) {
  constexpr uint32_t kImage = 4001, kCaret = 4002;
  constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;
  uitest::WndPackages packs({uitest::Item(kImage, uitest::StripEbm(30, 30, {kRed})),
                             uitest::Item(kCaret, uitest::StripEbm(2, 16, {kRed, kBlue}))});
  CEditBox box(8, plat::Rect{10, 100, 210, 120}, &root_, 0, &font_, 15, kImage, kCaret, 10);
  ASSERT_NE(box.GetImageSprite(), nullptr);
  ASSERT_NE(box.GetCaretSprite(), nullptr);
  EXPECT_EQ(box.m_image.id, kImage);
  EXPECT_EQ(box.GetImageSprite()->IsPlaying(), true);
  box.SetText(u"ab");
  box.m_nCaret = 1;
  // Not focused: no caret, and the box's image is never drawn.
  Draw();
  EXPECT_EQ(back_.GetPixel(12 + 6, 110), kWhite);
  EXPECT_EQ(back_.GetPixel(30, 115), kWhite);
  CBaseWnd::SetFocus(&box);
  Draw();
  EXPECT_EQ(back_.GetPixel(12 + 6, 110), kRed);
  EXPECT_EQ(back_.GetPixel(12 + 6, 117), 0xFFFF) << "no line below the image";
  for (int t = 0; t < 10; ++t) CBaseWnd::TickTree(&root_, 0);
  Draw();
  EXPECT_EQ(back_.GetPixel(12 + 6, 110), kRed);
  CBaseWnd::TickTree(&root_, 0);
  Draw();
  EXPECT_EQ(back_.GetPixel(12 + 6, 110), kBlue);
  // An id the packages do not hold leaves the image unloaded.
  CEditBox missing(9, plat::Rect{0, 0, 50, 20}, &root_, 0, &font_, 15, 4999, 4998, 10);
  EXPECT_EQ(missing.GetImageSprite(), nullptr);
  EXPECT_EQ(missing.GetCaretSprite(), nullptr);
}

// Notifications go to the owner, else to the parent.
TEST_F(EditBoxTest, NotifiesParentWithoutOwner) {
  Recorder parent;
  parent.Create(2, kScreen, &root_, 0);
  CEditBox box(7, plat::Rect{0, 0, 100, 20}, &parent, 0, &font_, 11, 0, 0, 10);
  CBaseWnd::SetFocus(&box);
  Type(u"a");
  EXPECT_EQ(parent.notes,
            (std::vector<Note>{{kWndMsgTextChanged, reinterpret_cast<intptr_t>(&box), 7},
                               {kWndMsgKeyTyped, u'a', 7}}));
}

// The owner may close the box from its notification (here: deletes it on
// the 96 of Enter-like keys through DeleteLater, on 97 outright).
TEST_F(EditBoxTest, OwnerMayDeleteTheBoxFromANotification) {
  struct Closer : CBaseWnd {
    CEditBox* box = nullptr;
    uint32_t on = 0;
    intptr_t OnMessage(uint32_t type, intptr_t, intptr_t) override {
      if (type == on && box != nullptr) {
        if (on == kWndMsgKeyTyped) {
          box->DeleteLater();
        } else {
          delete box;
        }
        box = nullptr;
      }
      return kWndAnswer;
    }
  };
  for (uint32_t on : {kWndMsgKeyTyped, kWndMsgTextChanged}) {
    Closer closer;
    closer.Create(3, kScreen, &root_, 0);
    closer.on = on;
    auto* box = new CEditBox(9, plat::Rect{0, 0, 100, 20}, &closer, 0, &font_, 15, 0, 0, 10);
    closer.box = box;
    box->m_pOwner = &closer;
    box->SetText(u"abc");
    box->m_nCaret = 3;
    Settle(*box);
    CBaseWnd::SetFocus(box);
    if (on == kWndMsgKeyTyped)
      Key(plat::kVkBack);
    else
      Type(u"d");
    EXPECT_EQ(closer.box, nullptr);
    CBaseWnd::FlushDeferredDeletes();
    EXPECT_EQ(CBaseWnd::GetFocusWnd(), nullptr);
  }
}

}  // namespace
