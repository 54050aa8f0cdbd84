// The options sheet: the Game, Screen Saver and Skins pages, Game first. A
// page is set up when it is first shown (what it writes then, the defaults
// its reads write back, is one commit); OK saves the pages that were shown
// (a page never shown saves nothing) once all of them agree, in one commit:
// when the registry does not take a setting, none is kept, one box names
// them all and the sheet stays open; Cancel saves nothing of the pages
// (what the dialogs wrote at their own OK stays).
#pragma once

#include <memory>
#include <vector>

#include "options/options_env.h"
#include "options/pages.h"

namespace options {

class OptionsSheet {
 public:
  explicit OptionsSheet(const OptionsEnv& env);

  int page_count() const { return static_cast<int>(pages_.size()); }
  Page& page(int index) { return *pages_[static_cast<size_t>(index)].page; }
  int active() const { return active_; }
  bool shown(int index) const { return pages_[static_cast<size_t>(index)].shown; }

  // The page at `index` becomes the visible one, shown in `view`.
  void Activate(int index, View& view);
  // True when the sheet may close: every shown page validated and saved.
  // False after a box over the visible page said why: a page refused what
  // it holds, or the registry did not take the settings (the box names
  // every one the OK tried; the pages keep what the user set). Nothing is
  // written then.
  bool Ok();
  void Cancel() {}
  // Help for the visible page.
  void Help() const;
  std::string title() const;

 private:
  struct Entry {
    std::unique_ptr<Page> page;
    bool shown = false;
    View* view = nullptr;  // where it is shown, once it is
  };
  const OptionsEnv& env_;
  std::vector<Entry> pages_;
  int active_ = -1;
};

}  // namespace options
