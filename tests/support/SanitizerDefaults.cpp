// Defaults for the sanitizer runtimes of every test program: allocation failures must reach
// the code as null or std::bad_alloc, since the tests exercise those paths on purpose.
// The sanitizer runtimes look these up by name, so they stay visible despite the hidden default.
#pragma GCC visibility push(default)
extern "C" {
const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=1"; }
// Fontconfig keeps its caches until exit without freeing them; the offscreen Qt tests reach it.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
const char* __tsan_default_options() { return "allocator_may_return_null=1:halt_on_error=1:second_deadlock_stack=1"; }
}
#pragma GCC visibility pop
