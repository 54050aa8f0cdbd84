#include "options/gtk/options_app.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/start_commit.h"
#include "framework/core/data_seed.h"
#include "framework/core/settings_file.h"
#include "options/gtk/gtk_view.h"
#include "options/gtk/lost_display.h"
#include "options/sheet.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/registry.h"
#include "suite/program_main.h"

namespace options {

namespace {

using gtkview::GtkView;

const char kUsage[] =
    "usage: VrnZephyrholmsConfig [--picker-root=FOLDER]\n"
    "Sets the game and screen-saver options of the Zephyrholms suite.\n"
    "\n"
    "  --picker-root=FOLDER  where the program picker of the exceptions list\n"
    "                        starts (default: /)\n"
    "\n"
    "F1 opens the help of the page shown; Escape closes the open dialog.\n";

// One open window the user (or a script) acts on: the sheet or a dialog.
struct Frame {
  GtkWidget* window = nullptr;
  GtkView* view = nullptr;
};

// The open windows, innermost last.
std::vector<Frame>& Frames() {
  static std::vector<Frame> frames;
  return frames;
}

struct FramePush {
  FramePush(GtkWidget* w, GtkView* v) { Frames().push_back({w, v}); }
  ~FramePush() { Frames().pop_back(); }
};

// F1 on a window runs its help.
void ConnectHelp(GtkWidget* window, std::function<void()>* help) {
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer d) -> gboolean {
                          if (e->keyval != GDK_KEY_F1) return FALSE;
                          (*static_cast<std::function<void()>*>(d))();
                          return TRUE;
                        }),
                        help, [](gpointer d, GClosure*) { delete static_cast<std::function<void()>*>(d); },
                        GConnectFlags(0));
}

GtkWidget* TopWindow() { return Frames().empty() ? nullptr : Frames().back().window; }

class GtkDialogHost : public DialogHost {
 public:
  explicit GtkDialogHost(const OptionsEnv& env) : env_(env) {}

  bool RunModal(Dialog& dialog) override {
    GtkWidget* parent = TopWindow();
    GtkWidget* dlg = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dlg), dialog.title().c_str());
    gtkview::ShowOver(dlg, parent);
    GtkView view;
    GtkWidget* content = gtkview::BuildDialogContent(dialog.kind(), dialog.title(), view,
                                                     [dlg] { gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL); });
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), content, TRUE, TRUE, 0);
    if (dialog.kind() == DialogKind::kSelectFile) {
      gtk_dialog_add_button(GTK_DIALOG(dlg), "Cancel", GTK_RESPONSE_CANCEL);
      view.AddWidget(kIdCancel, gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL));
    }
    gtk_dialog_add_button(GTK_DIALOG(dlg), "OK", GTK_RESPONSE_OK);
    view.AddWidget(kIdOk, gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK));
    view.onCommand = [&dialog](int id) { dialog.OnCommand(id); };
    view.onExpand = [&dialog](const FileNode& n) { dialog.OnExpand(n); };
    const OptionsEnv& env = env_;
    ConnectHelp(dlg, new std::function<void()>([&env, &dialog] { ShowHelp(env, dialog.help_anchor()); }));
    gtk_widget_show_all(dlg);
    FramePush frame(dlg, &view);
    dialog.Init(view);
    bool ok = false;
    for (;;) {
      const int response = gtk_dialog_run(GTK_DIALOG(dlg));
      if (response == GTK_RESPONSE_OK) {
        if (!dialog.OnOk()) continue;
        ok = true;
      } else {
        dialog.OnCancel();
      }
      break;
    }
    gtk_widget_destroy(dlg);
    return ok;
  }

 private:
  const OptionsEnv& env_;
};

// ------------------------------------------------------------------ scripts
//
// ZEPH_SCRIPT=file runs the program by a script of user actions, one a
// line, on the innermost open window, one line every 100 ms:
//   page N | check ID 0|1 | click ID | select ID N | slider ID V |
//   time H M S | field N TEXT | tree PATH | key NAME | text ID | arrows ID |
//   shot NAME | wait FILE | ok | cancel | dismiss | # ...
// "time" sets the time picker's fields' texts; "field" types into one
// field (0 hours, 1 minutes, 2 seconds), which takes the focus in a window
// that has it. "text" prints what a control shows as "text ID: ...";
// "arrows" the time picker's arrows as "arrows ID: -+ -+ -+" ("." for one
// greyed).
// "shot" writes NAME.png of the window into ZEPH_DUMP_DIR once it has
// painted a frame (so it is laid out); "wait" holds the script until FILE
// exists (a test's sign that it did what it does meanwhile); "dismiss"
// closes an open message box. Messages shown go to stdout as
// "message: ...".

struct Script {
  std::vector<std::string> lines;
  size_t next = 0;
  GtkNotebook* notebook = nullptr;
  std::string dumpDir;
};

GtkWidget* OpenMessageBox() {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = tops; l; l = l->next)
    if (g_object_get_data(G_OBJECT(l->data), "zeph-message") && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_WIDGET(l->data);
  g_list_free(tops);
  return found;
}

void SaveShot(GtkWidget* window, const std::string& path) {
  const int w = gtk_widget_get_allocated_width(window), h = gtk_widget_get_allocated_height(window);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS)
    g_printerr("VrnZephyrholmsConfig: %s: cannot write the picture\n", path.c_str());
  cairo_surface_destroy(s);
}

// The window gets the keyboard focus, as a window manager gives it to the
// window the user clicks (a display without one gives it to none).
void GiveFocus(GtkWidget* window) {
  if (gtk_window_is_active(GTK_WINDOW(window))) return;
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  e->focus_change.send_event = TRUE;
  e->focus_change.in = TRUE;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
  gtk_widget_send_focus_change(window, e);
  gdk_event_free(e);
}

// Actions handed to Later that have not started yet: the script waits for
// them, so each line acts on the window the line before left open.
int g_pendingActions = 0;

// Runs one action later, outside the script's own timer, so that an action
// that opens a modal window does not stop the script. A window an action
// opens is on the frame stack before its modal loop runs.
void Later(std::function<void()> fn) {
  ++g_pendingActions;
  auto* f = new std::function<void()>(std::move(fn));
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer d) {
    --g_pendingActions;
    (*static_cast<std::function<void()>*>(d))();
    return G_SOURCE_REMOVE;
  }, f, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

// A picture the script waits for: it is taken once the window has painted
// a frame, for a window shown or changed a moment ago may not be laid out
// yet. A window that paints nothing for 10 s gives no picture: the test
// that asked for it fails instead of judging a window not laid out.
struct PendingShot {
  GtkWidget* window;
  GdkFrameClock* clock;
  std::string path;
  gulong painted = 0;
  guint timeout = 0;
};

void TakePendingShot(PendingShot* p, bool painted) {
  g_signal_handler_disconnect(p->clock, p->painted);
  if (painted) {
    g_source_remove(p->timeout);
    SaveShot(p->window, p->path);
  } else {
    g_printerr("script: %s: the window painted nothing for 10 s; no picture\n", p->path.c_str());
  }
  g_object_unref(p->clock);
  g_object_unref(p->window);
  delete p;
  --g_pendingActions;
}

void ShotWhenPainted(GtkWidget* window, const std::string& path) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock) {
    SaveShot(window, path);
    return;
  }
  auto* p = new PendingShot{GTK_WIDGET(g_object_ref(window)), GDK_FRAME_CLOCK(g_object_ref(clock)), path};
  ++g_pendingActions;
  p->painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer d) {
                                  TakePendingShot(static_cast<PendingShot*>(d), true);
                                }),
                                p);
  p->timeout = g_timeout_add(10000, +[](gpointer d) {
    TakePendingShot(static_cast<PendingShot*>(d), false);
    return G_SOURCE_REMOVE;
  }, p);
  gtk_widget_queue_draw(window);
}

gboolean ScriptStep(gpointer data) {
  auto* script = static_cast<Script*>(data);
  if (script->next >= script->lines.size() || Frames().empty() || g_pendingActions > 0) return G_SOURCE_CONTINUE;
  const std::string line = script->lines[script->next++];
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd.empty() || cmd[0] == '#') return G_SOURCE_CONTINUE;
  Frame top = Frames().back();
  GtkView& v = *top.view;
  int id = 0, a = 0;
  std::string text;
  if (cmd == "page" && in >> a && script->notebook) {
    Later([nb = script->notebook, a] { gtk_notebook_set_current_page(nb, a); });
  } else if (cmd == "check" && in >> id >> a) {
    GtkWidget* w = v.widget(id);
    Later([w, a] { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), a != 0); });
  } else if (cmd == "click" && in >> id) {
    GtkWidget* w = v.widget(id);
    Later([w] { gtk_button_clicked(GTK_BUTTON(w)); });
  } else if (cmd == "select" && in >> id >> a) {
    // As the user's click: the selection change reaches the logic.
    GtkWidget* tv = v.widget(id);
    Later([tv, a] {
      GtkTreePath* p = gtk_tree_path_new_from_indices(a, -1);
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(tv), p, nullptr, FALSE);
      gtk_tree_path_free(p);
    });
  } else if (cmd == "slider" && in >> id >> a) {
    GtkWidget* w = v.widget(id);
    Later([w, a] { gtk_range_set_value(GTK_RANGE(w), a); });
  } else if (cmd == "time") {
    std::string h, m, s;
    in >> h >> m >> s;
    v.SetTimeTexts(kIdTimePicker, h, m, s);
  } else if (cmd == "field" && in >> a >> text) {
    GtkWidget* w = top.window;
    GtkView* view = top.view;
    Later([w, view, a, text] {
      GiveFocus(w);
      if (!view->TypeInField(kIdTimePicker, a, text)) g_printerr("script: no field %d\n", a);
    });
  } else if (cmd == "text" && in >> id) {
    g_print("text %d: %s\n", id, v.ShownText(id).c_str());
  } else if (cmd == "arrows" && in >> id) {
    g_print("arrows %d: %s\n", id, v.ArrowsShown(id).c_str());
  } else if (cmd == "tree" && in >> text) {
    GtkView* view = top.view;
    Later([view, text] {
      if (!view->SelectTreePath(kIdTree, text)) g_printerr("script: no item %s in the tree\n", text.c_str());
    });
  } else if (cmd == "shot" && in >> text) {
    GtkWidget* box = OpenMessageBox();
    ShotWhenPainted(box ? box : top.window, script->dumpDir + "/" + text + ".png");
  } else if (cmd == "ok" || cmd == "cancel") {
    GtkWidget* w = top.window;
    const int r = cmd == "ok" ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
    Later([w, r] { gtk_dialog_response(GTK_DIALOG(w), r); });
  } else if (cmd == "key" && in >> text) {
    // A key pressed on the window, as the keyboard would: F1, Escape, ...
    GtkWidget* w = top.window;
    const guint keyval = gdk_keyval_from_name(text.c_str());
    Later([w, keyval] {
      GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
      e->key.keyval = keyval;
      e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
      e->key.send_event = TRUE;
      // Key bindings (Escape closes a dialog) look keys up by their code.
      GdkDisplay* display = gtk_widget_get_display(w);
      GdkKeymapKey* keys = nullptr;
      gint n = 0;
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
        e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        e->key.group = static_cast<guint8>(keys[0].group);
      }
      g_free(keys);
      gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_widget_event(w, e);
      gdk_event_free(e);
    });
  } else if (cmd == "wait" && in >> text) {
    if (!plat::FileExists(text)) --script->next;  // the same line again at the next step
  } else if (cmd == "dismiss") {
    if (GtkWidget* box = OpenMessageBox()) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  } else {
    g_printerr("script: cannot run \"%s\"\n", line.c_str());
  }
  return G_SOURCE_CONTINUE;
}

bool LoadScript(const char* path, Script& script) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) script.lines.push_back(line);
  return true;
}

// The folder the program's data lies in (skins and help): the suite's data
// folder, else the program's own folder.
std::string ProgramFolder() {
  std::string dir = FindDataDir();
  if (dir.empty()) {
    dir = plat::OwnExecutablePath();
    dir = dir.substr(0, dir.find_last_of('/') + 1);
  }
  return dir;
}

}  // namespace

int RunOptionsProgram(int argc, char** argv) {
  // No window of the program waits longer for a registry another program
  // holds: what it cannot read or write in that time is said.
  plat::SetRegistryWaitLimit(kProgramRegistryWait);
  OptionsEnv env;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.rfind("--picker-root=", 0) == 0) {
      env.pickerRoot = arg.substr(14);
    } else {
      std::fprintf(stderr, "VrnZephyrholmsConfig: unknown argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "VrnZephyrholmsConfig: cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    return 1;
  }
  EndQuietlyWhenTheDisplayGoes();
  std::string error;
  if (!plat::Registry::Home(&error)) {
    std::fprintf(stderr, "VrnZephyrholmsConfig: %s\n", error.c_str());
    GtkWidget* box = gtkview::NewMessageBox(nullptr, MessageKind::kError, "The settings cannot be opened:\n" + error);
    // A script has no step before the sheet: its run only prints the box.
    if (!std::getenv("ZEPH_SCRIPT")) gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return 1;
  }
  env.programFolder = ProgramFolder();
  env.launch = LaunchDetached;
  GtkDialogHost host(env);
  env.host = &host;
  gtkview::InstallDialogFonts();

  OptionsSheet sheet(env);
  GtkWidget* dlg = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dlg), sheet.title().c_str());
  gtk_window_set_default_size(GTK_WINDOW(dlg), 400, 440);
  GtkWidget* notebook = gtk_notebook_new();
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), notebook, TRUE, TRUE, 0);
  GtkWidget* okButton = gtk_dialog_add_button(GTK_DIALOG(dlg), "OK", GTK_RESPONSE_OK);
  // A click on OK leaves the focus where it is, so a time field still being
  // typed in is checked as typed: a number the field cannot hold is refused
  // with OK's own message (leaving the field would put back its value of
  // before).
  gtk_widget_set_focus_on_click(okButton, FALSE);
  auto cancel = [dlg] { gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL); };
  std::vector<std::unique_ptr<GtkView>> views;
  using Builder = GtkWidget* (*)(GtkView&, const std::function<void()>&);
  const Builder builders[] = {gtkview::BuildGamePage, gtkview::BuildScreenSaverPage, gtkview::BuildSkinsPage};
  for (int i = 0; i < sheet.page_count(); ++i) {
    views.push_back(std::make_unique<GtkView>());
    GtkView& v = *views.back();
    Page& page = sheet.page(i);
    v.onCommand = [&page](int id) { page.OnCommand(id); };
    GtkWidget* content = builders[i](v, cancel);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), content, gtk_label_new(page.caption().c_str()));
  }
  // A page is set up when it is first shown.
  struct SwitchData {
    OptionsSheet* sheet;
    std::vector<std::unique_ptr<GtkView>>* views;
  } switchData{&sheet, &views};
  g_signal_connect(notebook, "switch-page", G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint n, gpointer d) {
                     auto* s = static_cast<SwitchData*>(d);
                     GtkView& view = *(*s->views)[n];
                     s->sheet->Activate(static_cast<int>(n), view);
                     if (!Frames().empty()) Frames().front().view = &view;
                   }),
                   &switchData);
  ConnectHelp(dlg, new std::function<void()>([&sheet] { sheet.Help(); }));
  gtk_container_foreach(GTK_CONTAINER(dlg), [](GtkWidget* w, gpointer) { gtk_widget_show_all(w); }, nullptr);
  gtkview::PlaceWhereThePointerIs(dlg);
  gtk_widget_show(dlg);
  FramePush frame(dlg, views[0].get());
  {
    // The start is one commit, made before the sheet waits for the user:
    // the suite's paths and the first page's defaults.
    CStartCommit start;
    // What a program without a window found (the services host, a damaged
    // registry) is said in the box over the sheet.
    plat::TakeKeptNotices(UnshownNoticesFile());
    // The installed suite's paths in the registry follow the programs.
    SeedDataRegistry();
    sheet.Activate(0, *views[0]);
  }

  Script script;
  guint scriptSource = 0;
  if (const char* file = std::getenv("ZEPH_SCRIPT")) {
    if (!LoadScript(file, script)) {
      std::fprintf(stderr, "VrnZephyrholmsConfig: %s: cannot read the script\n", file);
      return 1;
    }
    const char* dump = std::getenv("ZEPH_DUMP_DIR");
    script.dumpDir = dump && *dump ? dump : ".";
    script.notebook = GTK_NOTEBOOK(notebook);
    // Pictures show the end state of a change, not a transition.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    scriptSource = g_timeout_add(100, ScriptStep, &script);
  }
  // What this start found and kept aside (a damaged settings database) is
  // said in a box over the sheet as soon as the sheet is on the screen
  // (where the window manager put it, so that the box opens over it), before
  // any script step.
  ++g_pendingActions;
  g_signal_connect(dlg, "map-event", G_CALLBACK(+[](GtkWidget* sheet, GdkEvent*, gpointer view) -> gboolean {
                     g_signal_handlers_disconnect_by_data(sheet, view);
                     Later([view] {
                       --g_pendingActions;
                       std::string text;
                       for (const std::string& notice : plat::TakeNotices())
                         text += (text.empty() ? "" : "\n\n") + notice;
                       if (!text.empty()) static_cast<GtkView*>(view)->Message(MessageKind::kInfo, text);
                     });
                     return FALSE;
                   }),
                   views[0].get());
  for (;;) {
    const int response = gtk_dialog_run(GTK_DIALOG(dlg));
    if (response == GTK_RESPONSE_OK && !sheet.Ok()) continue;
    break;
  }
  if (scriptSource) g_source_remove(scriptSource);
  gtk_widget_destroy(dlg);
  return 0;
}

}  // namespace options
