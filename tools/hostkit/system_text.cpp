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

std::wstring wideFromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                                 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms and points beyond U+10FFFF are not UTF-8; a
        // surrogate's three bytes are the lone code unit they carry.
        if (whole && ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF))))
            whole = false;
        if (!whole) {
            out += L'\xFFFD';
            ++i;
            continue;
        }
        if (point >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(point);
        }
        i += length;
    }
    return out;
}

std::string utf8FromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = static_cast<char16_t>(text[i]);
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return out;
}

std::wstring systemPath(const std::string &name) {
    const std::wstring wide = wideFromUtf8(name);
    // CreateDirectoryW takes no more than MAX_PATH - 12 without the prefix.
    constexpr std::size_t kPlainUnits = MAX_PATH - 12;
    if (wide.size() < kPlainUnits || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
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
        const bool last = at == std::string::npos || name.find_first_not_of("/\\", at) == std::string::npos;
        const std::string folder = last ? name : name.substr(0, at);
        if (!CreateDirectoryW(systemPath(folder).c_str(), nullptr) && last) {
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
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush(stream);
    const std::wstring wide = wideFromUtf8(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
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
    return ec ? ec.message() : "";
}

void removeFile(const std::string &name) { unlink(name.c_str()); }

void writeText(std::FILE *stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

#endif

void printText(std::FILE *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
        writeText(stream, text);
    }
    va_end(again);
}

}  // namespace hostkit
