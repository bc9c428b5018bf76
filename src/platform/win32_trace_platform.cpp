// The trace channel's operations on Windows.  wchar_t is a UTF-16 unit
// there, so texts pass to the wide API as they are.
#include <windows.h>

#include <cstdlib>

#include "platform/trace_platform.h"

namespace fadetype {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide texts are UTF-16 on Windows");

const wchar_t *wide(const char16_t *text) { return reinterpret_cast<const wchar_t *>(text); }
wchar_t *wide(char16_t *text) { return reinterpret_cast<wchar_t *>(text); }

}  // namespace

constinit SystemTracePlatform systemTracePlatform;

uint32_t SystemTracePlatform::tempDirectory(uint32_t room, char16_t *buffer) {
    return GetTempPathW(room, wide(buffer));
}

void SystemTracePlatform::append(char16_t *buffer, const char16_t *text) { lstrcatW(wide(buffer), wide(text)); }

LibraryHandle SystemTracePlatform::load(const char16_t *path) { return LoadLibraryW(wide(path)); }

// A null handle goes to GetProcAddress as it is.
void *SystemTracePlatform::lookUp(LibraryHandle library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// On a null handle FreeLibrary fails and changes nothing.
void SystemTracePlatform::release(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

void SystemTracePlatform::toAnsi(const char16_t *text, int room, char *buffer) {
    WideCharToMultiByte(CP_ACP, 0, wide(text), -1, buffer, room, nullptr, nullptr);
}

// In a DLL the runtime keeps this list per module and runs it when the
// module is detached.
void SystemTracePlatform::atExit(void (*routine)()) { std::atexit(routine); }

}  // namespace fadetype
