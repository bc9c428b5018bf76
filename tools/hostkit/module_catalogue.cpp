#include "hostkit/module_catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace hostkit {
namespace {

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

bool equalIgnoringAsciiCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string utf8FromUtf16(const char16_t *units, std::size_t capacity) {
    std::string out;
    for (std::size_t i = 0; i < capacity && units[i] != 0; ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < capacity && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u >= 0xD800 && u < 0xE000 ? char32_t{0xFFFD} : char32_t{u});
        }
    }
    return out;
}

const Transition *ModuleCatalogue::find(const std::string &nameOrIndex) const {
    for (const Transition &t : transitions)
        if (t.name == nameOrIndex) return &t;
    const Transition *match = nullptr;
    for (const Transition &t : transitions) {
        if (!equalIgnoringAsciiCase(t.name, nameOrIndex)) continue;
        if (match) return nullptr;  // ambiguous
        match = &t;
    }
    if (match) return match;
    int32_t index = -1;
    const char *end = nameOrIndex.data() + nameOrIndex.size();
    const auto [last, ec] = std::from_chars(nameOrIndex.data(), end, index);
    if (ec != std::errc() || last != end || index < 0 || index >= static_cast<int32_t>(transitions.size()))
        return nullptr;
    return &transitions[static_cast<std::size_t>(index)];
}

bool readCatalogue(const LoadedModule &module, ModuleCatalogue &catalogue, std::string &error) {
    if (!module.ok()) {
        error = module.error();
        return false;
    }
    const char *category = module.getTransType();
    if (!category) {
        error = "GetTransType returned null";
        return false;
    }
    const char *categoryEnd = category;
    while (*categoryEnd && static_cast<std::size_t>(categoryEnd - category) < kMaxCategoryBytes) ++categoryEnd;
    if (*categoryEnd) {
        error = "the category text is longer than " + std::to_string(kMaxCategoryBytes) + " bytes";
        return false;
    }
    const int32_t count = module.getTransCount();
    if (count < 1 || count > kMaxTransitions) {
        error = "GetTransCount returned " + std::to_string(count) + ", not a count in 1.." +
                std::to_string(kMaxTransitions);
        return false;
    }
    ModuleCatalogue read;
    read.category.assign(category, categoryEnd);
    for (int32_t i = 0; i < count; ++i) {
        const TransInfo *info = module.getTransInfo(i);
        const std::string which = "descriptor " + std::to_string(i);
        if (!info) {
            error = "GetTransInfo(" + std::to_string(i) + ") returned null although the count is " +
                    std::to_string(count);
            return false;
        }
        if (!info->proc) {
            error = which + " has no render routine";
            return false;
        }
        if (!terminatedWithin(info->name, 64) || !terminatedWithin(info->id, 128) || info->name[0] == 0) {
            error = which + " has an empty or unterminated name or identifier";
            return false;
        }
        read.transitions.push_back({i, utf8FromUtf16(info->name, 64), utf8FromUtf16(info->id, 128), info->proc});
    }
    catalogue = std::move(read);
    return true;
}

}  // namespace hostkit
