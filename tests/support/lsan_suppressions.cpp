// Fontconfig keeps the patterns it matched for Pango until the process ends;
// the leak checker would report them, but they are no leak of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
