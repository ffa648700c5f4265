// Defaults of the AddressSanitizer run of these tests, which the sanitizer
// runtime reads at start; in a build without sanitizers nothing calls them.
extern "C" const char* __asan_default_options() {
    // LLVM, with which PoCL compiles kernels, installs an alternate signal
    // stack of its own on the threads that build programs; ASan, finishing
    // such a thread, would unmap that stack as if it were its own and abort.
    return "use_sigaltstack=0";
}
