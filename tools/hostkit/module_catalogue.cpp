/*
 * Reads a loaded module's answers into a catalogue of its own and looks transitions up in it.
 * readCatalogue asks for the category, the count and then the descriptors by index, and passes
 * what it gets to the matching check function. The checks only append to a problem list and decide
 * nothing; the caller judges by severity, and readCatalogue gives up once an Unusable problem is
 * on the list. Names and identifiers come as fixed-size UTF-16 arrays, are checked for a
 * terminator first and are stored as UTF-8.
 */
#include "hostkit/module_catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace hostkit {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; utf8FromUtf16 has replaced those
// before it calls. The lead byte tells the length and the bytes after it carry six bits each:
// U+20AC becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool terminatedWithin(const char16_t *units, std::size_t capacity) {
    return std::find(units, units + capacity, u'\0') != units + capacity;
}

}  // namespace

std::string utf8FromUtf16(const char16_t *units, std::size_t capacity) {
    std::string out;
    for (std::size_t i = 0; i < capacity && units[i] != 0; ++i) {
        const char16_t u = units[i];
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the array;
        // it then falls to the replacement branch. A pair adds up its two ten-bit halves: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < capacity && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u >= 0xD800 && u < 0xE000 ? char32_t{0xFFFD} : char32_t{u});
        }
    }
    return out;
}

// Tries an exact name, then a name without regard to ASCII case, then an index, so a transition
// whose name is "2" wins over the one at index 2. The result points into `transitions` and is void
// once that vector changes or goes away.
const Transition *ModuleCatalogue::find(const std::string &nameOrIndex) const {
    for (const Transition &t : transitions)
        if (t.name == nameOrIndex) return &t;
    // The whole list is searched even after a match, since a second one makes the name ambiguous.
    // That ends the search with null at once, without trying the text as an index.
    const Transition *match = nullptr;
    for (const Transition &t : transitions) {
        if (asciiLowered(t.name) != asciiLowered(nameOrIndex)) continue;
        if (match) return nullptr;  // ambiguous
        match = &t;
    }
    if (match) return match;
    int32_t index = -1;
    const char *end = nameOrIndex.data() + nameOrIndex.size();
    const auto [last, ec] = std::from_chars(nameOrIndex.data(), end, index);
    // from_chars skips no blanks and reports empty text as an error, while `last != end` refuses a
    // number with something after it, such as "3x". A value too large for int32_t sets `ec`.
    if (ec != std::errc() || last != end || index < 0 || index >= static_cast<int32_t>(transitions.size()))
        return nullptr;
    return &transitions[static_cast<std::size_t>(index)];
}

namespace {

void add(CatalogueProblems &problems, Severity severity, std::string text) {
    problems.push_back({severity, std::move(text)});
}

// A text field of `capacity` units: terminated (else unusable), not empty
// (unusable for `emptyUnusable`), no control characters or unpaired
// surrogates, zeros after the terminator.
void checkText(const char16_t *units, std::size_t capacity, const char *what, bool emptyUnusable,
               CatalogueProblems &problems) {
    const char16_t *end = std::find(units, units + capacity, u'\0');
    // Without a terminator there is no end to measure the text by, so the remaining checks are
    // left out.
    if (end == units + capacity) {
        add(problems, Severity::Unusable, std::string(what) + " not terminated within its " + std::to_string(capacity) + " units");
        return;
    }
    if (end == units) add(problems, emptyUnusable ? Severity::Unusable : Severity::Fault, std::string(what) + " empty");
    for (const char16_t *u = units; u < end; ++u) {
        const bool high = *u >= 0xD800 && *u < 0xDC00, low = *u >= 0xDC00 && *u < 0xE000;
        if (*u < 0x20 || (*u >= 0x7F && *u < 0xA0)) {
            add(problems, Severity::Fault, std::string(what) + " holds a control character");
            break;
        }
        // `end` is the terminator, so a high surrogate as the last unit of the text counts as
        // unpaired.
        if (low || (high && !(u + 1 < end && u[1] >= 0xDC00 && u[1] < 0xE000))) {
            add(problems, Severity::Fault, std::string(what) + " holds an unpaired surrogate");
            break;
        }
        // Steps over the low half of a valid pair, which the next round would otherwise report as
        // unpaired.
        if (high) ++u;
    }
    // Runs even when the loop above stopped early, so one text can yield both a Fault and this
    // Doubt. The range starts at the terminator, which is 0 itself and does no harm.
    if (std::any_of(end, units + capacity, [](char16_t u) { return u != 0; }))
        add(problems, Severity::Doubt, std::string(what) + " not zero-filled after its end");
}

// A GUID without braces: 8-4-4-4-12 hexadecimal digits.
bool isGuid(const std::string &id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The identifier is UTF-8 here and may hold bytes from 0x80 up; isxdigit is undefined for
        // a negative char, hence the cast.
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// The pointer leads into `problems`, so its text must be copied before the list is cleared or
// grows.
const CatalogueProblem *firstUnusable(const CatalogueProblems &problems) {
    const auto found = std::find_if(problems.begin(), problems.end(),
                                    [](const CatalogueProblem &p) { return p.severity == Severity::Unusable; });
    return found == problems.end() ? nullptr : &*found;
}

}  // namespace

void checkCategory(const char *category, CatalogueProblems &problems) {
    if (!category) {
        add(problems, Severity::Unusable, "GetTransType returned null");
        return;
    }
    // Looks at one byte more than the limit: a text of exactly kMaxCategoryBytes with its
    // terminator right after passes, while a result above the limit means that no terminator was
    // found.
    const std::size_t length = strnlen(category, kMaxCategoryBytes + 1);
    if (length > kMaxCategoryBytes) {
        add(problems, Severity::Unusable,
            "the category text is not terminated within " + std::to_string(kMaxCategoryBytes) + " bytes");
        return;
    }
    const bool printable = length > 0 && std::all_of(category, category + length, [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text is accepted; as plain char they could be negative
        // and fail the comparison with 0x20.
        return u >= 0x20 && u != 0x7F;
    });
    if (!printable) add(problems, Severity::Fault, "the category text is empty or holds control characters");
}

void checkCount(int32_t count, CatalogueProblems &problems) {
    if (count < 1 || count > kMaxTransitions)
        add(problems, Severity::Unusable,
            "GetTransCount returned " + std::to_string(count) + ", not a count in 1.." + std::to_string(kMaxTransitions));
}

void checkDescriptor(const TransInfo *info, int32_t index, int32_t count, CatalogueProblems &problems) {
    if (!info) {
        add(problems, Severity::Unusable,
            "GetTransInfo(" + std::to_string(index) + ") returned null, though the count is " + std::to_string(count));
        return;
    }
    checkText(info->name, 64, "name", true, problems);
    checkText(info->id, 128, "identifier", false, problems);
    // An empty or unterminated identifier has been reported by checkText already, so the GUID rule
    // is not held against it as well.
    if (terminatedWithin(info->id, 128) && info->id[0] != 0) {
        const std::string id = utf8FromUtf16(info->id, 128);
        if (!isGuid(id)) add(problems, Severity::Fault, "identifier \"" + id + "\" is not a GUID without braces");
    }
    if (!info->proc) add(problems, Severity::Unusable, "no render routine");
    if (info->reservedA != 0 || info->reservedB != 0) add(problems, Severity::Fault, "reserved words not 0");
}

bool readCatalogue(const LoadedModule &module, ModuleCatalogue &catalogue, std::string &error) {
    if (!module.ok()) {
        error = module.error();
        return false;
    }
    CatalogueProblems problems;
    const char *category = module.getTransType();
    checkCategory(category, problems);
    const int32_t count = problems.empty() ? module.getTransCount() : 0;
    if (problems.empty()) checkCount(count, problems);
    if (const CatalogueProblem *unusable = firstUnusable(problems)) {
        error = unusable->text;
        return false;
    }
    // Filled apart from `catalogue` and moved there after the last descriptor has passed, so a
    // failure leaves the caller's catalogue as it was.
    ModuleCatalogue read;
    read.category = category;
    for (int32_t i = 0; i < count; ++i) {
        const TransInfo *info = module.getTransInfo(i);
        // Starts afresh for this descriptor, so that a problem found below belongs to index i.
        problems.clear();
        checkDescriptor(info, i, count, problems);
        if (const CatalogueProblem *unusable = firstUnusable(problems)) {
            // The text for a null descriptor names the index itself and needs no prefix.
            error = info ? "descriptor " + std::to_string(i) + ": " + unusable->text : unusable->text;
            return false;
        }
        // The texts are copies, but `proc` is still an address inside the module: it may be called
        // only while the LoadedModule lives.
        read.transitions.push_back({i, utf8FromUtf16(info->name, 64), utf8FromUtf16(info->id, 128), info->proc});
    }
    catalogue = std::move(read);
    return true;
}

std::string asciiLowered(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes as many underscores: "Wipe É"
// gives "fadetype.wipe___", one for the blank and two for the letter.
std::string serviceName(const std::string &displayName) {
    std::string name = "fadetype.";
    for (const char c : displayName) {
        if (c >= 'A' && c <= 'Z')
            name.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            name.push_back(c);
        else
            name.push_back('_');
    }
    return name;
}

}  // namespace hostkit
