// The DLL's entry routine: every load, unload and thread notification
// succeeds, and nothing else happens in it.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
