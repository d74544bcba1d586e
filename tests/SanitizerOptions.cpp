// Sanitizer defaults compiled into every test program, so that leak detection
// is on however the test is started (ctest, by hand, or a debugger). The
// environment still overrides them.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1"; }

// Leaks that third-party libraries keep for the life of the process are
// suppressed by their own frames; the list is kept beside this file.
const char* __lsan_default_options() { return "suppressions=" PIXMIRA_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

}
