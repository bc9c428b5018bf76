#include "io/conversion_hint.h"

#include <string_view>

namespace transhost {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

// Characters no shell gives a meaning to, so a name of only these needs no
// quotes.
bool isPlain(std::string_view name) {
    for (const char c : name) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && std::string_view("_-.:+=/").find(c) == std::string_view::npos &&
            kSeparators.find(c) == std::string_view::npos)
            return false;
    }
    return !name.empty();
}

std::string replaced(std::string_view text, char c, std::string_view by) {
    std::string out;
    for (const char t : text) {
        if (t == c)
            out.append(by);
        else
            out.push_back(t);
    }
    return out;
}

struct ShellWord {
    std::string text;
    bool powerShellOnly = false;
};

// `name` as one word that the shell takes literally.  sh: in single quotes,
// each quote in it as '\''.  Windows: in double quotes, which cmd and
// PowerShell both take literally unless the name holds % (cmd's variables),
// $ or ` (PowerShell's); such a name goes in PowerShell's single quotes
// (each quote in it doubled), as no quoting serves both.  A Windows name
// cannot hold a double quote.
ShellWord shellWord(std::string_view name) {
    if (isPlain(name)) return {std::string(name)};
#ifdef _WIN32
    if (name.find_first_of("%$`\"") == std::string_view::npos) return {"\"" + std::string(name) + "\""};
    return {"'" + replaced(name, '\'', "''") + "'", true};
#else
    return {"'" + replaced(name, '\'', "'\\''") + "'"};
#endif
}

// The y4m's name: the clip's, in the current folder, with .y4m for its
// extension (never the clip's own name, and never one ffmpeg could take for
// an option).
std::string y4mName(const std::string &path) {
    const std::size_t slash = path.find_last_of(kSeparators);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    if (stem.empty()) stem = "clip";
    std::string name = stem + ".y4m";
    if (name == base) name = stem + "-converted.y4m";
    return name[0] == '-' ? "./" + name : name;
}

}  // namespace

std::string y4mConversionHint(const std::string &path) {
    const std::string reads = "; transhost reads y4m clips (8-bit 4:2:0), which ffmpeg ";
    if (path == "-") return reads + "writes to a pipe: ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe -";
    const ShellWord input = shellWord(path), output = shellWord(y4mName(path));
    return reads + "makes: ffmpeg -i " + input.text + " -pix_fmt yuv420p " + output.text +
           (input.powerShellOnly || output.powerShellOnly ? " (quoted for PowerShell)" : "");
}

}  // namespace transhost
