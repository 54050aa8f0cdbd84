// The dialogs the Screen Saver page opens: the advanced options, the
// exceptions list and the file picker the exceptions list adds programs
// with. Toolkit-free; a DialogHost shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options/folder_list.h"
#include "options/options_env.h"
#include "options/registry_values.h"
#include "options/view.h"

namespace options {

// The screen-saver options beyond the page: the living-island bit of the
// page's mode word (it reaches the registry with the page's OK), the
// screen-saver volumes (written at this dialog's OK in one commit: when the
// registry does not take them, neither is kept, a box names both and the
// dialog stays open; a volume that could not be read is named on the dialog
// and written only when moved) and
// the screen-saver copy of the saved island (made or dropped at the click).
class AdvancedOptionsDlg : public Dialog {
 public:
  // `mode`: the Screen Saver page's mode word, or null (the check box then
  // stays off and no bit changes).
  AdvancedOptionsDlg(const OptionsEnv& env, uint32_t* mode) : env_(env), mode_(mode) {}

  DialogKind kind() const override { return DialogKind::kAdvancedOptions; }
  std::string title() const override;
  const char* help_anchor() const override { return "options_screensaver_ext"; }
  void Init(View& view) override;
  void OnCommand(int id) override;
  bool OnOk() override;

  // The volume shown at start: the screen-saver value, else the game's,
  // else 50. Reads only. `read` is kFailed when the volume in effect (the
  // screen-saver value, or the game's in its absence) could not be read.
  static int SaverVolume(const char* saverValue, const char* gameValue, RegRead& read);
  // The game's volume, or 50. Reads only.
  static int GameVolume(const char* gameValue, RegRead& read);

  bool island_copy_in_use() const { return copyInUse_; }

 private:
  void UpdateIslandButton();
  void SetDefaultVolumes();
  void ToggleSaverIsland();
  // Copies the saved island beside itself as the screen-saver copy; the
  // copy's path, or "" with `why` set.
  std::string CopySavedIsland(std::string& why) const;

  const OptionsEnv& env_;
  uint32_t* mode_;
  View* view_ = nullptr;
  bool copyInUse_ = true;
  ShownSetting<int> sound_, music_;
};

// Picks a file, or a folder, in a tree of folders below a root. Folders are
// listed when first opened; links to folders and the kernel's file systems
// (/proc, /sys, ...) are not entered. Files show when their extension is in
// the filter list, and under the "exe" filter also when they may be run.
// Without a filter list no file shows and a folder is picked (the root when
// nothing is selected).
class SelectFileDlg : public Dialog {
 public:
  using Lister = std::function<bool(const std::string& path, FolderListing& out)>;

  SelectFileDlg(const OptionsEnv& env, std::vector<std::string> filters, std::string title);

  DialogKind kind() const override { return DialogKind::kSelectFile; }
  std::string title() const override { return title_; }
  const char* help_anchor() const override { return "options_add_exception"; }
  void Init(View& view) override;
  void OnCommand(int id) override;
  void OnExpand(const FileNode& node) override;
  bool OnOk() override;

  // Tests list fake folders.
  void set_lister(Lister lister) { lister_ = std::move(lister); }

  // Fills the folder's children once: its sub-folders, then its files, each
  // in name order; a folder too large to list whole ends in a note that
  // says how many entries are not listed.
  void FillTree(FileNode& folder);
  bool MatchesFilter(const FolderEntry& entry) const;
  // The selected item's full path when it can be picked, else "": a file
  // under a filter list, a folder without one.
  std::string GetSelectedPath() const;
  // The node's path on disk (the root is the picker's root folder).
  std::string PathOf(const FileNode& node) const;
  const FileNode& root() const { return *root_; }
  // The picked path after OK.
  const std::string& result() const { return result_; }

 private:
  const OptionsEnv& env_;
  std::vector<std::string> filters_;
  std::string title_;
  Lister lister_;
  std::unique_ptr<FileNode> root_;
  View* view_ = nullptr;
  std::string result_;
};

// Runs the picker for a program; its file name, or "" when cancelled.
std::string PickProgramFile(const OptionsEnv& env);

// The programs in front of which the screen saver never starts: a list kept
// sorted without regard to case, written to the registry at OK (a list the
// registry did not take is said in a box, and the dialog stays open). A
// list that could not be read shows empty, is said on the dialog, and is
// written only when the user changed it.
class ExceptionsDlg : public Dialog {
 public:
  explicit ExceptionsDlg(const OptionsEnv& env) : env_(env) {}

  DialogKind kind() const override { return DialogKind::kExceptions; }
  std::string title() const override;
  const char* help_anchor() const override { return "options_exceptions"; }
  void Init(View& view) override;
  void OnCommand(int id) override;
  bool OnOk() override;

  // The stored list; kFailed (and an empty list) when it could not be read.
  RegRead LoadList();
  // Writes the list in one transaction; false when the registry did not
  // take it (the stored list is then as it was).
  bool SaveList() const;
  // Adds a name at its sorted place, keeping the selection on its item.
  void AddName(const std::string& name);
  void RemoveSelected();
  const std::vector<std::string>& items() const { return items_; }

  // Tests pick without a dialog.
  void set_picker(std::function<std::string()> picker) { picker_ = std::move(picker); }

 private:
  void ShowItems(int selection);
  void UpdateRemoveButton();

  const OptionsEnv& env_;
  View* view_ = nullptr;
  std::vector<std::string> items_;
  ShownSetting<std::vector<std::string>> shown_;
  std::function<std::string()> picker_;
};

}  // namespace options
