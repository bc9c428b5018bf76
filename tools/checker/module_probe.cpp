#include "checker/module_probe.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "checker/export_table.h"
#include "hostkit/module_catalogue.h"
#include "hostkit/module_loader.h"

namespace transhost {
namespace {

constexpr const char *kEntryNames[] = {"GetTransType", "GetTransCount", "GetTransInfo"};

// At most `limit` of the words, then how many more there are.
std::string joined(const std::vector<std::string> &words, std::size_t limit = 16) {
    std::string out;
    for (std::size_t i = 0; i < words.size() && i < limit; ++i) out += (i ? ", " : "") + words[i];
    if (words.size() > limit) out += " and " + std::to_string(words.size() - limit) + " more";
    return out;
}

// Problems of one descriptor, each with how much it matters.
struct Problems {
    std::vector<std::string> failures, warnings;
};

// Whether `units` hold a terminator within `capacity`, and zeros after it.
void checkText(const char16_t *units, std::size_t capacity, const char *what, Problems &problems, bool &terminated) {
    const char16_t *end = std::find(units, units + capacity, u'\0');
    terminated = end != units + capacity;
    if (!terminated) {
        problems.failures.push_back(std::string(what) + " not terminated within its " + std::to_string(capacity) + " units");
        return;
    }
    if (end == units) problems.failures.push_back(std::string(what) + " empty");
    for (const char16_t *u = units; u < end; ++u) {
        const bool high = *u >= 0xD800 && *u < 0xDC00, low = *u >= 0xDC00 && *u < 0xE000;
        if (*u < 0x20 || (*u >= 0x7F && *u < 0xA0)) {
            problems.failures.push_back(std::string(what) + " holds a control character");
            break;
        }
        if (low || (high && !(u + 1 < end && u[1] >= 0xDC00 && u[1] < 0xE000))) {
            problems.failures.push_back(std::string(what) + " holds an unpaired surrogate");
            break;
        }
        if (high) ++u;
    }
    if (std::any_of(end, units + capacity, [](char16_t u) { return u != 0; }))
        problems.warnings.push_back(std::string(what) + " not zero-filled after its end");
}

// A GUID without braces: 8-4-4-4-12 hexadecimal digits.
bool isGuid(const std::string &id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

std::string lowered(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The category: terminated within kMaxCategoryBytes and made of printable
// characters (UTF-8 above ASCII allowed).
void checkCategory(const char *category, ChildChannel &channel) {
    if (!category) {
        channel.result(CheckStatus::Fail, CheckSection::Catalogue, "GetTransType returned null");
        return;
    }
    const std::size_t length = strnlen(category, hostkit::kMaxCategoryBytes + 1);
    if (length > hostkit::kMaxCategoryBytes) {
        channel.result(CheckStatus::Fail, CheckSection::Catalogue,
                       "the category text is not terminated within " + std::to_string(hostkit::kMaxCategoryBytes) + " bytes");
        return;
    }
    const bool printable = length > 0 && std::all_of(category, category + length, [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F;
    });
    channel.result(printable ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   printable ? "category \"" + std::string(category) + "\": terminated and printable"
                             : std::string("the category text is empty or holds control characters"));
}

void probeCatalogue(const hostkit::LoadedModule &module, ChildChannel &channel) {
    std::vector<std::string> unstable;
    channel.step(-1, CheckSection::Catalogue, "calling GetTransType");
    const char *category = module.getTransType();
    checkCategory(category, channel);
    if (module.getTransType() != category) unstable.push_back("GetTransType");

    channel.step(-1, CheckSection::Catalogue, "calling GetTransCount");
    const int32_t count = module.getTransCount();
    if (module.getTransCount() != count) unstable.push_back("GetTransCount");
    if (count < 1 || count > hostkit::kMaxTransitions) {
        channel.result(CheckStatus::Fail, CheckSection::Catalogue,
                       "GetTransCount returned " + std::to_string(count) + ", not a count in 1.." +
                           std::to_string(hostkit::kMaxTransitions));
        return;
    }
    channel.result(CheckStatus::Pass, CheckSection::Catalogue, "count " + std::to_string(count) + ": within 1.." + std::to_string(hostkit::kMaxTransitions));

    std::vector<std::string> names, ids;
    for (int32_t i = 0; i < count; ++i) {
        channel.step(-1, CheckSection::Catalogue, "calling GetTransInfo(" + std::to_string(i) + ")");
        const TransInfo *info = module.getTransInfo(i);
        const std::string which = "descriptor " + std::to_string(i);
        if (!info) {
            channel.result(CheckStatus::Fail, CheckSection::Catalogue,
                           which + ": GetTransInfo returned null, though the count is " + std::to_string(count));
            continue;
        }
        if (module.getTransInfo(i) != info) unstable.push_back("GetTransInfo(" + std::to_string(i) + ")");
        channel.step(-1, CheckSection::Catalogue, "reading " + which);
        Problems problems;
        bool nameTerminated = false, idTerminated = false;
        checkText(info->name, 64, "name", problems, nameTerminated);
        checkText(info->id, 128, "identifier", problems, idTerminated);
        const std::string name = nameTerminated ? hostkit::utf8FromUtf16(info->name, 64) : "#" + std::to_string(i);
        const std::string id = idTerminated ? hostkit::utf8FromUtf16(info->id, 128) : std::string();
        if (idTerminated && !id.empty() && !isGuid(id))
            problems.failures.push_back("identifier \"" + id + "\" is not a GUID without braces");
        if (!info->proc) problems.failures.push_back("no render routine");
        if (info->reservedA != 0 || info->reservedB != 0) problems.failures.push_back("reserved words not 0");
        if (nameTerminated) names.push_back(name);
        if (idTerminated) ids.push_back(lowered(id));

        const std::string title = which + " \"" + name + "\"" + (id.empty() ? "" : " (" + id + ")");
        if (problems.failures.empty() && problems.warnings.empty())
            channel.result(CheckStatus::Pass, CheckSection::Catalogue,
                           title + ": name and identifier terminated and zero-filled, reserved words 0, render routine set");
        if (!problems.failures.empty())
            channel.result(CheckStatus::Fail, CheckSection::Catalogue, title + ": " + joined(problems.failures));
        if (!problems.warnings.empty())
            channel.result(CheckStatus::Warn, CheckSection::Catalogue, title + ": " + joined(problems.warnings));
        if (info->proc) channel.transition(i, name);
    }

    std::vector<std::string> answered;
    for (const int32_t outside : {int32_t{-1}, count, INT32_MIN, INT32_MAX}) {
        channel.step(-1, CheckSection::Catalogue, "calling GetTransInfo(" + std::to_string(outside) + ")");
        if (module.getTransInfo(outside)) answered.push_back(std::to_string(outside));
    }
    channel.result(answered.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   answered.empty() ? "indices outside 0.." + std::to_string(count - 1) + " (-1, " + std::to_string(count) +
                                          ", INT32_MIN, INT32_MAX) give null"
                                    : "GetTransInfo gives a descriptor for index " + joined(answered) +
                                          ", outside 0.." + std::to_string(count - 1));

    const auto duplicates = [](std::vector<std::string> words) {
        std::sort(words.begin(), words.end());
        std::vector<std::string> repeated;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] == words[i - 1] && (repeated.empty() || repeated.back() != words[i])) repeated.push_back(words[i]);
        return repeated;
    };
    const std::vector<std::string> sameNames = duplicates(names), sameIds = duplicates(ids);
    channel.result(sameNames.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   sameNames.empty() ? "names unique" : "names given twice: " + joined(sameNames));
    channel.result(sameIds.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   sameIds.empty() ? "identifiers unique (ignoring case)" : "identifiers given twice: " + joined(sameIds));
    channel.result(unstable.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   unstable.empty() ? "category, count and descriptor addresses the same on a second call"
                                    : "a second call gives another answer: " + joined(unstable));
}

}  // namespace

void probeModule(const std::string &modulePath, ChildChannel &channel) {
    channel.step(-1, CheckSection::Exports, "loading the module");
    const hostkit::LoadedModule module(modulePath);
    void *handle = module.nativeHandle();
    if (!handle) {
        channel.result(CheckStatus::Fail, CheckSection::Exports, "cannot load the module: " + module.error());
        channel.done();
        return;
    }
    channel.step(-1, CheckSection::Exports, "looking up the exports");
    std::vector<std::string> missing;
    for (const char *name : kEntryNames)
        if (!resolveExport(handle, name)) missing.push_back(name);
    channel.result(missing.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Exports,
                   missing.empty() ? "GetTransType, GetTransCount and GetTransInfo resolve by name"
                                   : "not exported: " + joined(missing));
#ifdef _WIN32
    std::vector<std::string> wrongOrdinals;
    for (unsigned k = 0; k < 3; ++k)
        if (!resolveOrdinal(handle, k + 1) || resolveOrdinal(handle, k + 1) != resolveExport(handle, kEntryNames[k]))
            wrongOrdinals.push_back(std::to_string(k + 1) + " (" + kEntryNames[k] + ")");
    // Hosts that look the entries up by ordinal need them numbered; the
    // linker numbers names alphabetically unless a .def file says otherwise.
    const std::string ordinalFix =
        "; export them through a .def file among the module's sources: EXPORTS GetTransType @1 GetTransCount @2 "
        "GetTransInfo @3 (the SDK's fadetype.def)";
    channel.result(wrongOrdinals.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Exports,
                   wrongOrdinals.empty() ? "ordinals 1, 2, 3 resolve to GetTransType, GetTransCount, GetTransInfo"
                                         : "ordinals that do not resolve to their entry: " + joined(wrongOrdinals) +
                                               ordinalFix);
#endif
    std::vector<std::string> exported;
    std::string error;
    if (!readExportedNames(handle, exported, error)) {
        channel.result(CheckStatus::Warn, CheckSection::Exports, "cannot list the other exports: " + error);
    } else {
        std::vector<std::string> others;
        for (const std::string &name : exported)
            if (std::find(std::begin(kEntryNames), std::end(kEntryNames), name) == std::end(kEntryNames)) others.push_back(name);
        channel.result(others.empty() ? CheckStatus::Pass : CheckStatus::Warn, CheckSection::Exports,
                       others.empty() ? "nothing else exported"
                                      : "also exported: " + joined(others));
    }
    if (missing.empty()) probeCatalogue(module, channel);
    channel.done();
}

}  // namespace transhost
