/*
 * Builds and drives the GTK widgets behind the toolkit-free pages and dialogs, keeping each
 * control in controls_ under an integer id through which the logic reaches it. Widget signals
 * carry a per-id Signal record as callback data, and Emit passes them to onCommand unless quiet_
 * is raised; every setter that changes a widget holds a Quiet guard, so the view's own changes are
 * not reported as the user's. The three-field time picker checks typed numbers itself, keeps the
 * time within bounds given by SetTimeBounds and greys arrows at those bounds. The file tree
 * mirrors a FileNode tree row for row and asks onExpand to fill a folder the first time it opens.
 * The lower part sets the dialog fonts, draws the title strip and lays out each page and dialog
 * from these controls.
 */
#include "options/gtk/gtk_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace options {
namespace gtkview {

namespace {

// Columns of the file tree's store: the shown name, a pointer to the FileNode the row mirrors
// (null for a placeholder row), and an icon name; kColCount is the column count given to
// gtk_tree_store_new.
enum TreeColumn { kColText, kColNode, kColIcon, kColCount };

// Sets a flag for the life of a scope, so the widgets' signals that the
// logic's own changes raise are not taken for the user's.
struct Quiet {
  // A counter rather than a bool, so nested guards (SetTime holds one while ShowArrowLimits takes
  // its own) keep quiet_ raised until the outermost guard ends.
  explicit Quiet(int& q) : q_(q) { ++q_; }
  ~Quiet() { --q_; }
  int& q_;
};

// Null when the widget is null or not yet inside a toplevel window, because
// gtk_widget_get_toplevel then returns the widget's topmost ancestor, which is not a window.
GtkWidget* Toplevel(GtkWidget* w) {
  GtkWidget* top = w ? gtk_widget_get_toplevel(w) : nullptr;
  return top && gtk_widget_is_toplevel(top) ? top : nullptr;
}

// A label that wraps at about `chars` characters and is never narrower than
// that (or its whole text): a wrapping label could be as narrow as its
// longest word, and a window is as tall as its content at its least width.
void WrapAt(GtkWidget* label, int chars) {
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Counted in characters, not bytes, because width_chars counts characters. Example: a
  // 12-character text with chars 40 gets width 12 and max 40, so a short label is not widened to
  // 40.
  const int length = static_cast<int>(g_utf8_strlen(gtk_label_get_text(GTK_LABEL(label)), -1));
  gtk_label_set_width_chars(GTK_LABEL(label), std::min(length, chars));
  gtk_label_set_max_width_chars(GTK_LABEL(label), chars);
}

// Where the texts of check boxes, buttons and labels wrap.
constexpr int kWrapChars = 40;

// Beside the phone-edition option: what it does to a game on a desktop.
const char kPhoneEditionDesktopNote[] =
    "On a desktop, while this option is on, a game minimises itself and pauses whenever another window takes "
    "the focus (bring it back from the taskbar or window list; without a panel it seems to vanish), and it ends, "
    "as on the device, when you minimise or hide its window. Turn the option off to keep a game on screen beside "
    "other windows.";

// The number a field of the time picker holds as typed: -1 unless it is
// digits only (a spin button would clamp what it cannot show).
int FieldNumber(const char* text) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // Empty text, trailing non-digits and values outside 0..1000 all give -1. Examples: "07" gives
  // 7, "5a" gives -1, "" gives -1, "1001" gives -1. The cap also keeps the long within int range
  // before the cast.
  return (end == text || *end != 0 || n < 0 || n > 1000) ? -1 : static_cast<int>(n);
}

// The highest number each field of the time picker holds: hours, minutes,
// seconds.
constexpr int kFieldHighs[3] = {23, 59, 59};

// Index 0 is the hour and 1 the minute; every other index falls through to the second, so callers
// check the index first.
int& FieldOf(TimeOfDay& t, int field) { return field == 0 ? t.hour : field == 1 ? t.minute : t.second; }

// The time picker's fields show two digits: 00:02:00.
gboolean OnFieldOutput(GtkSpinButton* spin, gpointer) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", gtk_spin_button_get_value_as_int(spin));
  // The entry's text is replaced only when it differs from the zero-padded value. Returning TRUE
  // tells GTK the output was handled, so GTK does not write its own unpadded text over it.
  if (std::strcmp(text, gtk_entry_get_text(GTK_ENTRY(spin))) != 0) gtk_entry_set_text(GTK_ENTRY(spin), text);
  return TRUE;
}

}  // namespace

GtkView::~GtkView() {
  // Pending idle sources carry Signal pointers, so they are removed before the Signals are
  // deleted; an idle callback left running would otherwise reach a freed record after the view is
  // gone.
  for (auto& p : pending_) g_source_remove(p.second);
  for (auto& s : signals_) delete s.second;
}

GtkView::Signal* GtkView::SignalFor(int id) {
  // One Signal per id, made on first use and shared by every signal connected for that id,
  // including all three spin buttons of a time picker. The map owns these records until the
  // destructor deletes them.
  Signal*& s = signals_[id];
  if (!s) s = new Signal{this, id};
  return s;
}

void GtkView::Emit(int id) {
  // Nothing is emitted while any Quiet guard is alive, or when onCommand is unset.
  if (quiet_ == 0 && onCommand) onCommand(id);
}

void GtkView::EmitLaterInActiveWindow(int id) {
  // Only one report per id may wait; a second request while one is pending is dropped.
  if (pending_.count(id)) return;
  // Before anything else the loop would do next (the user's next input
  // included), but outside the signal that asked for it, once a change of
  // the focus that raised it is over.
  pending_[id] = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) {
    auto* s = static_cast<Signal*>(data);
    // The map entry is erased first because returning G_SOURCE_REMOVE ends the source; a stale
    // entry would block later reports for this id, and the destructor would remove a source that
    // no longer exists.
    s->view->pending_.erase(s->id);
    GtkWidget* top = Toplevel(s->view->widget(s->id));
    // The report is made only if the id's window is the active one when the loop comes back to
    // idle.
    if (top && gtk_window_is_active(GTK_WINDOW(top))) s->view->Emit(s->id);
    return G_SOURCE_REMOVE;
  }, SignalFor(id), nullptr);
}

gint GtkView::OnFieldInput(GtkSpinButton* spin, gdouble* value, gpointer data) {
  // Runs as the "input" handler of each time-picker field and turns the typed text into the
  // field's value; -1 marks text that is not a plain number.
  const int n = FieldNumber(gtk_entry_get_text(GTK_ENTRY(spin)));
  auto* s = static_cast<Signal*>(data);
  Control* c = s->view->Find(s->id);
  // The field's index among the picker's three spin buttons, or 3 when the control is gone or the
  // spin button is not one of them.
  const int field = c ? static_cast<int>(std::find(c->spins, c->spins + 3, GTK_WIDGET(spin)) - c->spins) : 3;
  if (field < 3 && n >= 0 && n <= kFieldHighs[field]) {
    // A number the field can hold is taken, and the time stops at the
    // picker's bounds as a step of the arrows does.
    TimeOfDay t = s->view->TimeShown(*c);
    // Only the typed field changes; the other two fields keep their shown values before the whole
    // time is clamped.
    FieldOf(t, field) = n;
    TimeOfDay kept = ClampTimeOfDay(t, c->low, c->high);
    // The clamped time is written to all three fields under quiet_, so one typed field can move
    // the others when a bound is reached.
    s->view->SetTime(s->id, kept);
    *value = FieldOf(kept, field);
    return TRUE;
  }
  // Refused: the field shows its value of before again. Said when the
  // window still has the focus once the field is left; when the window
  // itself lost it (to OK's own message box, say) the user has been told
  // already, or is elsewhere.
  s->view->EmitLaterInActiveWindow(s->id);
  // Together with the GTK_UPDATE_IF_VALID policy set in AddTimePicker, this result makes GTK keep
  // the field's previous value.
  return GTK_INPUT_ERROR;
}

void GtkView::OnFieldChanged(GtkSpinButton*, gpointer data) {
  auto* s = static_cast<Signal*>(data);
  Control* c = s->view->Find(s->id);
  // SetTime and ShowArrowLimits raise quiet_, so the value changes they make do not re-enter here.
  // Value changes are never passed to onCommand from this handler.
  if (!c || s->view->quiet_) return;
  // An arrow, a key or the wheel stepped the field: the time stops at the
  // bound it would cross.
  s->view->SetTime(s->id, ClampTimeOfDay(s->view->TimeShown(*c), c->low, c->high));
}

void GtkView::ShowArrowLimits(const Control& c) {
  // An arrow that cannot change the time looks it: at a bound every step
  // away from it is given back, so those arrows are greyed as at a field's
  // own end (GTK greys an arrow whose field is at its range's end).
  Quiet q(quiet_);
  const TimeOfDay t = TimeShown(c);
  // Times are compared as seconds of the day, so the bounds hold across all three fields at once.
  const bool atLow = SecondsOfDay(t) <= SecondsOfDay(c.low), atHigh = SecondsOfDay(t) >= SecondsOfDay(c.high);
  for (int i = 0; i < 3; ++i) {
    const int v = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c.spins[i]));
    // Example: low 00:01:00 with 00:01:00 shown gives ranges hours [0,23], minutes [1,59] and
    // seconds [0,59]; each field then sits at its lower end, so GTK greys every down arrow.
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(c.spins[i]), atLow ? v : 0, atHigh ? v : kFieldHighs[i]);
  }
}

// OnToggled, OnClicked and OnSelectionChanged differ only in their GTK signature; each passes its
// id to Emit, where quiet_ filters out changes made by the view's own setters.
void GtkView::OnToggled(GtkToggleButton*, gpointer data) {
  auto* s = static_cast<Signal*>(data);
  s->view->Emit(s->id);
}

void GtkView::OnClicked(GtkButton*, gpointer data) {
  auto* s = static_cast<Signal*>(data);
  s->view->Emit(s->id);
}

void GtkView::OnSelectionChanged(GtkTreeSelection*, gpointer data) {
  auto* s = static_cast<Signal*>(data);
  s->view->Emit(s->id);
}

// Handles "test-expand-row", which GTK raises before a row opens.
gboolean GtkView::OnTestExpand(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, gpointer data) {
  auto* s = static_cast<Signal*>(data);
  Control* c = s->view->Find(s->id);
  if (!c) return FALSE;
  gpointer node = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(c->tree), iter, kColNode, &node, -1);
  // Only a node not yet filled goes to onExpand. This check ignores quiet_, so opening a row from
  // code (ShowTree, SelectTreePath) reaches onExpand as well.
  if (node && !static_cast<FileNode*>(node)->filled && s->view->onExpand)
    s->view->onExpand(*static_cast<FileNode*>(node));
  // The row is still closed while onExpand runs, so any rows that onExpand puts under it show once
  // the row opens.
  return FALSE;  // let it open
}

GtkView::Control* GtkView::Find(int id) {
  // Uses find, so asking about an unknown id adds no entry, unlike controls_[id] in the Add
  // methods.
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}
const GtkView::Control* GtkView::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

GtkWidget* GtkView::widget(int id) const {
  const Control* c = Find(id);
  return c ? c->widget : nullptr;
}

// Registers a widget built elsewhere under the id; a widget already held for that id is replaced
// in the map.
void GtkView::AddWidget(int id, GtkWidget* widget) { controls_[id].widget = widget; }

GtkWidget* GtkView::AddCheck(int id, const char* text) {
  GtkWidget* w = gtk_check_button_new_with_label(text);
  // The check box's text is its label child, which is wrapped like any other label.
  WrapAt(gtk_bin_get_child(GTK_BIN(w)), kWrapChars);
  g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), SignalFor(id));
  controls_[id].widget = w;
  return w;
}

GtkWidget* GtkView::AddButton(int id, const char* text) {
  GtkWidget* w = gtk_button_new_with_label(text);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
  WrapAt(label, kWrapChars);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), SignalFor(id));
  controls_[id].widget = w;
  return w;
}

GtkWidget* GtkView::AddLabel(int id, const char* text) {
  GtkWidget* w = gtk_label_new(text);
  WrapAt(w, kWrapChars);
  gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
  // Ids of 0 or less are not registered, so these labels cannot be reached again; the layouts pass
  // 0 for fixed texts.
  if (id > 0) controls_[id].widget = w;
  return w;
}

GtkWidget* GtkView::AddScale(int id) {
  // Starts at 0..64 in steps of 1 until SetRange changes it; zero digits shows whole numbers.
  GtkWidget* w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 64, 1);
  gtk_scale_set_digits(GTK_SCALE(w), 0);
  gtk_scale_set_value_pos(GTK_SCALE(w), GTK_POS_RIGHT);
  controls_[id].widget = w;
  return w;
}

GtkWidget* GtkView::AddTimePicker(int id) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  // The control holds the outer box as its widget and the three spin buttons (hours, minutes,
  // seconds) in spins; spins[0] being set is how the other methods tell a time picker apart.
  Control& c = controls_[id];
  c.widget = box;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) gtk_box_pack_start(GTK_BOX(box), gtk_label_new(":"), FALSE, FALSE, 0);
    // The arrows stop at the field's ends (and at the picker's bounds,
    // OnFieldChanged); nothing wraps round.
    GtkWidget* spin = gtk_spin_button_new_with_range(0, kFieldHighs[i], 1);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 2);
    // A vertical spin button puts its arrows above and below its entry rather than beside it.
    gtk_orientable_set_orientation(GTK_ORIENTABLE(spin), GTK_ORIENTATION_VERTICAL);
    // A field left with a number it cannot hold keeps its value of before
    // (a spin button would clamp it quietly) and reports the picker.
    gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(spin), GTK_UPDATE_IF_VALID);
    g_signal_connect(spin, "input", G_CALLBACK(OnFieldInput), SignalFor(id));
    g_signal_connect(spin, "output", G_CALLBACK(OnFieldOutput), nullptr);
    g_signal_connect(spin, "value-changed", G_CALLBACK(OnFieldChanged), SignalFor(id));
    // Called once by hand so that each field reads "00" before any value is set.
    OnFieldOutput(GTK_SPIN_BUTTON(spin), nullptr);
    gtk_box_pack_start(GTK_BOX(box), spin, FALSE, FALSE, 0);
    c.spins[i] = spin;
  }
  return box;
}

GtkWidget* GtkView::AddList(int id) {
  Control& c = controls_[id];
  c.list = gtk_list_store_new(1, G_TYPE_STRING);
  GtkWidget* tv = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.list));
  // After this unref the tree view holds the only reference, so the store lives as long as the
  // view does and c.list is a borrowed pointer.
  g_object_unref(c.list);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tv), FALSE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(tv), gtk_tree_view_column_new_with_attributes(
                                                     "", gtk_cell_renderer_text_new(), "text", 0, nullptr));
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tv)), "changed", G_CALLBACK(OnSelectionChanged),
                   SignalFor(id));
  // The control's widget is the tree view, which the selection calls need; the caller packs the
  // scrolled window returned below.
  c.widget = tv;
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  // No horizontal scrollbar, so the list takes its width from its content.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroll), tv);
  return scroll;
}

GtkWidget* GtkView::AddTree(int id) {
  Control& c = controls_[id];
  // Matches the columns of TreeColumn: text, the node pointer, and the icon name.
  c.tree = gtk_tree_store_new(kColCount, G_TYPE_STRING, G_TYPE_POINTER, G_TYPE_STRING);
  GtkWidget* tv = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.tree));
  g_object_unref(c.tree);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tv), FALSE);
  gtk_tree_view_set_enable_tree_lines(GTK_TREE_VIEW(tv), TRUE);
  GtkTreeViewColumn* col = gtk_tree_view_column_new();
  GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(col, icon, FALSE);
  gtk_tree_view_column_add_attribute(col, icon, "icon-name", kColIcon);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(col, text, TRUE);
  gtk_tree_view_column_add_attribute(col, text, "text", kColText);
  gtk_tree_view_append_column(GTK_TREE_VIEW(tv), col);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tv));
  // Notes and the empty rows of folders not yet opened cannot be selected.
  gtk_tree_selection_set_select_function(
      selection,
      +[](GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path, gboolean, gpointer) -> gboolean {
        GtkTreeIter it;
        gpointer node = nullptr;
        if (gtk_tree_model_get_iter(model, &it, path)) gtk_tree_model_get(model, &it, kColNode, &node, -1);
        // Only rows with a node that is not a note may be selected; placeholder rows carry a null
        // node and are refused.
        return node && !static_cast<const FileNode*>(node)->note;
      },
      nullptr, nullptr);
  g_signal_connect(selection, "changed", G_CALLBACK(OnSelectionChanged), SignalFor(id));
  // Lets OnTestExpand fill a folder before its row opens.
  g_signal_connect(tv, "test-expand-row", G_CALLBACK(OnTestExpand), SignalFor(id));
  c.widget = tv;
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroll), tv);
  return scroll;
}

bool GtkView::GetCheck(int id) const {
  GtkWidget* w = widget(id);
  // False for an unknown id or for a widget that is not a toggle button.
  return w && GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

void GtkView::SetCheck(int id, bool on) {
  Quiet q(quiet_);
  // Under quiet_, so the "toggled" signal this raises is not sent to onCommand.
  if (GtkWidget* w = widget(id)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}

void GtkView::Enable(int id, bool on) {
  // Like Show below, this does nothing for an unknown id.
  if (GtkWidget* w = widget(id)) gtk_widget_set_sensitive(w, on);
}

void GtkView::Show(int id, bool on) {
  if (GtkWidget* w = widget(id)) gtk_widget_set_visible(w, on);
}

void GtkView::SetText(int id, const std::string& text) {
  GtkWidget* w = widget(id);
  if (!w) return;
  // A button's text lives in its label child.
  GtkWidget* label = GTK_IS_BUTTON(w) ? gtk_bin_get_child(GTK_BIN(w)) : w;
  // Widgets without a label, such as a scale or a list, are left unchanged.
  if (!GTK_IS_LABEL(label)) return;
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  // The width follows the new text, as it did the first (a label made empty
  // would otherwise be as narrow as its longest word).
  WrapAt(label, kWrapChars);
}

void GtkView::Focus(int id) {
  if (GtkWidget* w = widget(id)) gtk_widget_grab_focus(w);
}

void GtkView::SetRange(int id, int low, int high) {
  Quiet q(quiet_);
  if (GtkWidget* w = widget(id)) gtk_range_set_range(GTK_RANGE(w), low, high);
}

void GtkView::SetPos(int id, int pos) {
  Quiet q(quiet_);
  if (GtkWidget* w = widget(id)) gtk_range_set_value(GTK_RANGE(w), pos);
}

int GtkView::GetPos(int id) const {
  GtkWidget* w = widget(id);
  // Rounds to the nearest whole number for non-negative values: 31.6 gives 32. An unknown id gives
  // 0.
  return w ? static_cast<int>(gtk_range_get_value(GTK_RANGE(w)) + 0.5) : 0;
}

void GtkView::SetTime(int id, const TimeOfDay& t) {
  Quiet q(quiet_);
  const Control* c = Find(id);
  if (!c || !c->spins[0]) return;
  const int v[3] = {t.hour, t.minute, t.second};
  for (int i = 0; i < 3; ++i) {
    // The full range comes back before each value is set, because ShowArrowLimits may have
    // narrowed the range to the old value; with minutes held at [1,59], setting 0 would give 1.
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(c->spins[i]), 0, kFieldHighs[i]);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(c->spins[i]), v[i]);
  }
  // Recomputes which arrows grey for the new time against the stored bounds.
  ShowArrowLimits(*c);
}

void GtkView::SetTimeBounds(int id, const TimeOfDay& low, const TimeOfDay& high) {
  Control* c = Find(id);
  if (!c || !c->spins[0]) return;
  // The bounds are only stored here, for OnFieldInput, OnFieldChanged and ShowArrowLimits to use;
  // the shown time is not clamped.
  c->low = low;
  c->high = high;
  ShowArrowLimits(*c);
}

TimeOfDay GtkView::TimeShown(const Control& c) const {
  // Reads the spin buttons' values, not the entries' text, so text typed but not yet taken is
  // ignored.
  return TimeOfDay{gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c.spins[0])),
                   gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c.spins[1])),
                   gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(c.spins[2]))};
}

void GtkView::SetTimeTexts(int id, const std::string& h, const std::string& m, const std::string& s) {
  const Control* c = Find(id);
  if (!c || !c->spins[0]) return;
  const std::string* v[3] = {&h, &m, &s};
  // Puts the texts in as given, with no check and without quiet_.
  for (int i = 0; i < 3; ++i) gtk_entry_set_text(GTK_ENTRY(c->spins[i]), v[i]->c_str());
}

bool GtkView::TypeInField(int id, int field, const std::string& text) {
  const Control* c = Find(id);
  if (!c || !c->spins[0] || field < 0 || field > 2) return false;
  // Focuses the field first and then sets its text, as typing would; nothing is checked until the
  // spin button takes the text.
  gtk_widget_grab_focus(c->spins[field]);
  gtk_entry_set_text(GTK_ENTRY(c->spins[field]), text.c_str());
  return true;
}

std::string GtkView::ShownText(int id) const {
  const Control* c = Find(id);
  if (!c || !c->widget) return "";
  if (c->spins[0]) {
    std::string shown;
    // For a time picker this is the three entries' texts joined with ':', for example "00:02:00",
    // even when a field holds text it has not yet taken.
    for (GtkWidget* spin : c->spins) {
      if (!shown.empty()) shown += ':';
      shown += gtk_entry_get_text(GTK_ENTRY(spin));
    }
    return shown;
  }
  GtkWidget* w = GTK_IS_BUTTON(c->widget) ? gtk_bin_get_child(GTK_BIN(c->widget)) : c->widget;
  // Other controls give their label's text, or a button's label text; anything else gives "".
  return GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w)) : "";
}

// Two characters per field, separated by spaces: '-' when the down arrow can step, '+' when the up
// arrow can, '.' otherwise. With low 00:01:00 reached, the result is ".+ .+ .+"; a field that is
// not sensitive gives "..".
std::string GtkView::ArrowsShown(int id) const {
  const Control* c = Find(id);
  std::string shown;
  if (!c || !c->spins[0]) return shown;
  for (GtkWidget* spin : c->spins) {
    // As GTK draws them: greyed where the field is at its range's end.
    GtkAdjustment* a = gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(spin));
    const double value = gtk_adjustment_get_value(a);
    const bool on = gtk_widget_is_sensitive(spin);
    if (!shown.empty()) shown += ' ';
    shown += on && value > gtk_adjustment_get_lower(a) ? '-' : '.';
    shown += on && value < gtk_adjustment_get_upper(a) ? '+' : '.';
  }
  return shown;
}

TimeOfDay GtkView::GetTime(int id) const {
  const Control* c = Find(id);
  TimeOfDay t;
  if (!c || !c->spins[0]) return t;
  // What the fields hold as typed, not yet taken by the spin buttons.
  int v[3];
  // A field holding text that is not a plain number gives -1 in its place: "00", "2x", "30" give
  // {0, -1, 30}.
  for (int i = 0; i < 3; ++i) v[i] = FieldNumber(gtk_entry_get_text(GTK_ENTRY(c->spins[i])));
  return TimeOfDay{v[0], v[1], v[2]};
}

void GtkView::SetItems(int id, const std::vector<std::string>& items) {
  // Clearing the store can change the selection; quiet_ keeps that change from reaching onCommand.
  Quiet q(quiet_);
  Control* c = Find(id);
  if (!c || !c->list) return;
  gtk_list_store_clear(c->list);
  // Position -1 appends each string to the end of column 0, so the list keeps the given order.
  for (const std::string& s : items) gtk_list_store_insert_with_values(c->list, nullptr, -1, 0, s.c_str(), -1);
}

void GtkView::SetSelection(int id, int index) {
  Quiet q(quiet_);
  Control* c = Find(id);
  if (!c || !c->list) return;
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(c->widget));
  GtkTreeIter it;
  // A negative index, or one past the last row, clears the selection instead.
  if (index >= 0 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->list), &it, nullptr, index)) {
    gtk_tree_selection_select_iter(sel, &it);
    GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(c->list), &it);
    // Moves the cursor to the row as well, so keyboard focus and scrolling follow the selection.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->widget), p, nullptr, FALSE);
    gtk_tree_path_free(p);
  } else {
    gtk_tree_selection_unselect_all(sel);
  }
}

int GtkView::GetSelection(int id) const {
  const Control* c = Find(id);
  if (!c || !c->list) return -1;
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(c->widget)), &model, &it))
    return -1;
  GtkTreePath* p = gtk_tree_model_get_path(model, &it);
  // The list is flat, so the first index of the path is the row's place.
  const int index = gtk_tree_path_get_indices(p)[0];
  gtk_tree_path_free(p);
  return index;
}

void GtkView::AppendChildren(Control& c, GtkTreeIter* parent, const FileNode& node) {
  // Each row is put first, from the last child to the first: a row put
  // anywhere else is found by walking its siblings, slow in folders of
  // thousands of files.
  for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
    const FileNode& n = **child;
    GtkTreeIter it;
    gtk_tree_store_insert_with_values(c.tree, &it, parent, 0, kColText, n.name.c_str(), kColNode, &n, kColIcon,
                                      n.note     ? "dialog-information"
                                      : n.folder ? "folder"
                                                 : "application-x-executable",
                                      -1);
    if (!n.folder) continue;
    // A filled folder gets its children at once and recursively, so a tree filled before ShowTree
    // is shown in full.
    if (n.filled) {
      AppendChildren(c, &it, n);
    } else {
      // An empty row, so the folder shows that it can be opened.
      GtkTreeIter dummy;
      // The placeholder's node is null, so it cannot be selected and OnTestExpand ignores it.
      gtk_tree_store_insert_with_values(c.tree, &dummy, &it, 0, kColText, "", kColNode, nullptr, -1);
    }
  }
}

// Fails when a node is not among its parent's children, when the top node is not the shown root,
// or when the rows no longer match the nodes (a folder still showing only its placeholder).
bool GtkView::IterOf(Control& c, const FileNode* node, GtkTreeIter* iter) {
  // The rows mirror the nodes: a node's row is its place among its
  // parent's children, below its parent's row.
  std::vector<int> places;
  for (; node && node->parent; node = node->parent) {
    const auto& siblings = node->parent->children;
    const auto at = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
    if (at == siblings.end()) return false;
    // Each level's search is linear in the number of siblings.
    places.push_back(static_cast<int>(at - siblings.begin()));
  }
  if (!node || node != c.root || !gtk_tree_model_get_iter_first(GTK_TREE_MODEL(c.tree), iter)) return false;
  // Example: a node at place 2 under the root's child at place 0 gives places {2, 0}, walked from
  // the root row to child 0 and then to its child 2.
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    GtkTreeIter parent = *iter;
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c.tree), iter, &parent, *place)) return false;
  }
  return true;
}

void GtkView::ShowTree(int id, const FileNode& root) {
  Quiet q(quiet_);
  Control* c = Find(id);
  if (!c || !c->tree) return;
  gtk_tree_store_clear(c->tree);
  // Stored so that IterOf can check which tree the rows mirror; the node must outlive the rows.
  c->root = &root;
  GtkTreeIter it;
  // The root row goes at the top level, so it is always the model's first row.
  gtk_tree_store_insert_with_values(c->tree, &it, nullptr, -1, kColText, root.name.c_str(), kColNode, &root,
                                    kColIcon, "folder", -1);
  AppendChildren(*c, &it, root);
  GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(c->tree), &it);
  // Opening the root raises test-expand-row, so a root not yet filled reaches onExpand here.
  gtk_tree_view_expand_row(GTK_TREE_VIEW(c->widget), p, FALSE);
  gtk_tree_path_free(p);
}

void GtkView::ShowChildren(int id, const FileNode& node) {
  Quiet q(quiet_);
  Control* c = Find(id);
  GtkTreeIter it, child;
  if (!c || !c->tree || !IterOf(*c, &node, &it)) return;
  while (gtk_tree_model_iter_children(GTK_TREE_MODEL(c->tree), &child, &it)) gtk_tree_store_remove(c->tree, &child);
  AppendChildren(*c, &it, node);
}

void GtkView::SelectNode(int id, const FileNode* node) {
  Control* c = Find(id);
  GtkTreeIter it;
  if (!c || !c->tree || !node || !IterOf(*c, node, &it)) return;
  GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(c->tree), &it);
  // Opens every ancestor row first so the row can be shown; set_cursor then selects it without
  // quiet_, so the selection change reaches onCommand.
  gtk_tree_view_expand_to_path(GTK_TREE_VIEW(c->widget), p);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->widget), p, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->widget), p, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(p);
}

const FileNode* GtkView::GetSelectedNode(int id) const {
  const Control* c = Find(id);
  if (!c || !c->tree) return nullptr;
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(c->widget)), &model, &it))
    return nullptr;
  gpointer node = nullptr;
  gtk_tree_model_get(model, &it, kColNode, &node, -1);
  // Null when nothing is selected.
  return static_cast<const FileNode*>(node);
}

// Empty parts are skipped, so "usr//bin/" walks "usr" and then "bin", and "" selects the root row.
// Names are compared exactly. On a missing part the function returns false and leaves the rows it
// opened on the way still open.
bool GtkView::SelectTreePath(int id, const std::string& relPath) {
  Control* c = Find(id);
  if (!c || !c->tree) return false;
  GtkTreeIter it;
  if (!gtk_tree_model_get_iter_first(GTK_TREE_MODEL(c->tree), &it)) return false;
  size_t start = 0;
  while (start < relPath.size()) {
    const size_t slash = relPath.find('/', start);
    const std::string part = relPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? relPath.size() : slash + 1;
    if (part.empty()) continue;
    GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(c->tree), &it);
    // Opening the row first lets onExpand fill it, so its child rows exist before they are
    // searched.
    gtk_tree_view_expand_row(GTK_TREE_VIEW(c->widget), p, FALSE);  // fills the folder
    gtk_tree_path_free(p);
    GtkTreeIter child;
    bool found = false;
    for (bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(c->tree), &child, &it); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(c->tree), &child)) {
      gchar* text = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(c->tree), &child, kColText, &text, -1);
      found = text && part == text;
      g_free(text);
      if (found) break;
    }
    if (!found) return false;
    it = child;
  }
  GtkTreePath* p = gtk_tree_model_get_path(GTK_TREE_MODEL(c->tree), &it);
  gtk_tree_view_expand_to_path(GTK_TREE_VIEW(c->widget), p);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->widget), p, nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->widget), p, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(p);
  return true;
}

void GtkView::Message(MessageKind kind, const std::string& text) {
  GtkWidget* parent = nullptr;
  // The parent is the first registered control found to sit inside a window; with none, the box is
  // placed where the pointer is.
  for (auto& c : controls_)
    if ((parent = Toplevel(c.second.widget))) break;
  GtkWidget* box = NewMessageBox(parent, kind, text);
  // Runs a nested main loop and blocks until the box is closed.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void ShowOver(GtkWidget* window, GtkWidget* parent) {
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent));
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    // The place is the window's own, as the parent's is: a window manager
    // puts its frame round it, not at it (which would set it a title bar
    // lower than the middle).
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_STATIC);
  } else {
    PlaceWhereThePointerIs(window);
  }
}

void PlaceWhereThePointerIs(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int px = 0, py = 0;
  // With no pointer device the point stays 0,0.
  if (pointer) gdk_device_get_position(pointer, nullptr, &px, &py);
  // The nearest monitor when the pointer is on none GTK knows.
  GdkRectangle area{};
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_point(display, px, py), &area);
  // The window's size to be: its default size, or the least its content
  // needs when that is more.
  GtkRequisition least{};
  gtk_widget_get_preferred_size(window, &least, nullptr);
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
  width = std::max(width, least.width);
  height = std::max(height, least.height);
  // Example: a work area of 1920x1080 at 0,0 and a 400x300 window give 760,390; a window larger
  // than the area starts at the area's edge, never to its left or above it.
  gtk_window_move(GTK_WINDOW(window), area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
}

GtkWidget* NewMessageBox(GtkWidget* parent, MessageKind kind, const std::string& text) {
  // Made without a GTK parent; ShowOver below makes it transient for the parent and places it.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                          kind == MessageKind::kError ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  ShowOver(box, parent);
  gtk_window_set_title(GTK_WINDOW(box), LoadTranslatedString(kStrOptionsTitle).c_str());
  // Tags the window with a data key that marks it as one of these message boxes.
  g_object_set_data(G_OBJECT(box), "zeph-message", GINT_TO_POINTER(1));
  // When the environment variable named here is set, the text is also printed to standard output
  // with a "message: " prefix.
  if (getenv("ZEPH_SCRIPT")) g_print("message: %s\n", text.c_str());
  return box;
}

// ------------------------------------------------------------------ the look

Dpi ScreenDpi() {
  GdkScreen* screen = gdk_screen_get_default();
  const double r = screen ? gdk_screen_get_resolution(screen) : -1;
  // A screen that reports no resolution (a negative value) gives 96; otherwise the value is
  // rounded, so 96.4 gives 96. The same value is used on both axes.
  const int dpi = r > 0 ? static_cast<int>(r + 0.5) : 96;
  return Dpi{dpi, dpi};
}

namespace {

gboolean DrawTitleStrip(GtkWidget* area, cairo_t* cr, gpointer data) {
  const auto* title = static_cast<const std::string*>(data);
  const Dpi dpi = ScreenDpi();
  // The layout is computed again at every draw from the current width, so resizing needs no extra
  // code.
  const TitleStrip s = LayoutTitleStrip(dpi, gtk_widget_get_allocated_width(area));
  // The colour word holds red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7.
  cairo_set_source_rgb(cr, ((s.textColour >> 16) & 255) / 255.0, ((s.textColour >> 8) & 255) / 255.0,
                       (s.textColour & 255) / 255.0);
  PangoLayout* layout = gtk_widget_create_pango_layout(area, title->c_str());
  const FontSpec f = TitleFont(dpi);
  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, f.face.c_str());
  pango_font_description_set_absolute_size(fd, f.pixelHeight * PANGO_SCALE);
  pango_font_description_set_weight(fd, static_cast<PangoWeight>(f.weight));
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  // Centred vertically in the text box: with top 0, bottom 24 and a text height of 16, the text
  // starts at y 4.
  cairo_move_to(cr, s.text.left, s.text.top + (s.text.bottom - s.text.top - th) / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, s.penWidth);
  DrawInsetPolyline(s.line, 2, s.lineFlags, s.penWidth, [cr, &s](StripPoint a, StripPoint b) {
    // Cairo strokes centred on the path: move by half a pixel for odd pens.
    const double half = (s.penWidth % 2) ? 0.5 : 0.0;
    cairo_move_to(cr, a.x, a.y - s.penWidth / 2 + half);
    cairo_line_to(cr, b.x, b.y - s.penWidth / 2 + half);
    cairo_stroke(cr);
    return true;
  });
  // FALSE lets other handlers of "draw" run after this one.
  return FALSE;
}

}  // namespace

GtkWidget* MakeTitleStrip(const std::string& title) {
  GtkWidget* area = gtk_drawing_area_new();
  const Dpi dpi = ScreenDpi();
  // Asks for the height of the strip's 24-unit band, the line below it and one spare pixel, all
  // scaled to the screen's resolution.
  gtk_widget_set_size_request(area, -1, ScaleY(24, dpi) + ScaleY(1, dpi) + 1);
  auto* text = new std::string(title);
  // The title is copied to the heap and freed by the destroy notify when the handler is
  // disconnected, for example when the widget is destroyed.
  g_signal_connect_data(area, "draw", G_CALLBACK(DrawTitleStrip), text,
                        [](gpointer d, GClosure*) { delete static_cast<std::string*>(d); }, GConnectFlags(0));
  return area;
}

void InstallDialogFonts() {
  static bool done = false;
  // Runs once per process; the CSS provider stays on the default screen for every window made
  // later.
  if (done) return;
  done = true;
  const Dpi dpi = ScreenDpi();
  const FontSpec normal = FontForControl(ControlKind::kStatic, dpi);
  const FontSpec bold = FontForControl(ControlKind::kPushButton, dpi);
  // All text takes the face and pixel size of the static control font; buttons take the push
  // button's weight, and check and radio buttons are set back to the normal weight.
  const std::string css = "* { font-family: \"" + normal.face + "\"; font-size: " +
                          std::to_string(normal.pixelHeight) + "px; }\n" + "button { font-weight: " +
                          std::to_string(bold.weight) + "; }\n" + "checkbutton, radiobutton { font-weight: " +
                          std::to_string(normal.weight) + "; }\n";
  GtkCssProvider* p = gtk_css_provider_new();
  gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider, so this reference can be dropped.
  g_object_unref(p);
}

// ------------------------------------------------------------------ layouts

namespace {

// A vertical box holding a command bar with a flat Cancel button and then the title strip; the
// page's content goes in the box that Inner adds below them.
GtkWidget* PageBox(const std::string& title, const std::function<void()>& cancel) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 0);
  // The row with "Cancel" (the page's command bar).
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* cancelButton = gtk_button_new_with_label(GetUiTranslator().TranslateText("Cancel").c_str());
  gtk_button_set_relief(GTK_BUTTON(cancelButton), GTK_RELIEF_NONE);
  // The callback is copied to the heap and freed along with the signal connection.
  auto* fn = new std::function<void()>(cancel);
  g_signal_connect_data(cancelButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer d) {
                          (*static_cast<std::function<void()>*>(d))();
                        }),
                        fn, [](gpointer d, GClosure*) { delete static_cast<std::function<void()>*>(d); },
                        GConnectFlags(0));
  gtk_box_pack_start(GTK_BOX(bar), cancelButton, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), MakeTitleStrip(title), FALSE, FALSE, 0);
  return box;
}

GtkWidget* Inner(GtkWidget* page) {
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(inner), 8);
  // The inner box expands and fills, so it takes all the height left below the title strip.
  gtk_box_pack_start(GTK_BOX(page), inner, TRUE, TRUE, 0);
  return inner;
}

void Pack(GtkWidget* box, GtkWidget* w, bool expand = false) {
  // Expand and fill both follow one flag.
  gtk_box_pack_start(GTK_BOX(box), w, expand, expand, 0);
}

GtkWidget* Row(GtkWidget* box) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  Pack(box, row);
  return row;
}

// A line hidden unless the page or dialog has something to say (its Init
// shows it).
void PackNote(GtkWidget* box, GtkView& v, int id) {
  GtkWidget* note = v.AddLabel(id, "");
  // With no_show_all set, showing the whole window leaves the note hidden until code shows it on
  // purpose.
  gtk_widget_set_no_show_all(note, TRUE);
  Pack(box, note);
}

}  // namespace

GtkWidget* BuildGamePage(GtkView& v, const std::function<void()>& cancel) {
  GtkWidget* page = PageBox(LoadTranslatedString(kStrOptionsTitle), cancel);
  GtkWidget* in = Inner(page);
  Pack(in, v.AddCheck(kIdPhoneEdition, "Enable phone edition support"));
  // Fixed texts are added with id 0, so they are not registered.
  Pack(in, v.AddLabel(0,
                      "When this option is enabled the game will shut down on any popup window like \"incoming "
                      "call\", \"incoming message\", etc."));
  Pack(in, v.AddLabel(0,
                      "If you experinence problems with game shutting down and have no phone edition device or "
                      "GSM module installed, please disable this option."));
  // What the option does to a game on a desktop (app_base.cpp and
  // sound_app.cpp of the framework: the foreground).
  Pack(in, v.AddLabel(kIdPhoneEditionNote, kPhoneEditionDesktopNote));
  PackNote(in, v, kIdUnreadNote);
  return page;
}

GtkWidget* BuildScreenSaverPage(GtkView& v, const std::function<void()>& cancel) {
  GtkWidget* page = PageBox(LoadTranslatedString(kStrOptionsTitle), cancel);
  GtkWidget* in = Inner(page);
  Pack(in, v.AddCheck(kIdEnable, "Enable"));
  GtkWidget* row = Row(in);
  GtkWidget* label = v.AddLabel(kIdTimeoutLabel, "Timeout:");
  // Removes the 40-character cap that AddLabel set, leaving the label's width to its text.
  gtk_label_set_max_width_chars(GTK_LABEL(label), -1);
  Pack(row, label);
  Pack(row, v.AddTimePicker(kIdTimePicker));
  Pack(in, v.AddCheck(kIdAcPowerOnly, "Start only on AC Power"));
  Pack(in, v.AddCheck(kIdNoFullScreen, "Do not start if a full screen program is active"));
  GtkWidget* buttons = Row(in);
  Pack(buttons, v.AddButton(kIdExceptionsButton, "Exceptions..."));
  Pack(buttons, v.AddButton(kIdMoreOptionsButton, "More Options..."));
  // Three note lines, each hidden until the page's logic gives it something to say.
  for (int id : {kIdSessionNote, kIdIdleNote, kIdUnreadNote}) PackNote(in, v, id);
  return page;
}

GtkWidget* BuildSkinsPage(GtkView& v, const std::function<void()>& cancel) {
  GtkWidget* page = PageBox(LoadTranslatedString(kStrOptionsTitle), cancel);
  GtkWidget* in = Inner(page);
  Pack(in, v.AddLabel(0, "To customize the screen saver clock, tap one of the following skins and press OK."));
  // Only the list expands, so it takes all the space left on the page.
  Pack(in, v.AddList(kIdList), true);
  PackNote(in, v, kIdUnreadNote);
  return page;
}

GtkWidget* BuildDialogContent(DialogKind kind, const std::string& title, GtkView& v,
                              const std::function<void()>& cancel) {
  if (kind == DialogKind::kSelectFile) {
    // The picker has its own OK and Cancel buttons and no command bar.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    Pack(box, MakeTitleStrip(title));
    GtkWidget* tree = v.AddTree(kIdTree);
    // Asks for at least 360x360 pixels, since a tree of folders shown at its natural size would be
    // tiny.
    gtk_widget_set_size_request(tree, 360, 360);
    Pack(box, tree, true);
    return box;
  }
  GtkWidget* page = PageBox(title, cancel);
  GtkWidget* in = Inner(page);
  if (kind == DialogKind::kAdvancedOptions) {
    Pack(in, v.AddCheck(kIdLivingIsland, "Your island earn money and ruin buildings in the screen saver mode."));
    Pack(in, v.AddButton(kIdIslandButton, "Save current island and use this copy in screen saver. "));
    Pack(in, v.AddLabel(0, "Sound Volume:"));
    Pack(in, v.AddScale(kIdSoundVolume));
    Pack(in, v.AddLabel(0, "Music Volume:"));
    Pack(in, v.AddScale(kIdMusicVolume));
    GtkWidget* row = Row(in);
    Pack(row, v.AddButton(kIdDefaultVolume, "Default Volume"));
  } else {
    Pack(in, v.AddLabel(0, "Disable screen saver when listed programs are running:"));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    Pack(in, row, true);
    GtkWidget* list = v.AddList(kIdList);
    gtk_widget_set_size_request(list, 220, 200);
    // Added straight into the row with expand set, so the list widens with the dialog while the
    // buttons keep their size.
    gtk_box_pack_start(GTK_BOX(row), list, TRUE, TRUE, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    Pack(row, buttons);
    Pack(buttons, v.AddButton(kIdAdd, "Add..."));
    Pack(buttons, v.AddButton(kIdRemove, "Remove"));
  }
  // Both layouts end with the note line shown when a setting could not be read.
  PackNote(in, v, kIdUnreadNote);
  return page;
}

}  // namespace gtkview
}  // namespace options
