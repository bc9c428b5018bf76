/*
 * Carries text between the tools, which hold it as UTF-8, and the operating system. On Windows
 * names pass through wideFromUtf8 and utf8FromWide, which bring a lone surrogate across and back
 * unchanged, and systemPath readies long names for the file calls; elsewhere the bytes go through
 * as they are. printText is common to both: it formats the text and leaves the output to the
 * platform's writeText.
 */
#include "hostkit/system_text.h"

#include <algorithm>
#include <cstdarg>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <system_error>
#endif

namespace hostkit {

#ifdef _WIN32

namespace {

// Windows' own conversions replace a lone surrogate, and the three bytes
// that carry one in UTF-8, by U+FFFD.  A file name may hold one, so those
// are converted here, and everything between them by the system (which
// replaces what is not UTF-8 by U+FFFD).
void appendSystemWide(std::wstring &out, std::string_view text) {
    // The conversion call treats a length of 0 as an error, and an empty stretch is common here,
    // as when a text starts with a surrogate.
    if (text.empty()) return;
    const int size = static_cast<int>(text.size());
    // The first call only measures; the second fills the space that was added to `out`.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data() + at, units);
}

void appendSystemUtf8(std::string &out, std::wstring_view text) {
    if (text.empty()) return;
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data() + at, bytes, nullptr, nullptr);
}

// ED A0..BF 80..BF: a surrogate code unit in the form UTF-8 gives U+D800..U+DFFF.
bool carriesSurrogate(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    return i + 3 <= text.size() && byte(i) == 0xED && (byte(i + 1) & 0xE0) == 0xA0 && (byte(i + 2) & 0xC0) == 0x80;
}

bool isHighSurrogate(wchar_t u) { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(wchar_t u) { return u >= 0xDC00 && u < 0xE000; }

}  // namespace

// `start` is the first byte not yet converted. Text before a carried surrogate goes to the system
// in one stretch, and the surrogate is put together here. No well-formed sequence is cut, because
// ED can only be a lead byte.
std::wstring wideFromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!carriesSurrogate(text, i)) continue;
        appendSystemWide(out, text.substr(start, i - start));
        // Puts the ten low bits back under the fixed top: ED A0 BD gives 0xD000 | 0x20 << 6 | 0x3D
        // = 0xD83D.
        out += static_cast<wchar_t>(0xD000 | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
        start = i + 3;
        // Together with the loop's own step this passes all three bytes.
        i += 2;
    }
    appendSystemWide(out, text.substr(start));
    return out;
}

std::string utf8FromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t u = text[i];
        // A proper pair stays in the pending stretch, where the system turns it into one four-byte
        // sequence.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        if (!isHighSurrogate(u) && !isLowSurrogate(u)) continue;
        appendSystemUtf8(out, text.substr(start, i - start));
        // The reverse of the step in wideFromUtf8: D83D becomes ED A0 BD.
        out += static_cast<char>(0xED);
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
        start = i + 1;
    }
    appendSystemUtf8(out, text.substr(start));
    return out;
}

std::wstring systemPath(const std::string &name) {
    const std::wstring wide = wideFromUtf8(name);
    // CreateDirectoryW takes no more than MAX_PATH - 12 without the prefix.
    constexpr std::size_t kPlainUnits = MAX_PATH - 12;
    // With MAX_PATH at 260, names of 248 units or more go on to get the prefix; one that has it
    // already is returned as it is.
    if (wide.size() < kPlainUnits || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    // The prefix switches off the system's handling of relative names, "." and forward slashes, so
    // the name must be made absolute first. This call returns the size with the terminator and the
    // next one the length without it, so `got >= needed` means the path did not fit after all. On
    // failure the plain name is returned, and the file call that uses it reports the error.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return wide;
    full.resize(got);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

std::string windowsErrorText(unsigned long code) {
    wchar_t *words = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `words`, hence the
    // cast of its address; LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 in
    // the text, as no arguments are given for them.
    const DWORD units = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::string text = units && words ? utf8FromWide(std::wstring_view(words, units)) : std::string();
    if (words) LocalFree(words);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // "%1 is not a valid Win32 application.": the insert is the file, which
    // the message names already.
    for (std::size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, "the file");
    if (text.empty()) text = "unknown error";
    return text + " (Windows error " + std::to_string(code) + ")";
}

std::vector<std::string> utf8Arguments(int argc, wchar_t **argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
    return arguments;
}

std::filesystem::path pathFromUtf8(const std::string &name) { return std::filesystem::path(wideFromUtf8(name)); }
std::string utf8FromPath(const std::filesystem::path &path) { return utf8FromWide(path.native()); }

std::string createDirectories(const std::string &name) {
    // Each folder on the way, from the first below the root; only the last
    // one's failure counts (the ones above may exist, or be a drive).
    for (std::size_t at = name.find_first_of("/\\", 1);; at = name.find_first_of("/\\", at + 1)) {
        // Separators at the end do not start another folder: for "a/b/" the second round is the
        // last and takes the whole name.
        const bool last = at == std::string::npos || name.find_first_not_of("/\\", at) == std::string::npos;
        const std::string folder = last ? name : name.substr(0, at);
        if (!CreateDirectoryW(systemPath(folder).c_str(), nullptr) && last) {
            // Saved first, because the attribute query below can replace it. A folder that exists
            // already counts as success, while a file of that name leaves the error standing.
            const DWORD code = GetLastError();
            const DWORD attributes = GetFileAttributesW(systemPath(folder).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
            return windowsErrorText(code);
        }
        if (last) return "";
    }
}

void removeFile(const std::string &name) { DeleteFileW(systemPath(name).c_str()); }

void writeText(std::FILE *stream, std::string_view text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which then gets the UTF-8 bytes as they are; a
    // console gets UTF-16 instead, so its code page does not matter.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // WriteConsoleW bypasses the stream's buffer, so text still waiting there must go out first to
    // keep the order.
    std::fflush(stream);
    const std::wstring wide = wideFromUtf8(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        // A call may write less than the chunk, and the loop goes on from there; stopping at 0
        // written keeps it from running forever.
        if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) return;
        done += written;
    }
}

#else

std::filesystem::path pathFromUtf8(const std::string &name) { return std::filesystem::path(name); }
std::string utf8FromPath(const std::filesystem::path &path) { return path.native(); }

std::string createDirectories(const std::string &name) {
    std::error_code ec;
    std::filesystem::create_directories(name, ec);
    // A folder that exists already sets no error, so it gives the empty text that means success.
    return ec ? ec.message() : "";
}

// The result is dropped, so a file that is missing or cannot be removed goes unnoticed by the
// caller.
void removeFile(const std::string &name) { unlink(name.c_str()); }

void writeText(std::FILE *stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

#endif

void printText(std::FILE *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // Measuring uses up `args`, so the second pass needs a copy taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // Empty output and a formatting error, which is negative, both print nothing.
    if (length > 0) {
        // One byte more for the terminator that vsnprintf writes; the resize afterwards takes it
        // off again.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
        writeText(stream, text);
    }
    va_end(again);
}

}  // namespace hostkit
