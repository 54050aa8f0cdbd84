/*
 * Drives three options dialogs through a View and the registry helpers. AdvancedOptionsDlg reads
 * the screen saver's volumes, falling back to the game's, and whether its island copy exists. On
 * OK it writes the changed volumes in one commit, then updates the caller's mode word.
 * SelectFileDlg fills a file tree lazily under a picker root and returns a file matching its
 * extension filters, or a folder when it has none. ExceptionsDlg keeps a sorted list of program
 * names that it reads from and writes back to numbered registry values.
 */
#include "options/dialogs.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "framework/core/file_limits.h"
#include "framework/core/home_places.h"
#include "framework/core/settings_file.h"
#include "options/dialog_look.h"
#include "options/registry_values.h"
#include "platform/system/files.h"
#include "platform/system/safe_save.h"
#include "suite/service_keys.h"

namespace options {

namespace {

const char kCopyIslandText[] = "Save current island and use this copy in screen saver. ";
const char kUseCurrentText[] = "Use current island in screen saver. (Will show current game state)";
const char kNowCurrentInfo[] = "Now in screen saver you can see your current island.";
const char kCopySavedInfo[] =
    "Your current island is now saved and will be used as screen saver island.\n"
    "Now game play will have no effect on screen saver state.";
const char kCopyFailedError[] =
    "Error saving current island for screen saver.\n"
    "Maybe you never run VrnZephyrholms or game is active now.";
const char kGameVolumesUnreadError[] = "The game's volumes could not be read; the sliders stay as they were.";
const char kVolumeRangeError[] = "The screen saver volumes must lie between 0 and 64.\nNothing was saved.";
const char kNotAProgramError[] = "Please choose a program file. A folder cannot be added to the exceptions.";
const char kNotAFolderError[] = "Please choose a folder.";

// The settings as the user sees them named.
const char kSoundSetting[] = "Screen Saver Options: sound volume";
const char kMusicSetting[] = "Screen Saver Options: music volume";
const char kIslandCopySetting[] = "Screen Saver Options: the screen saver's island copy";
const char kExceptionsSetting[] = "Screen Saver Exceptions: the list of programs";

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A file of the island game that an island key's value names, as this
// suite home uses it: never another home's (the island game copies such a
// file in at its next start). "" when none is named or the value could not
// be read (`read`).
std::string IslandFile(const char* value, const char* ownName, RegRead& read) {
  std::string named;
  read = ReadText(suite::kIslandKey, value, named);
  const HomePlaces places;
  return places.FileFor(named, plat::JoinPath(places.ProgramFolder(suite::kIslandFolder), ownName));
}

// The stored volume, at most the greatest.
int Volume(uint32_t stored) { return static_cast<int>(std::min<uint32_t>(stored, suite::kMaxVolume)); }

}  // namespace

// ------------------------------------------------------------ advanced options

std::string AdvancedOptionsDlg::title() const { return LoadTranslatedString(kStrSaverOptionsTitle); }

int AdvancedOptionsDlg::GameVolume(const char* gameValue, RegRead& read) {
  uint32_t v = 0;
  read = ReadDword(suite::kIslandKey, gameValue, v);
  // A missing value and a failed read both give the built-in default; `read` keeps the outcome so
  // callers can tell them apart.
  return read == RegRead::kFound ? Volume(v) : suite::kDefaultVolume;
}

int AdvancedOptionsDlg::SaverVolume(const char* saverValue, const char* gameValue, RegRead& read) {
  uint32_t v = 0;
  read = ReadDword(suite::kIslandKey, saverValue, v);
  if (read == RegRead::kFound) return Volume(v);
  // A failed saver read gives the default without consulting the game. Only a missing saver value
  // falls through to the game's volume, and that read's outcome then replaces `read`.
  if (read == RegRead::kFailed) return suite::kDefaultVolume;
  return GameVolume(gameValue, read);
}

void AdvancedOptionsDlg::Init(View& view) {
  view_ = &view;
  UnreadSettings unread;
  // mode_ may be null, in which case the box starts unchecked.
  view.SetCheck(kIdLivingIsland, mode_ && (*mode_ & suite::kModeLivingIsland) != 0);
  // The reads; the one write they may make (the name of the home the
  // registry was made in, when it has none) is a commit of the dialog's own.
  WithOneCommit([this, &unread] {
    RegRead read = RegRead::kFound;
    const std::string copy = IslandFile(suite::kSaverIslandValue, suite::kSaverIslandFile, read);
    NoteUnread(read, kIslandCopySetting, unread);
    // The copy counts as in use only when the value names a path and that file exists now.
    copyInUse_ = !copy.empty() && plat::FileExists(copy);
    sound_.shown = SaverVolume(suite::kSaverSoundVolumeValue, suite::kSoundVolumeValue, read);
    // Each NoteUnread records a failed read under the setting's user-facing name, and the flag it
    // returns is kept beside the shown value.
    sound_.unread = NoteUnread(read, kSoundSetting, unread);
    music_.shown = SaverVolume(suite::kSaverMusicVolumeValue, suite::kMusicVolumeValue, read);
    music_.unread = NoteUnread(read, kMusicSetting, unread);
  });
  view.SetText(kIdIslandButton, copyInUse_ ? kUseCurrentText : kCopyIslandText);
  // Both shown values were already capped at kMaxVolume by Volume, so they fall inside this range.
  view.SetRange(kIdSoundVolume, 0, suite::kMaxVolume);
  view.SetRange(kIdMusicVolume, 0, suite::kMaxVolume);
  view.SetPos(kIdSoundVolume, sound_.shown);
  view.SetPos(kIdMusicVolume, music_.shown);
  ShowUnreadNote(view, unread);
  // Runs after the check box is set, so a checked living island hides and disables the island
  // button from the start.
  UpdateIslandButton();
}

void AdvancedOptionsDlg::OnCommand(int id) {
  if (id == kIdLivingIsland) UpdateIslandButton();
  if (id == kIdDefaultVolume) SetDefaultVolumes();
  if (id == kIdIslandButton) ToggleSaverIsland();
}

void AdvancedOptionsDlg::UpdateIslandButton() {
  const bool living = view_->GetCheck(kIdLivingIsland);
  view_->Enable(kIdIslandButton, !living);
  view_->Show(kIdIslandButton, !living);
}

void AdvancedOptionsDlg::SetDefaultVolumes() {
  RegRead soundRead = RegRead::kFound, musicRead = RegRead::kFound;
  const int sound = GameVolume(suite::kSoundVolumeValue, soundRead);
  const int music = GameVolume(suite::kMusicVolumeValue, musicRead);
  // The game's volumes that could not be read are not taken for the
  // built-in ones (which OK would then store): the sliders stay.
  if (soundRead == RegRead::kFailed || musicRead == RegRead::kFailed) {
    view_->Message(MessageKind::kError, std::string(kGameVolumesUnreadError) + "\n(" + RegistryFailureReason() + ")");
    return;
  }
  // Reached only when neither read failed; a missing game value moves its slider to the default.
  view_->SetPos(kIdSoundVolume, sound);
  view_->SetPos(kIdMusicVolume, music);
}

std::string AdvancedOptionsDlg::CopySavedIsland(std::string& why) const {
  RegRead read = RegRead::kFound;
  const std::string island = IslandFile(suite::kUserSettingsValue, suite::kIslandSettingsFile, read);
  // The copy goes into the island's folder, so a path with no slash is rejected together with the
  // empty one.
  const size_t slash = island.rfind('/');
  struct stat st {};
  if (island.empty() || slash == std::string::npos) {
    // `why` separates a registry failure from no island being named at all.
    why = read == RegRead::kFailed ? RegistryFailureReason() : "no saved island is known";
    return "";
  }
  // A saved island larger than a saved game may be is no island of ours.
  if (::stat(island.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxSavedGameBytes) {
    why = island + ": no saved island there";
    return "";
  }
  std::vector<uint8_t> bytes;
  // The read is capped at the same limit as the size check.
  if (!plat::ReadWholeFile(island, bytes, kMaxSavedGameBytes)) {
    why = island + ": cannot be read";
    return "";
  }
  // Written beside and renamed over the copy, so the game never loads a
  // half-written one (the island lies in this home, so the copy does too).
  const std::string copy = island.substr(0, slash + 1) + suite::kSaverIslandFile;
  if (!plat::SafeSaveFile(copy, bytes.data(), bytes.size()).Ok()) {
    why = copy + ": cannot be written";
    return "";
  }
  return copy;
}

void AdvancedOptionsDlg::ToggleSaverIsland() {
  if (copyInUse_) {
    // Removing the value makes the saver use the live island; this method leaves the copy file on
    // disk.
    DeleteValue(suite::kIslandKey, suite::kSaverIslandValue);
    view_->SetText(kIdIslandButton, kCopyIslandText);
    copyInUse_ = false;
    view_->Message(MessageKind::kInfo, kNowCurrentInfo);
    return;
  }
  std::string why;
  const std::string copy = CopySavedIsland(why);
  // The registry value is written only after the copy exists. A failed WriteText leaves `why`
  // empty, so only copy failures add a reason to the error.
  if (copy.empty() || !WriteText(suite::kIslandKey, suite::kSaverIslandValue, copy)) {
    view_->Message(MessageKind::kError, std::string(kCopyFailedError) + (why.empty() ? "" : "\n(" + why + ")"));
    return;
  }
  copyInUse_ = true;
  view_->Message(MessageKind::kInfo, kCopySavedInfo);
  view_->SetText(kIdIslandButton, kUseCurrentText);
}

bool AdvancedOptionsDlg::OnOk() {
  const int sound = view_->GetPos(kIdSoundVolume), music = view_->GetPos(kIdMusicVolume);
  // Out-of-range positions are refused before anything is written, and the dialog stays open.
  if (sound < 0 || sound > suite::kMaxVolume || music < 0 || music > suite::kMaxVolume) {
    view_->Message(MessageKind::kError, kVolumeRangeError);
    return false;
  }
  // Both volumes in one commit.
  UnsavedSettings unsaved;
  const bool saved = SaveAllOrNone(
      [this, sound, music](SaveReport& report) {
        // Each writer captures its volume by value, so the commit stores the positions read above.
        // Only volumes for which Writes holds add a write to the report.
        if (sound_.Writes(sound))
          report.Write(kSoundSetting, [sound] {
            return WriteDword(suite::kIslandKey, suite::kSaverSoundVolumeValue, static_cast<uint32_t>(sound));
          });
        if (music_.Writes(music))
          report.Write(kMusicSetting, [music] {
            return WriteDword(suite::kIslandKey, suite::kSaverMusicVolumeValue, static_cast<uint32_t>(music));
          });
      },
      unsaved);
  if (!saved) {
    // The dialog stays open: its Cancel then leaves the page's mode word
    // as it was.
    view_->Message(MessageKind::kError, UnsavedSettingsMessage(unsaved));
    return false;
  }
  // The mode word is touched last, only after the volumes were saved.
  if (mode_) {
    if (view_->GetCheck(kIdLivingIsland))
      *mode_ |= suite::kModeLivingIsland;
    else
      *mode_ &= ~suite::kModeLivingIsland;
  }
  return true;
}

// ------------------------------------------------------------ file picker

SelectFileDlg::SelectFileDlg(const OptionsEnv& env, std::vector<std::string> filters, std::string title)
    : env_(env), filters_(std::move(filters)), title_(std::move(title)) {
  // Every listing goes through lister_, which starts out as ListFolder.
  lister_ = [](const std::string& path, FolderListing& out) { return ListFolder(path, out); };
}

bool SelectFileDlg::MatchesFilter(const FolderEntry& entry) const {
  // With "tool.EXE", ext is "EXE" and matches the filter "exe" case-insensitively. A name without
  // a dot matches only through the run bit.
  const size_t dot = entry.name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : entry.name.substr(dot + 1);
  for (const std::string& f : filters_) {
    if (dot != std::string::npos && EqualNoCase(ext, f)) return true;
    // Programs here carry no extension: the run bit stands for ".exe".
    if (EqualNoCase(f, "exe") && entry.executable) return true;
  }
  return false;
}

std::string SelectFileDlg::PathOf(const FileNode& node) const {
  // The root maps to pickerRoot itself. Other nodes join names up to the root, not including it:
  // "bin" inside "usr" gives WithTrailingSlash(pickerRoot) + "usr/bin".
  if (!node.parent) return env_.pickerRoot;
  std::string path = node.name;
  for (const FileNode* p = node.parent; p && p->parent; p = p->parent) path = p->name + "/" + path;
  return WithTrailingSlash(env_.pickerRoot) + path;
}

void SelectFileDlg::FillTree(FileNode& folder) {
  if (folder.filled) return;
  // filled is set before listing, so a folder whose listing fails is never retried and stays
  // empty.
  folder.filled = true;
  FolderListing listing;
  if (!lister_(PathOf(folder), listing)) return;
  auto add = [&folder](std::string name, bool isFolder, bool note) {
    auto node = std::make_unique<FileNode>();
    node->name = std::move(name);
    node->folder = isFolder;
    node->note = note;
    node->parent = &folder;
    folder.children.push_back(std::move(node));
  };
  // Linked folders (loops) and the kernel's file systems are not entered.
  auto enterable = [](const FolderEntry& e) { return e.folder && !e.link && !e.virtualFs; };
  // Folders come first, then matching files, each group in listing order; a trailing note row
  // counts the entries beyond kFolderListLimit.
  for (const FolderEntry& e : listing.entries)
    if (enterable(e)) add(e.name, true, false);
  for (const FolderEntry& e : listing.entries)
    if (!e.folder && MatchesFilter(e)) add(e.name, false, false);
  if (listing.left > 0)
    add("... and " + std::to_string(listing.left) + " more entries (only the first " +
            std::to_string(kFolderListLimit) + " are listed)",
        false, true);
}

void SelectFileDlg::Init(View& view) {
  view_ = &view;
  root_ = std::make_unique<FileNode>();
  root_->name = env_.pickerRoot;  // "/" unless started elsewhere
  root_->folder = true;
  // The root is listed at once so the tree opens with its children.
  FillTree(*root_);
  view.ShowTree(kIdTree, *root_);
  view.SelectNode(kIdTree, root_.get());
  view.Enable(kIdOk, !GetSelectedPath().empty());
}

void SelectFileDlg::OnExpand(const FileNode& node) {
  // The view hands back const nodes, but they belong to the tree under root_, so the cast edits a
  // node this dialog created.
  FileNode& n = const_cast<FileNode&>(node);
  // A folder that is already filled is neither listed nor shown again.
  if (n.filled) return;
  FillTree(n);
  view_->ShowChildren(kIdTree, n);
}

std::string SelectFileDlg::GetSelectedPath() const {
  const FileNode* node = view_ ? view_->GetSelectedNode(kIdTree) : nullptr;
  // Without a filter list the picker picks folders: nothing selected is
  // the root.
  if (!node) return filters_.empty() && root_ ? PathOf(*root_) : "";
  // Note rows never give a path, and with filters a folder is no valid pick. Without filters
  // MatchesFilter never matches, so the tree holds only folders.
  if (node->note || (node->folder && !filters_.empty())) return "";
  return PathOf(*node);
}

void SelectFileDlg::OnCommand(int id) {
  if (id == kIdTree) view_->Enable(kIdOk, !GetSelectedPath().empty());
}

bool SelectFileDlg::OnOk() {
  result_ = GetSelectedPath();
  if (result_.empty()) {
    // The error names what this picker expects: a folder without filters, a program with them.
    view_->Message(MessageKind::kError, filters_.empty() ? kNotAFolderError : kNotAProgramError);
    return false;
  }
  return true;
}

std::string PickProgramFile(const OptionsEnv& env) {
  // Without a host nothing can run the picker; "" means no program was chosen.
  if (!env.host) return "";
  SelectFileDlg picker(env, {"exe"}, LoadTranslatedString(kStrSelectProgram));
  if (!env.host->RunModal(picker)) return "";
  std::string path = picker.result();
  // Only the last component is returned, after a trailing slash is dropped: "/usr/bin/tool" gives
  // "tool".
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ------------------------------------------------------------ exceptions

std::string ExceptionsDlg::title() const { return LoadTranslatedString(kStrExceptionsTitle); }

RegRead ExceptionsDlg::LoadList() {
  // Values with empty text are skipped. Names go through AddName, so items_ ends sorted by
  // NameLess whatever the stored order.
  items_.clear();
  std::vector<std::pair<std::string, std::string>> stored;
  const RegRead read = ReadAllTexts(suite::kServiceExceptionsKey, stored);
  for (const auto& nv : stored)
    if (!nv.second.empty()) AddName(nv.second);
  return read;
}

bool ExceptionsDlg::SaveList() const { return ReplaceWithNumberedTexts(suite::kServiceExceptionsKey, items_); }

void ExceptionsDlg::AddName(const std::string& name) {
  const int selected = view_ ? view_->GetSelection(kIdList) : -1;
  // upper_bound puts a name after its equals, so duplicates are kept. The selection follows its
  // item: with row 2 selected, an insert at 1 selects 3; with no selection, row 0 is selected.
  const auto at = std::upper_bound(items_.begin(), items_.end(), name, NameLess);
  const int index = static_cast<int>(at - items_.begin());
  items_.insert(at, name);
  if (!view_) return;
  ShowItems(selected < 0 ? 0 : selected + (index <= selected ? 1 : 0));
}

void ExceptionsDlg::RemoveSelected() {
  const int selected = view_->GetSelection(kIdList);
  if (selected >= 0 && selected < static_cast<int>(items_.size())) {
    items_.erase(items_.begin() + selected);
    // The same index now holds the next item. Erasing the last row selects the new last, and an
    // emptied list gives -1.
    ShowItems(std::min(selected, static_cast<int>(items_.size()) - 1));
    view_->Focus(kIdList);
  }
  UpdateRemoveButton();
}

void ExceptionsDlg::ShowItems(int selection) {
  view_->SetItems(kIdList, items_);
  view_->SetSelection(kIdList, selection);
}

void ExceptionsDlg::UpdateRemoveButton() { view_->Enable(kIdRemove, view_->GetSelection(kIdList) >= 0); }

void ExceptionsDlg::Init(View& view) {
  // view_ stays null while loading, so AddName only inserts into items_ and does not redraw once
  // for each stored name.
  view_ = nullptr;
  UnreadSettings unread;
  shown_.unread = NoteUnread(LoadList(), kExceptionsSetting, unread);
  // The loaded list is kept beside its unread flag for the Writes check at OK.
  shown_.shown = items_;
  view_ = &view;
  ShowUnreadNote(view, unread);
  ShowItems(-1);
  UpdateRemoveButton();
  view.Focus(kIdList);
}

void ExceptionsDlg::OnCommand(int id) {
  if (id == kIdAdd) {
    // When set, picker_ is used in place of the file dialog.
    const std::string name = picker_ ? picker_() : PickProgramFile(env_);
    if (!name.empty()) AddName(name);
    UpdateRemoveButton();
  } else if (id == kIdRemove) {
    RemoveSelected();
  } else if (id == kIdList) {
    UpdateRemoveButton();
  }
}

bool ExceptionsDlg::OnOk() {
  // Closes without writing when Writes does not hold; otherwise it closes only if SaveList
  // replaced the key's values with the numbered list.
  if (!shown_.Writes(items_) || SaveList()) return true;
  view_->Message(MessageKind::kError, UnsavedSettingsMessage({kExceptionsSetting}));
  return false;
}

}  // namespace options
