// ThreadSanitizer builds only.  Its runtime exports an atexit that keeps
// routines until the process ends, and the module's atexit calls bind to
// it instead of the C library's per-library stub: a routine the module
// registers would then run after the module has been unloaded.  This
// definition does what the C library's stub does, so that the routine
// belongs to this library and runs when it is unloaded, as in production.
extern "C" {
extern void *__dso_handle;
int __cxa_atexit(void (*routine)(void *), void *argument, void *library);

__attribute__((visibility("hidden"))) int atexit(void (*routine)()) {
    return __cxa_atexit(reinterpret_cast<void (*)(void *)>(routine), nullptr, &__dso_handle);
}
}
