// Apart from the rest of the GTK view: the X headers define names (None,
// Status, Bool, ...) that clash with ours.
#include "options/gtk/lost_display.h"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>

namespace options {

namespace {

// Called by Xlib once the connection is gone; it ends the process itself
// when this returns, so this does not.
int OnDisplayGone(::Display*) {
  std::fputs("VrnZephyrholmsConfig: the display went away; leaving as at a Cancel\n", stderr);
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

void EndQuietlyWhenTheDisplayGoes() {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(&OnDisplayGone);
}

}  // namespace options
