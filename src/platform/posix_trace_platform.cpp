// The trace channel's operations on POSIX systems.  Texts cross to the
// system in the current locale's multibyte encoding, which stands in for
// the ANSI code page; lengths are counted in UTF-16 units, which are
// characters for everything outside the supplementary planes.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/posix_trusted_file.h"
#include "platform/trace_platform.h"
#include "platform/utf16.h"

namespace fadetype {
namespace {

// Room for a path of 260 UTF-16 units in any multibyte encoding.
constexpr std::size_t kTracePathBytes = 260 * MB_LEN_MAX;

// The UTF-16 units of a multibyte text, written to `out` unless it is
// null; -1 when the text is not valid in the current locale.
long decodeMultibyte(const char *text, char16_t *out) {
    std::mbstate_t state{};
    long units = 0;
    const char *end = text;
    while (*end) ++end;
    while (text < end) {
        wchar_t c;
        const std::size_t used = std::mbrtowc(&c, text, static_cast<std::size_t>(end - text), &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) return -1;
        text += used;
        if (out) writeCodePoint(static_cast<char32_t>(c), out + units);
        units += unitsOf(static_cast<char32_t>(c));
    }
    return units;
}

// Converts a terminated UTF-16 text to multibyte text with its terminator
// in at most `room` bytes.  A character the locale cannot express becomes
// '?' when `substitute` is set and fails the conversion otherwise; a
// character that does not fit ends it.  Returns false when the text was
// not converted whole; the output is terminated whenever `room` > 0.
bool encodeMultibyte(const char16_t *text, char *out, std::size_t room, bool substitute) {
    if (room == 0) return false;
    std::mbstate_t state{};
    std::size_t used = 0;
    bool whole = true;
    while (*text) {
        char bytes[MB_LEN_MAX];
        std::size_t count = std::wcrtomb(bytes, static_cast<wchar_t>(readCodePoint(text)), &state);
        if (count == static_cast<std::size_t>(-1)) {
            if (!substitute) {
                whole = false;
                break;
            }
            state = std::mbstate_t{};
            bytes[0] = '?';
            count = 1;
        }
        if (count > room - 1 - used) {
            whole = false;
            break;
        }
        for (std::size_t k = 0; k < count; ++k) out[used++] = bytes[k];
    }
    out[used] = 0;
    return whole;
}

}  // namespace

constinit SystemTracePlatform systemTracePlatform;

// TMPDIR when it is set and not empty, else /tmp; a missing separator at
// its end is added.  A directory the locale cannot decode counts as none.
uint32_t SystemTracePlatform::tempDirectory(uint32_t room, char16_t *buffer) {
    const char *directory = std::getenv("TMPDIR");
    if (!directory || !*directory) directory = "/tmp/";
    const long units = decodeMultibyte(directory, nullptr);
    if (units <= 0) return 0;
    std::size_t last = 0;
    while (directory[last + 1]) ++last;
    const bool needsSeparator = directory[last] != '/';
    const unsigned long length = static_cast<unsigned long>(units) + (needsSeparator ? 1 : 0);
    if (length + 1 > room) return static_cast<uint32_t>(length + 1);
    decodeMultibyte(directory, buffer);
    if (needsSeparator) buffer[units] = u'/';
    buffer[length] = 0;
    return static_cast<uint32_t>(length);
}

void SystemTracePlatform::append(char16_t *buffer, const char16_t *text) {
    while (*buffer) ++buffer;
    while ((*buffer++ = *text++) != 0) {
    }
}

// Loads only a file that no other user can have written (see
// posix_trusted_file.h), and loads the very file that was checked.
LibraryHandle SystemTracePlatform::load(const char16_t *path) {
    char name[kTracePathBytes];
    if (!encodeMultibyte(path, name, sizeof name, false)) return nullptr;
    const int fd = openTrustedLibrary(name);
    if (fd < 0) return nullptr;
    char byDescriptor[32];
    std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fd);
    LibraryHandle library = dlopen(byDescriptor, RTLD_NOW | RTLD_LOCAL);
    close(fd);
    return library;
}

// dlsym would read a null handle as the whole process's scope; an empty
// handle has no entries here.
void *SystemTracePlatform::lookUp(LibraryHandle library, const char *name) {
    return library ? dlsym(library, name) : nullptr;
}

void SystemTracePlatform::release(LibraryHandle library) {
    if (library) dlclose(library);
}

void SystemTracePlatform::toAnsi(const char16_t *text, int room, char *buffer) {
    if (room > 0) encodeMultibyte(text, buffer, static_cast<std::size_t>(room), true);
}

// The entry of this module's own part of the exit-time list, which runs
// when the module is unloaded (or the process ends).  atexit called from a
// shared object means exactly this, but a runtime that interposes atexit
// (the thread sanitizer's does) files the routine for the end of the
// process instead, when the module may be long gone; so it is asked for
// explicitly.
extern "C" int __cxa_atexit(void (*routine)(void *), void *argument, void *module);
extern "C" void *__dso_handle;

namespace {
void runExitRoutine(void *routine) { reinterpret_cast<void (*)()>(routine)(); }
}  // namespace

void SystemTracePlatform::atExit(void (*routine)()) {
    __cxa_atexit(runExitRoutine, reinterpret_cast<void *>(routine), &__dso_handle);
}

}  // namespace fadetype
