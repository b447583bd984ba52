// Defaults for the sanitizer runtimes of every test program: allocation failures must reach
// the code as null or std::bad_alloc, since the tests exercise those paths on purpose.
// The sanitizer runtimes look these up by name, so they stay visible despite the hidden default.
#pragma GCC visibility push(default)
extern "C" {
const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=1"; }
// Fontconfig keeps its caches until exit without freeing them; the offscreen Qt tests reach it.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
const char* __tsan_default_options() { return "allocator_may_return_null=1:halt_on_error=1:second_deadlock_stack=1"; }
// Qt is not built with ThreadSanitizer, so its own thread pools hand memory between threads
// under locks that the sanitizer cannot see (a task made on the GUI thread is freed on a pooled
// one). Calls from Qt's core and GUI libraries into the runtime are left alone; none of this
// code passes data between threads through Qt.
const char* __tsan_default_suppressions() { return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\n"; }
}
#pragma GCC visibility pop
