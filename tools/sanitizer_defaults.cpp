// Linked into the tools of the sanitizer build only. A tool runs for a tenth
// of a second to make one item of data, a thousand times a build; the leak
// check at its exit would double that. Tests that run a tool set
// ASAN_OPTIONS themselves, which wins over this.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
