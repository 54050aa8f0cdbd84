// What the options program's pages and dialogs need of a window toolkit: a
// view addressed by control ids. The page and dialog logic (pages.h,
// dialogs.h, sheet.h) talks only to this interface; options/gtk/ puts it on
// GTK 3, and the tests put it on a fake that records what is shown.
//
// All calls come from the user-interface thread. A view outlives the page
// or dialog that uses it for as long as that page or dialog is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "options/time_span.h"

namespace options {

// Control ids, as the program's dialog templates number them.
enum ControlId : int {
  kIdOk = 1,
  kIdCancel = 2,
  // Screen Saver page
  kIdEnable = 1000,
  kIdAcPowerOnly = 1005,
  kIdNoFullScreen = 1006,
  kIdTimeoutLabel = 1008,
  kIdExceptionsButton = 1009,
  kIdMoreOptionsButton = 1014,
  kIdTimePicker = 1058,
  kIdIdleNote = 1020,     // why the screen saver cannot start; hidden otherwise
  kIdSessionNote = 1021,  // what the screen saver sees on a Wayland session; hidden otherwise
  // Every page and the advanced options and exceptions dialogs: the
  // settings that could not be read; hidden otherwise
  kIdUnreadNote = 1022,
  // Advanced options dialog
  kIdLivingIsland = 1007,
  kIdIslandButton = 1012,
  kIdSoundVolume = 1013,
  kIdMusicVolume = 1014,
  kIdDefaultVolume = 1016,
  // Game page
  kIdPhoneEdition = 1010,
  kIdPhoneEditionNote = 1011,  // what the option does on a desktop
  // Skins page, exceptions dialog: the list
  kIdList = 1053,
  kIdRemove = 1054,
  kIdAdd = 1055,
  // File picker
  kIdTree = 1057,
};

enum class MessageKind { kInfo, kError };

// One folder or file of the file picker's tree, or a note (a line of text
// that names no file). Children are listed when the folder is first opened
// (`filled`); the root's `name` is its path.
struct FileNode {
  std::string name;
  bool folder = false;
  bool note = false;
  bool filled = false;
  FileNode* parent = nullptr;
  std::vector<std::unique_ptr<FileNode>> children;  // in display order
};

class View {
 public:
  virtual ~View() = default;

  // Check boxes.
  virtual bool GetCheck(int id) const = 0;
  virtual void SetCheck(int id, bool on) = 0;
  // Any control.
  virtual void Enable(int id, bool on) = 0;
  virtual void Show(int id, bool on) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual void Focus(int id) = 0;
  // Sliders: range and position.
  virtual void SetRange(int id, int low, int high) = 0;
  virtual void SetPos(int id, int pos) = 0;
  virtual int GetPos(int id) const = 0;
  // The time picker: the time of day it shows, two digits a field. GetTime
  // reports what the user entered, which may lie outside a day when typed by
  // hand (a field that holds no number gives -1). A field left holding a
  // number it cannot show (75 minutes) takes its value of before again and
  // the picker's id is reported as a command.
  virtual void SetTime(int id, const TimeOfDay& t) = 0;
  virtual TimeOfDay GetTime(int id) const = 0;
  // The times the picker stops at: a step of its arrows that would leave
  // low..high gives the bound it crossed (each field's own range, 0..23 and
  // 0..59, stops it too; nothing wraps), and so does a number typed into a
  // field once the field takes it. An arrow that cannot change the time
  // there is greyed. What SetTime shows is not brought within them.
  virtual void SetTimeBounds(int id, const TimeOfDay& low, const TimeOfDay& high) = 0;
  // Lists: the items in display order, and the selected one (-1: none).
  virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
  virtual void SetSelection(int id, int index) = 0;
  virtual int GetSelection(int id) const = 0;
  // The file tree: ShowTree shows the root and what is filled below it;
  // ShowChildren (re)shows the children of one node after they were filled;
  // SelectNode opens the folders down to the node and selects it.
  virtual void ShowTree(int id, const FileNode& root) = 0;
  virtual void ShowChildren(int id, const FileNode& node) = 0;
  virtual void SelectNode(int id, const FileNode* node) = 0;
  virtual const FileNode* GetSelectedNode(int id) const = 0;
  // A message box over the view, waited for.
  virtual void Message(MessageKind kind, const std::string& text) = 0;
};

// Which dialog a host builds: each has its own set of controls.
enum class DialogKind { kAdvancedOptions, kExceptions, kSelectFile };

// A modal dialog's logic. The host builds the dialog's controls, calls Init,
// routes clicks and selection changes to OnCommand, and closes the dialog
// when OnOk returns true or on OnCancel (the Cancel button or Escape).
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual DialogKind kind() const = 0;
  virtual std::string title() const = 0;
  virtual const char* help_anchor() const = 0;
  virtual void Init(View& view) = 0;
  virtual void OnCommand(int /*id*/) {}
  // A folder of the tree is about to be opened (the file picker).
  virtual void OnExpand(const FileNode& /*node*/) {}
  virtual bool OnOk() = 0;
  virtual void OnCancel() {}
};

// Runs dialogs modally; true when the dialog closed through OK.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual bool RunModal(Dialog& dialog) = 0;
};

}  // namespace options
