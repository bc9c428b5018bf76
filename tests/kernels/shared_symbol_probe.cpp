// An object that breaks the AVX2 rule on purpose: an inline function whose
// address is taken, so the object holds a copy the linker may merge with
// another's (a weak symbol in ELF, a COMDAT section in COFF).  The test
// kernel_avx2_symbols_probe runs the AVX2 check on it and passes only when
// the check reports this symbol.
inline int twiceShared(int x) { return 2 * x; }

int (*sharedSymbolProbe())(int) { return &twiceShared; }
