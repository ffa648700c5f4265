// Defaults that AddressSanitizer reads at the start of a host process built
// with it; in a build without sanitizers nothing calls this.
//
// LLVM, with which PoCL compiles kernels, installs an alternate signal stack of
// its own on the threads that build programs; ASan, finishing such a thread,
// would unmap that stack as if it were its own and abort. Every process that
// hosts the module runs PoCL, so the host carries the option once for all.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "use_sigaltstack=0";
}
