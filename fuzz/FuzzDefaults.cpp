// Defaults for the sanitizer runtimes of every fuzz target. A setting read from the input may
// ask for any amount of memory (a queue of 2 GiB, say): such a request must reach the code as a
// failed allocation, as it would on a machine without that memory, rather than be taken as a
// fault of the target, and must stay well below libFuzzer's own limit on one allocation.
// The sanitizer runtime looks this up by name, so it stays visible despite the hidden default.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=1";
}
