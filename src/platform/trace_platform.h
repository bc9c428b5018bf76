// What the trace channel needs from the operating system, behind one small
// interface so that the channel's logic can run over a stand-in in tests.
// The module itself uses the one instance systemTracePlatform.
#pragma once

#include <cstdint>

namespace fadetype {

// A loaded library; null when nothing is loaded.
using LibraryHandle = void *;

class TracePlatform {
public:
    // Writes the user's temporary directory, ending in a path separator and
    // terminated, into `buffer` when its length plus the terminator fits
    // `room` units, and returns that length.  When it does not fit, writes
    // nothing and returns the room it would need (terminator included, so
    // above `room`).  Returns 0 when there is no such directory.
    virtual uint32_t tempDirectory(uint32_t room, char16_t *buffer) = 0;

    // Appends the terminated `text` to the terminated text in `buffer`.
    virtual void append(char16_t *buffer, const char16_t *text) = 0;

    // Loads the library at `path`; null when it cannot be loaded.
    virtual LibraryHandle load(const char16_t *path) = 0;

    // The address of the entry `name` of `library`, or null.
    virtual void *lookUp(LibraryHandle library, const char *name) = 0;

    // Releases `library`; has no effect on a null handle.
    virtual void release(LibraryHandle library) = 0;

    // Converts the terminated `text`, terminator included, to 8-bit text in
    // the ANSI code page, writing at most `room` bytes into `buffer`.
    virtual void toAnsi(const char16_t *text, int room, char *buffer) = 0;

    // Adds `routine` to the exit-time list: it runs when the module is
    // unloaded or the process ends.
    virtual void atExit(void (*routine)()) = 0;

protected:
    // Platforms are never destroyed through this interface; a trivial
    // destructor keeps the module's instance free of start-up code.
    constexpr TracePlatform() = default;
    ~TracePlatform() = default;
};

// The running system's implementation, defined by the platform's source.
class SystemTracePlatform final : public TracePlatform {
public:
    constexpr SystemTracePlatform() = default;
    uint32_t tempDirectory(uint32_t room, char16_t *buffer) override;
    void append(char16_t *buffer, const char16_t *text) override;
    LibraryHandle load(const char16_t *path) override;
    void *lookUp(LibraryHandle library, const char *name) override;
    void release(LibraryHandle library) override;
    void toAnsi(const char16_t *text, int room, char *buffer) override;
    void atExit(void (*routine)()) override;
};

// The one instance; constant-initialised, so it exists without start-up code.
extern SystemTracePlatform systemTracePlatform;

}  // namespace fadetype
