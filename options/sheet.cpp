/*
 * Builds the Game, Screen Saver and Skins pages. Each page runs Init once, the first time it is
 * activated, inside one commit. At OK every shown page is validated and then saved in a single
 * all-or-none commit; on failure a box appears over the visible page.
 */
#include "options/sheet.h"

#include "options/dialog_look.h"

namespace options {

OptionsSheet::OptionsSheet(const OptionsEnv& env) : env_(env) {
  pages_.push_back({std::make_unique<GamePage>(), false});
  pages_.push_back({std::make_unique<ScreenSaverPage>(env), false});
  pages_.push_back({std::make_unique<SkinsPage>(env), false});
}

std::string OptionsSheet::title() const { return LoadTranslatedString(kStrOptionsTitle); }

void OptionsSheet::Activate(int index, View& view) {
  // An index outside the pages changes nothing, not even the active page.
  if (index < 0 || index >= page_count()) return;
  Entry& e = pages_[static_cast<size_t>(index)];
  if (!e.shown) {
    e.shown = true;
    e.view = &view;
    // The view is kept so that Ok can later show its box over this page.
    WithOneCommit([&e, &view] { e.page->Init(view); });
  }
  active_ = index;
}

bool OptionsSheet::Ok() {
  for (Entry& e : pages_)
    if (e.shown && !e.page->Validate()) return false;
  // Every shown page's settings in one commit: all kept, or none and the
  // box names every one of them.
  UnsavedSettings unsaved;
  // The lambda may run again from its start after the registry was busy, so Save must only write.
  if (SaveAllOrNone(
          [this](SaveReport& report) {
            for (Entry& e : pages_)
              if (e.shown) e.page->Save(report);
          },
          unsaved))
    return true;
  pages_[static_cast<size_t>(active_)].view->Message(MessageKind::kError, UnsavedSettingsMessage(unsaved));
  return false;
}

void OptionsSheet::Help() const {
  if (active_ >= 0) ShowHelp(env_, pages_[static_cast<size_t>(active_)].page->help_anchor());
}

}  // namespace options
