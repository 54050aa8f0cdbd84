// VrnServices: hosts the suite's service libraries (the screen saver's
// VrnZPH) for the user's desktop session. See saver/README.md.
#include "saver/host/services_host.h"

int main(int argc, char** argv) { return ServicesHostMain(argc, argv); }
