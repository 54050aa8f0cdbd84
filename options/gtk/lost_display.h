// The X server going away under the options program (a logout that ends it
// first): GDK's answer ends the process with status 1 and no word. The
// program's settings are written as each dialog's OK sets them, so nothing
// waits to be kept: it says so and ends with status 0, as a Cancel would.
#pragma once

namespace options {

// Call once GTK has opened its display; does nothing off X11.
void EndQuietlyWhenTheDisplayGoes();

}  // namespace options
