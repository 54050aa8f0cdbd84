// The options program: game and screen-saver settings of the suite.
#include "options/gtk/options_app.h"

int main(int argc, char** argv) { return options::RunOptionsProgram(argc, argv); }
