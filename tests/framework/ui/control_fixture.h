// Fixtures of the control tests: description sections written as text, small
// images in a test package registered as the window layer's packages, and a
// window that records the notifications it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/ui/base_wnd.h"
#include "platform/kit/surface.h"
#include "tests/framework/pack_test_util.h"

namespace uitest {

using testutil::Bytes;
using testutil::PackItem;

// Description sections from their text form:
//   [name]
//   key=value
// (blank lines and lines starting with '#' are skipped).
class SectionStore {
 public:
  // `into`: a store to fill (a program's gui store) instead of an own one.
  explicit SectionStore(const std::string& text, CInoFile* into = nullptr) : file_(into ? *into : own_) {
    const int doc = file_.NewDocument(0);
    std::istringstream in(text);
    std::string line;
    CInoSection* section = nullptr;
    while (std::getline(in, line)) {
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      line = line.substr(first);
      if (line[0] == '[') {
        const std::string name = line.substr(1, line.find(']') - 1);
        const int index = file_.AddSection(doc, name.c_str(), 256);
        section = index >= 0 ? file_.GetSection(index) : nullptr;
        continue;
      }
      const size_t eq = line.find('=');
      if (section == nullptr || eq == std::string::npos) {
        ADD_FAILURE() << "bad fixture line: " << line;
        continue;
      }
      section->SetValue(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
    }
  }
  const CInoSection* operator[](const char* name) const {
    const CInoSection* s = file_.FindSection(name);
    EXPECT_NE(s, nullptr) << "no fixture section " << name;
    return s;
  }

 private:
  CInoFile own_;
  CInoFile& file_;
};

// An RGB565 "eBM" strip of frames of w × h, frame i filled with colors[i];
// the first `clearColumns` columns of every frame hold the colour key.
inline Bytes StripEbm(int w, int h, const std::vector<uint16_t>& colors, int clearColumns = 0) {
  const int frames = static_cast<int>(colors.size());
  std::vector<uint16_t> px;
  for (int y = 0; y < h; ++y)
    for (int f = 0; f < frames; ++f)
      for (int x = 0; x < w; ++x) px.push_back(x < clearColumns ? plat::kColorKey565 : colors[f]);
  return testutil::BuildEbm("565", w * frames, h, testutil::Pixels565(px), frames, w);
}

// A grey "eBM" alpha image of w × h (frames side by side), every pixel `value`.
inline Bytes GreyEbm(int w, int h, uint8_t value, int frames = 1) {
  Bytes grey(static_cast<size_t>(w) * frames * h, value);
  return testutil::BuildEbm("8GA", w * frames, h, grey, frames, w);
}

inline PackItem Item(uint32_t id, Bytes data, const char16_t* type = u"EBM") {
  PackItem it;
  it.id = id;
  it.data = std::move(data);
  it.type = type;
  return it;
}

// A package of the items, registered as the window layer's (and the sounds')
// package list while the object lives.
class WndPackages {
 public:
  explicit WndPackages(const std::vector<PackItem>& items) {
    const std::string path = dir_.Write("controls.pak", testutil::BuildPack(items));
    EXPECT_GE(list_.AddPack(testutil::Wide(path).c_str()), 0);
    g_pWndPackList = &list_;
    g_pSoundPackList = &list_;
  }
  ~WndPackages() {
    g_pWndPackList = nullptr;
    g_pSoundPackList = nullptr;
    g_SoundDataCache.Clear();
  }
  WndPackages(const WndPackages&) = delete;
  WndPackages& operator=(const WndPackages&) = delete;

  CResPackList& List() { return list_; }

 private:
  testutil::TempDir dir_;
  CResPackList list_;
};

// One notification: type, p, a.
struct Note {
  uint32_t type;
  intptr_t p;
  intptr_t a;
  bool operator==(const Note& o) const { return type == o.type && p == o.p && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{" << n.type << ", " << n.p << ", " << n.a << "}";
}

// A window that records every message it receives. It takes no pen event
// itself, so a dispatch that no control consumed answers ZE_FAIL.
class RecorderWnd : public CBaseWnd {
 public:
  ZRESULT PenDown(int, int, const ZPoint*) override { return ZE_FAIL; }
  ZRESULT PenUp(int, int, const ZPoint*) override { return ZE_FAIL; }
  ZRESULT PenDoubleClick(int, int, const ZPoint*) override { return ZE_FAIL; }
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    notes.push_back(Note{type, p, a});
    return CBaseWnd::OnMessage(type, p, a);
  }
  // The types received, in order.
  std::vector<uint32_t> Types() const {
    std::vector<uint32_t> t;
    for (const Note& n : notes) t.push_back(n.type);
    return t;
  }
  std::vector<Note> notes;
};

// Draws the tree of wnd into the surface (clip: the whole surface).
inline void DrawAll(CBaseWnd* wnd, plat::Surface& target) {
  CBaseWnd::DrawTree(wnd, target, 0, 0, target.Bounds(), 0);
}

}  // namespace uitest
