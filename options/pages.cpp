/*
 * Each page's Init reads its settings into ShownSetting records that keep what the page showed and
 * whether the read failed. Save reads the controls again and hands a named write to the report
 * only when the record's Writes allows it. The screen saver page keeps the mode word and timeout
 * as members, and the advanced dialog edits the mode through a pointer, so those edits reach Save.
 * Its Validate must run before Save so the picker holds a time in range. The skins page lists
 * skins from folders on disk, with item 0 always the built-in clock.
 */
#include "options/pages.h"

#include <strings.h>

#include "options/dialog_look.h"
#include "options/dialogs.h"
#include "options/folder_list.h"
#include "options/registry_values.h"
#include "platform/system/files.h"
#include "platform/system/idle.h"
#include "platform/system/session_link.h"
#include "suite/service_keys.h"

namespace options {

namespace {

// The idle times the picker's arrows stop at: a stored time below 11 s is
// 10 s, and the picker holds less than a day.
constexpr TimeOfDay kLeastTimeout{0, 0, 10};
constexpr TimeOfDay kMostTimeout{23, 59, 59};

// Said at OK and when a field of the picker is left with a number out of
// its range.
std::string TimeoutRange() {
  return "The timeout must be a time from " + TimeOfDayText(kLeastTimeout) + " to " + TimeOfDayText(kMostTimeout) +
         " (hours, minutes and seconds).";
}
const char kWaylandNote[] =
    "On this Wayland session the exceptions list and the full-screen rule see only X programs (those that run "
    "through XWayland): a native Wayland program in front does not keep the screen saver away, even when it is "
    "listed or covers the screen.";
const char kNoIdleSourceNote[] =
    "The screen saver cannot start: this desktop does not tell how long you have been idle "
    "(no idle notifications from its compositor, no idle monitor on the session bus).";

// The settings as the user sees them named.
const char kPhoneEditionSetting[] = "Game: phone edition support";
const char kSwitchesSetting[] = "Screen Saver: Enable, AC power, full screen, living island";
const char kTimeoutSetting[] = "Screen Saver: Timeout";
const char kSkinSetting[] = "Skins: the screen saver clock's skin";

}  // namespace

// ------------------------------------------------------------ game

std::string GamePage::caption() const { return LoadTranslatedString(kStrGameTab); }

void GamePage::Init(View& view) {
  view_ = &view;
  // ReadDword sets mode only when it finds the value, so an absent or unreadable value leaves 1
  // and the box checked.
  uint32_t mode = 1;  // absent: on
  UnreadSettings unread;
  on_.unread =
      NoteUnread(ReadDword(suite::kServiceSettingsKey, suite::kGameModeValue, mode), kPhoneEditionSetting, unread);
  // Only bit 0 counts here. For example, a stored 2 shows the box unchecked.
  on_.shown = (mode & 1) != 0;
  view.SetCheck(kIdPhoneEdition, on_.shown);
  ShowUnreadNote(view, unread);
}

void GamePage::Save(SaveReport& report) {
  const bool on = view_->GetCheck(kIdPhoneEdition);
  if (on_.Writes(on))
    report.Write(kPhoneEditionSetting,
                 [on] { return WriteDword(suite::kServiceSettingsKey, suite::kGameModeValue, on ? 1 : 0); });
}

// ------------------------------------------------------------ screen saver

std::string ScreenSaverPage::caption() const { return LoadTranslatedString(kStrScreenSaverTab); }

// An unchecked Enable sets kModeDisabled, and each of the other two boxes sets its own bit. Bits
// that none of the three boxes control pass through unchanged, including those the advanced dialog
// changed.
uint32_t ScreenSaverPage::ModeFromSwitches(uint32_t mode, bool enable, bool acPowerOnly, bool noFullScreen) {
  auto set = [&mode](uint32_t bit, bool on) { mode = on ? (mode | bit) : (mode & ~bit); };
  set(suite::kModeDisabled, !enable);
  set(suite::kModeAcPowerOnly, acPowerOnly);
  set(suite::kModeNotOverFullScreen, noFullScreen);
  return mode;
}

void ScreenSaverPage::Init(View& view) {
  view_ = &view;
  UnreadSettings unread;
  // ReadDwordWithDefault puts the default in mode_ first, so even a failed read leaves a usable
  // value.
  shownMode_.unread = NoteUnread(ReadDwordWithDefault(suite::kServiceSettingsKey, suite::kScreenSaverModeValue,
                                                      suite::kDefaultScreenSaverMode, mode_),
                                 kSwitchesSetting, unread);
  shownTimeout_.unread = NoteUnread(ReadDwordWithDefault(suite::kServiceSettingsKey, suite::kScreenSaverTimeoutValue,
                                                         suite::kDefaultScreenSaverTimeout, timeout_),
                                    kTimeoutSetting, unread);
  // As Save would store them unchanged.
  shownMode_.shown = mode_;
  // StoredTimeout raises anything below 11 s to 10. A stored 5 is therefore recorded as 10, the
  // value Save would compute, and an untouched picker writes nothing.
  shownTimeout_.shown = StoredTimeout(SecondsOfDay(TimeOfDayFromSeconds(timeout_)));
  ShowUnreadNote(view, unread);
  view.SetCheck(kIdEnable, (mode_ & suite::kModeDisabled) == 0);
  view.SetCheck(kIdAcPowerOnly, (mode_ & suite::kModeAcPowerOnly) != 0);
  view.SetCheck(kIdNoFullScreen, (mode_ & suite::kModeNotOverFullScreen) != 0);
  view.SetTime(kIdTimePicker, TimeOfDayFromSeconds(timeout_));
  // The bounds come after the time, so a stored time outside them is still first placed as read.
  view.SetTimeBounds(kIdTimePicker, kLeastTimeout, kMostTimeout);
  // What the running services host found telling the user's idle time.
  const bool noIdleSource = plat::NotedIdleSource() == plat::kNoIdleSource;
  view.SetText(kIdIdleNote, noIdleSource ? kNoIdleSourceNote : "");
  view.Show(kIdIdleNote, noIdleSource);
  // The window at the screen's centre and its program come from the X
  // server; a Wayland session's own programs are not there.
  const bool wayland = plat::IsWaylandSession();
  view.SetText(kIdSessionNote, wayland ? kWaylandNote : "");
  view.Show(kIdSessionNote, wayland);
  // Must follow the SetCheck calls, since it reads the Enable box to grey or enable the rest.
  EnableControls();
}

void ScreenSaverPage::EnableControls() {
  const bool on = view_->GetCheck(kIdEnable);
  for (int id : {kIdAcPowerOnly, kIdNoFullScreen, kIdTimePicker, kIdTimeoutLabel, kIdExceptionsButton,
                 kIdMoreOptionsButton})
    view_->Enable(id, on);
}

void ScreenSaverPage::OnCommand(int id) {
  if (id == kIdEnable) {
    EnableControls();
  } else if (id == kIdTimePicker) {
    // Sent when a picker field is left holding a number out of its range. The field is not changed
    // here.
    view_->Message(MessageKind::kError, TimeoutRange() + "\nThe field keeps the value it had.");
  } else if (id == kIdExceptionsButton && env_.host) {
    ExceptionsDlg dlg(env_);
    // The dialogs open only when a host is set. Otherwise the buttons do nothing.
    env_.host->RunModal(dlg);
  } else if (id == kIdMoreOptionsButton && env_.host) {
    // The dialog gets mode_ itself, so bits it changes are kept when Save rebuilds the word from
    // the check boxes.
    AdvancedOptionsDlg dlg(env_, &mode_);
    env_.host->RunModal(dlg);
  }
}

bool ScreenSaverPage::Validate() {
  const TimeOfDay shown = view_->GetTime(kIdTimePicker);
  if (!IsTimeOfDay(shown)) {
    // A refusal stops the whole OK, and no page writes anything.
    view_->Message(MessageKind::kError, TimeoutRange() + "\nNothing was saved.");
    return false;
  }
  // A time below the least one (typed into a field and OK pressed before
  // the field was left) is saved as the least, and the user is told so.
  if (SecondsOfDay(shown) < SecondsOfDay(kLeastTimeout)) {
    // For example, 0:00:05 becomes 0:00:10 in the picker before Save reads it, and the page still
    // validates.
    view_->SetTime(kIdTimePicker, kLeastTimeout);
    view_->Message(MessageKind::kInfo,
                   TimeoutRange() + "\nThe timeout is saved as " + TimeOfDayText(kLeastTimeout) + ".");
  }
  return true;
}

void ScreenSaverPage::Save(SaveReport& report) {
  mode_ = ModeFromSwitches(mode_, view_->GetCheck(kIdEnable), view_->GetCheck(kIdAcPowerOnly),
                           view_->GetCheck(kIdNoFullScreen));
  // Reads the picker after Validate, so a time raised to the least one is the one stored.
  timeout_ = StoredTimeout(SecondsOfDay(view_->GetTime(kIdTimePicker)));
  if (shownMode_.Writes(mode_))
    report.Write(kSwitchesSetting,
                 [this] { return WriteDword(suite::kServiceSettingsKey, suite::kScreenSaverModeValue, mode_); });
  if (shownTimeout_.Writes(timeout_))
    report.Write(kTimeoutSetting, [this] {
      return WriteDword(suite::kServiceSettingsKey, suite::kScreenSaverTimeoutValue, timeout_);
    });
}

// ------------------------------------------------------------ skins

std::string SkinsPage::caption() const { return LoadTranslatedString(kStrSkinsTab); }

void SkinsPage::LoadSkins() {
  // The default item is present even when the program folder is unknown or holds no skins.
  items_.assign(1, Item{"Default skin", ""});
  if (env_.programFolder.empty()) return;
  // For example, "/opt/x" gives "/opt/x/TimeSkins/", and each skin folder is that path plus the
  // entry name and '/'.
  const std::string root = WithTrailingSlash(WithTrailingSlash(env_.programFolder) + "TimeSkins");
  FolderListing listing;
  ListFolder(root, listing);
  for (const FolderEntry& e : listing.entries) {
    if (!e.folder) continue;
    const std::string folder = WithTrailingSlash(root + e.name);
    // Only subfolders holding the clock's bitmap count. Plain files and other folders are left
    // out, and skins keep the listing's order.
    if (plat::FileExists(folder + "Time_font.bmp")) items_.push_back(Item{e.name, folder});
  }
}

void SkinsPage::Init(View& view) {
  view_ = &view;
  LoadSkins();
  std::vector<std::string> names;
  for (const Item& i : items_) names.push_back(i.name);
  view.SetItems(kIdList, names);
  std::string stored;
  UnreadSettings unread;
  folder_.unread = NoteUnread(ReadText(suite::kIslandKey, suite::kClockSkinValue, stored), kSkinSetting, unread);
  int selected = 0;
  // Starts at 1 so the default item's empty folder never matches. An empty or unmatched stored
  // folder selects the default. Case is ignored, and the first match wins.
  for (size_t i = 1; i < items_.size() && !stored.empty(); ++i)
    if (strcasecmp(items_[i].folder.c_str(), stored.c_str()) == 0) {
      selected = static_cast<int>(i);
      break;
    }
  view.SetSelection(kIdList, selected);
  // Recorded from the list as selected, so a stored folder that matched no skin counts as "" and
  // is only written over if the user picks a skin.
  folder_.shown = SelectedFolder();
  ShowUnreadNote(view, unread);
  view.Focus(kIdList);
}

std::string SkinsPage::SelectedFolder() const {
  const int selected = view_->GetSelection(kIdList);
  // No selection, the default item or an index past the list all give "".
  return selected > 0 && selected < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(selected)].folder
                                                                     : "";
}

void SkinsPage::Save(SaveReport& report) {
  const std::string folder = SelectedFolder();
  if (folder_.Writes(folder))
    report.Write(kSkinSetting, [&folder] { return WriteText(suite::kIslandKey, suite::kClockSkinValue, folder); });
}

}  // namespace options
