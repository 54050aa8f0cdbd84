// A view that keeps what the logic shows in plain maps, so a test can read
// it back and play the user: tick boxes, move sliders, select items.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "options/view.h"

namespace optest {

class FakeView : public options::View {
 public:
  // Each setter stores its value in a public map keyed by control id, so a test can read it
  // straight from the map. A control the logic never set reads back as unchecked, position 0 or
  // selection -1.
  bool GetCheck(int id) const override { return Get(checks, id, false); }
  void SetCheck(int id, bool on) override { checks[id] = on; }
  void Enable(int id, bool on) override { enabled[id] = on; }
  void Show(int id, bool on) override { visible[id] = on; }
  void SetText(int id, const std::string& text) override { texts[id] = text; }
  void Focus(int id) override { focus = id; }
  void SetRange(int id, int low, int high) override { ranges[id] = {low, high}; }
  void SetPos(int id, int pos) override { pos_[id] = pos; }
  int GetPos(int id) const override { return Get(pos_, id, 0); }
  void SetTime(int id, const options::TimeOfDay& t) override { times[id] = t; }
  options::TimeOfDay GetTime(int id) const override { return Get(times, id, options::TimeOfDay{}); }
  void SetTimeBounds(int id, const options::TimeOfDay& low, const options::TimeOfDay& high) override {
    timeBounds[id] = {low, high};
  }
  void SetItems(int id, const std::vector<std::string>& list) override {
    // Refilling a list also clears its selection to -1. For example, after Init nothing is
    // selected, so the exceptions dialog leaves Remove disabled.
    items[id] = list;
    selection[id] = -1;
  }
  void SetSelection(int id, int index) override { selection[id] = index; }
  int GetSelection(int id) const override { return Get(selection, id, -1); }
  // The tree id is ignored, so each view holds one tree. Only a pointer to the root is kept, and
  // the dialog owning the nodes must outlive its use.
  void ShowTree(int, const options::FileNode& r) override { root = &r; }
  // Every call appends, repeats included, so the size of refreshed counts how often a folder's
  // children were redrawn.
  void ShowChildren(int, const options::FileNode& n) override { refreshed.push_back(&n); }
  void SelectNode(int, const options::FileNode* n) override { selected = n; }
  const options::FileNode* GetSelectedNode(int) const override { return selected; }
  void Message(options::MessageKind kind, const std::string& text) override { messages.emplace_back(kind, text); }

  // Enabled and visible default to true, so a control counts as hidden or disabled only after the
  // logic called Show or Enable with false.
  bool IsEnabled(int id) const { return Get(enabled, id, true); }
  bool IsVisible(int id) const { return Get(visible, id, true); }

  std::map<int, bool> checks, enabled, visible;
  std::map<int, std::string> texts;
  std::map<int, std::pair<int, int>> ranges;
  std::map<int, options::TimeOfDay> times;
  std::map<int, std::pair<options::TimeOfDay, options::TimeOfDay>> timeBounds;
  std::map<int, std::vector<std::string>> items;
  std::map<int, int> selection;
  const options::FileNode* root = nullptr;
  const options::FileNode* selected = nullptr;
  std::vector<const options::FileNode*> refreshed;
  std::vector<std::pair<options::MessageKind, std::string>> messages;
  int focus = 0;

 private:
  template <class M, class V>
  static V Get(const M& m, int id, V def) {
    // Uses find rather than operator[], so reading an unset id adds nothing to the map and returns
    // the default.
    auto it = m.find(id);
    return it == m.end() ? def : it->second;
  }
  std::map<int, int> pos_;
};

// Runs each dialog with a fresh fake view: `play` acts as the user and says
// whether the dialog ends with OK (the dialog's OnOk must then agree).
class FakeHost : public options::DialogHost {
 public:
  using Play = std::function<bool(options::Dialog&, FakeView&)>;
  bool RunModal(options::Dialog& dialog) override {
    FakeView view;
    // Init comes before the play, so the play sees the filled controls and can select among them.
    dialog.Init(view);
    kinds.push_back(dialog.kind());
    // Plays are used front first, one per call. With none queued the dialog is cancelled. When the
    // play returns true, the result is OnOk's, and a refused OK returns false without OnCancel.
    const bool ok = plays.empty() ? false : plays.front()(dialog, view);
    if (!plays.empty()) plays.erase(plays.begin());
    if (ok) return dialog.OnOk();
    dialog.OnCancel();
    return false;
  }
  std::vector<Play> plays;
  std::vector<options::DialogKind> kinds;
};

}  // namespace optest
