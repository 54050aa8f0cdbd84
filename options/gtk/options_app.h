// The options program on GTK 3: the modal sheet with its three pages, the
// dialogs it opens, help on F1 and, for tests, a script of user actions.
#pragma once

namespace options {

// Runs the program; returns its exit status.
int RunOptionsProgram(int argc, char** argv);

}  // namespace options
