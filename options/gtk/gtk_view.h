// The options program's view layer over GTK 3: a View whose controls are GTK
// widgets registered under the dialog templates' ids, and the builders of
// each page's and dialog's controls. Only options/gtk sees GTK.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

#include "options/dialog_look.h"
#include "options/view.h"

namespace options {
namespace gtkview {

class GtkView : public View {
 public:
  GtkView() = default;
  ~GtkView() override;
  GtkView(const GtkView&) = delete;
  GtkView& operator=(const GtkView&) = delete;

  // Called for clicks, toggles and selection changes the user makes (never
  // for what the logic sets itself).
  std::function<void(int id)> onCommand;
  std::function<void(const FileNode& node)> onExpand;

  // Controls: each kind connects its signals.
  GtkWidget* AddCheck(int id, const char* text);
  GtkWidget* AddButton(int id, const char* text);
  GtkWidget* AddLabel(int id, const char* text);
  GtkWidget* AddScale(int id);
  GtkWidget* AddTimePicker(int id);
  GtkWidget* AddList(int id);
  GtkWidget* AddTree(int id);
  // A widget someone else made (e.g. a dialog's own OK button).
  void AddWidget(int id, GtkWidget* widget);
  GtkWidget* widget(int id) const;

  // View
  bool GetCheck(int id) const override;
  void SetCheck(int id, bool on) override;
  void Enable(int id, bool on) override;
  void Show(int id, bool on) override;
  void SetText(int id, const std::string& text) override;
  void Focus(int id) override;
  void SetRange(int id, int low, int high) override;
  void SetPos(int id, int pos) override;
  int GetPos(int id) const override;
  void SetTime(int id, const TimeOfDay& t) override;
  TimeOfDay GetTime(int id) const override;
  void SetTimeBounds(int id, const TimeOfDay& low, const TimeOfDay& high) override;
  void SetItems(int id, const std::vector<std::string>& items) override;
  void SetSelection(int id, int index) override;
  int GetSelection(int id) const override;
  void ShowTree(int id, const FileNode& root) override;
  void ShowChildren(int id, const FileNode& node) override;
  void SelectNode(int id, const FileNode* node) override;
  const FileNode* GetSelectedNode(int id) const override;
  void Message(MessageKind kind, const std::string& text) override;

  // Scripted runs: selects the tree item at the path below the root
  // ("bin/ls"), opening folders on the way; false when there is none.
  bool SelectTreePath(int id, const std::string& relPath);
  // Scripted runs: the raw texts of the time picker's fields.
  void SetTimeTexts(int id, const std::string& h, const std::string& m, const std::string& s);
  // Scripted runs: field 0..2 (hours, minutes, seconds) of the time picker
  // takes the focus and the text, as typed.
  bool TypeInField(int id, int field, const std::string& text);
  // Scripted runs: what a control shows (a button's or label's text, the
  // time picker's fields as "HH:MM:SS").
  std::string ShownText(int id) const;
  // Scripted runs: the time picker's arrows, "-+" a field ("." for one
  // greyed), hours, minutes and seconds: ".+ .+ .+" at 00:00:00.
  std::string ArrowsShown(int id) const;

 private:
  struct Control {
    GtkWidget* widget = nullptr;
    GtkWidget* spins[3] = {nullptr, nullptr, nullptr};
    TimeOfDay low{0, 0, 0}, high{23, 59, 59};  // where the arrows stop
    GtkListStore* list = nullptr;
    GtkTreeStore* tree = nullptr;
    const FileNode* root = nullptr;  // of the tree shown
  };
  Control* Find(int id);
  const Control* Find(int id) const;
  void Emit(int id);
  // Emits the id once the signal being handled is over, if the control's
  // window then has the keyboard focus.
  void EmitLaterInActiveWindow(int id);
  void AppendChildren(Control& c, GtkTreeIter* parent, const FileNode& node);
  bool IterOf(Control& c, const FileNode* node, GtkTreeIter* iter);

  static gint OnFieldInput(GtkSpinButton* spin, gdouble* value, gpointer data);
  static void OnFieldChanged(GtkSpinButton* spin, gpointer data);
  TimeOfDay TimeShown(const Control& c) const;
  // Sets each field's range so that an arrow that cannot change the time
  // (at the picker's bounds) is greyed.
  void ShowArrowLimits(const Control& c);
  static void OnToggled(GtkToggleButton*, gpointer data);
  static void OnClicked(GtkButton*, gpointer data);
  static void OnSelectionChanged(GtkTreeSelection*, gpointer data);
  static gboolean OnTestExpand(GtkTreeView*, GtkTreeIter*, GtkTreePath*, gpointer data);

  struct Signal {
    GtkView* view;
    int id;
  };
  Signal* SignalFor(int id);

  std::map<int, Control> controls_;
  std::map<int, Signal*> signals_;
  std::map<int, guint> pending_;  // EmitLaterInActiveWindow's sources by id
  int quiet_ = 0;
};

// A window the program opens over another (a dialog over the sheet, a
// message box over either): modal, kept above `parent` and centred on it,
// so that it opens on the parent's monitor whatever the window manager
// does; without a parent, PlaceWhereThePointerIs.
void ShowOver(GtkWidget* window, GtkWidget* parent);
// Places a window not shown yet (its content shown) centred on the monitor
// that holds the pointer: where the user is. A window manager may place it
// otherwise.
void PlaceWhereThePointerIs(GtkWidget* window);
// A message box (OK only) over `parent` (ShowOver), titled as the program;
// scripted runs print its text as "message: TEXT". The caller runs it and
// destroys it.
GtkWidget* NewMessageBox(GtkWidget* parent, MessageKind kind, const std::string& text);

// The screen's resolution as GTK reports it (96 when unknown).
Dpi ScreenDpi();
// The title strip: a drawing area of the strip's height showing the text.
GtkWidget* MakeTitleStrip(const std::string& title);
// The fonts of every page and dialog, once per process.
void InstallDialogFonts();

// The controls of each page and dialog, in a vertical box (title strip and
// the row with "Cancel" included). `cancel` is called by that button.
GtkWidget* BuildGamePage(GtkView& v, const std::function<void()>& cancel);
GtkWidget* BuildScreenSaverPage(GtkView& v, const std::function<void()>& cancel);
GtkWidget* BuildSkinsPage(GtkView& v, const std::function<void()>& cancel);
GtkWidget* BuildDialogContent(DialogKind kind, const std::string& title, GtkView& v,
                              const std::function<void()>& cancel);

}  // namespace gtkview
}  // namespace options
