// Names and messages where the tools meet the system.  Inside the tools a
// file name or a message is a std::string of UTF-8.  On Windows it crosses
// to the system as UTF-16 here: the command line is read wide, every file is
// opened and every module loaded through the wide API, and a console gets
// its text through the wide console API; a pipe or a file gets the UTF-8
// bytes.  UTF-16 that is not well formed (a lone surrogate, which Windows
// allows in a file name) is carried in the UTF-8 form of its code unit, so
// every name Windows can give comes back to Windows unchanged.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifdef __MINGW32__
#define HOSTKIT_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define HOSTKIT_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace hostkit {

// The path a UTF-8 name stands for, and back: std::filesystem on Windows
// would take and give a std::string in the ANSI code page.
std::filesystem::path pathFromUtf8(const std::string &name);
std::string utf8FromPath(const std::filesystem::path &path);

// Makes the folder `name` and the folders above it that are missing; ""
// when it is there, else why not.  On Windows beyond MAX_PATH too.
std::string createDirectories(const std::string &name);
// Removes the file `name` if it is there (nothing to report: a leftover).
void removeFile(const std::string &name);

// Writes UTF-8 text to `stream`: on a Windows console as UTF-16 through
// WriteConsoleW (the stream flushed first, so the order stays), anywhere
// else as the bytes.
void writeText(std::FILE *stream, std::string_view text);
// printf into writeText.
void printText(std::FILE *stream, const char *format, ...) HOSTKIT_PRINTF_FORMAT(2, 3);

#ifdef _WIN32
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The name to give the wide API for the UTF-8 path `name`: its UTF-16, made
// absolute and given the \\?\ prefix when it is longer than a plain path
// may be (MAX_PATH, less the room CreateDirectoryW keeps for a file name),
// so that every length Windows allows works.
std::wstring systemPath(const std::string &name);

// The system's words for a Windows error code in UTF-8, and its number:
// "The specified module could not be found. (Windows error 126)".
std::string windowsErrorText(unsigned long code);

// The arguments of a wide entry point in UTF-8.
std::vector<std::string> utf8Arguments(int argc, wchar_t **argv);
#endif

}  // namespace hostkit
