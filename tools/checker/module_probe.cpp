/*
 * Probes one loaded module: first its exports, then, if the three entries resolve, the catalogue
 * those entries describe. Verdicts go out through the channel as they are reached, so the ones
 * already sent do not depend on the probe getting to its end. Steps are announced before the first
 * call of each entry and before a descriptor is read, which ties a crash to what was being done.
 * The descriptor addresses and copies taken on the first pass are the reference for the later
 * comparisons, so that pass must come before the repeated calls.
 */
#include "checker/module_probe.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "checker/export_table.h"
#include "checker/host_state.h"
#include "hostkit/module_catalogue.h"
#include "hostkit/module_loader.h"

namespace checker {
namespace {

// The order matters: on Windows the entry at index k is expected at ordinal k + 1.
constexpr const char *kEntryNames[] = {"GetTransType", "GetTransCount", "GetTransInfo"};

// At most `limit` of the words, then how many more there are.
std::string joined(const std::vector<std::string> &words, std::size_t limit = 16) {
    std::string out;
    for (std::size_t i = 0; i < words.size() && i < limit; ++i) out += (i ? ", " : "") + words[i];
    // With a limit of 6 and nine words, six are written and then " and 3 more".
    if (words.size() > limit) out += " and " + std::to_string(words.size() - limit) + " more";
    return out;
}

// The problems of one answer as check lines: a FAIL with every fault, a
// WARN with every doubt, or a PASS saying `passed`.
void sendProblems(const hostkit::CatalogueProblems &problems, const std::string &title, const std::string &passed,
                  ChildChannel &channel) {
    std::vector<std::string> failures, warnings;
    // Whatever is not a doubt counts as a failure, including the unusable kind.
    for (const hostkit::CatalogueProblem &p : problems)
        (p.severity == hostkit::Severity::Doubt ? warnings : failures).push_back(p.text);
    const std::string prefix = title.empty() ? "" : title + ": ";
    // A PASS needs both lists empty. An answer with a fault and a doubt sends two lines, first the
    // FAIL and then the WARN.
    if (failures.empty() && warnings.empty()) channel.result(CheckStatus::Pass, CheckSection::Catalogue, prefix + passed);
    if (!failures.empty()) channel.result(CheckStatus::Fail, CheckSection::Catalogue, prefix + joined(failures));
    if (!warnings.empty()) channel.result(CheckStatus::Warn, CheckSection::Catalogue, prefix + joined(warnings));
}

// Separates an answer that must not be read from one that is merely faulty: a single unusable
// problem is enough. The category check relies on it before turning the pointer into a string.
bool unusable(const hostkit::CatalogueProblems &problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const hostkit::CatalogueProblem &p) { return p.severity == hostkit::Severity::Unusable; });
}

// The names that a host folding them into service names (the MLT module)
// or comparing them without letter case cannot tell apart: a WARN for each
// group of different names that fold together.
void checkFoldedNames(const std::vector<std::string> &names, ChildChannel &channel) {
    // Sorting the pairs puts equal service names next to each other, so one forward walk finds the
    // groups. If the first two of three entries share a service name, i = 0 gives end = 2 and one
    // warning; the walk goes on at 2, where a group of one is passed over.
    std::vector<std::pair<std::string, std::string>> folded;  // service name, display name
    for (const std::string &name : names) folded.emplace_back(hostkit::serviceName(name), name);
    std::sort(folded.begin(), folded.end());
    // Whole pairs are compared, so only identical display names collapse; different names with one
    // service name both stay.
    folded.erase(std::unique(folded.begin(), folded.end()), folded.end());  // the same name twice fails elsewhere
    bool any = false;
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t end = i + 1;
        while (end < folded.size() && folded[end].first == folded[i].first) ++end;
        if (end - i > 1) {
            std::vector<std::string> group;
            bool caseOnly = true;
            for (std::size_t k = i; k < end; ++k) {
                group.push_back("\"" + folded[k].second + "\"");
                // Each name is compared with the first of its group; one that differs by more than
                // case clears the flag for the whole group and drops that phrase from the warning.
                caseOnly = caseOnly && hostkit::foldCase(folded[k].second) == hostkit::foldCase(folded[i].second);
            }
            channel.result(CheckStatus::Warn, CheckSection::Catalogue,
                           "names " + joined(group) +
                               (caseOnly ? " differ only in letter case, and" : "") + " fold into one service name, " +
                               folded[i].first + ", in a host that maps names as the MLT module does: it offers only "
                               "the first");
            any = true;
        }
        i = end;
    }
    if (!any)
        channel.result(CheckStatus::Pass, CheckSection::Catalogue,
                       "names distinct also without letter case and as service names (fadetype.<name>)");
}

// What GetTransInfo(i) gave on its first call.
struct Descriptor {
    // Stays null for an index that answered null, and the later comparisons skip such an entry.
    const TransInfo *address = nullptr;
    // A copy by value, because the memory behind the address belongs to the module and may be
    // rewritten by its next call.
    TransInfo content{};
};

// Works through category, count, descriptors, a second round of calls, indices out of range and
// finally the names and identifiers gathered on the way. It needs all three entries resolved,
// which the caller has established.
void probeCatalogue(const hostkit::LoadedModule &module, ChildChannel &channel) {
    // Every entry called as a host calls it, and watched for the host state
    // it leaves.
    const auto transType = [&] { return watchedCall(channel, "GetTransType", [&] { return module.getTransType(); }); };
    const auto transCount = [&] { return watchedCall(channel, "GetTransCount", [&] { return module.getTransCount(); }); };
    const auto transInfo = [&](int32_t index) {
        return watchedCall(channel, "GetTransInfo(" + std::to_string(index) + ")", [&] { return module.getTransInfo(index); });
    };
    std::vector<std::string> unstable;
    channel.step(-1, CheckSection::Catalogue, "calling GetTransType");
    const char *category = transType();
    hostkit::CatalogueProblems problems;
    hostkit::checkCategory(category, problems);
    // An unusable category is replaced by empty text here, since this argument is built even when
    // the line sent is a FAIL and the pointer may not be readable.
    sendProblems(problems, "", "category \"" + std::string(unusable(problems) ? "" : category) + "\": terminated and printable",
                 channel);

    channel.step(-1, CheckSection::Catalogue, "calling GetTransCount");
    const int32_t count = transCount();
    problems.clear();
    hostkit::checkCount(count, problems);
    sendProblems(problems, "", "count " + std::to_string(count) + ": within 1.." + std::to_string(hostkit::kMaxTransitions),
                 channel);
    // Any problem with the count ends the probe, a doubt too: the count sizes the vectors and
    // bounds the loops below.
    if (!problems.empty()) return;

    // Each descriptor read once; after every call the descriptors read
    // before are compared with what they said then, so that one buffer
    // shared by several indices shows as soon as the next index is asked for.
    std::vector<Descriptor> first(static_cast<std::size_t>(count));
    std::vector<std::string> names, ids, changed;
    // Marks descriptors already reported as changed, so that each gives one line and not another
    // for every later index.
    std::vector<bool> changeSeen(first.size(), false);
    for (int32_t i = 0; i < count; ++i) {
        channel.step(-1, CheckSection::Catalogue, "calling GetTransInfo(" + std::to_string(i) + ")");
        const TransInfo *info = transInfo(i);
        const std::string which = "descriptor " + std::to_string(i);
        channel.step(-1, CheckSection::Catalogue, "reading " + which);
        problems.clear();
        hostkit::checkDescriptor(info, i, count, problems);
        if (!info) {
            sendProblems(problems, which, "", channel);
        } else {
            // Copied before the next call into the module, which could overwrite a shared buffer.
            first[static_cast<std::size_t>(i)] = {info, *info};
            // The search stops after the array's 64 units, so a name without a terminator is never
            // read past its end. Such a descriptor is called "#3", say, after its index.
            const bool nameTerminated = std::find(info->name, info->name + 64, u'\0') != info->name + 64;
            const bool idTerminated = std::find(info->id, info->id + 128, u'\0') != info->id + 128;
            const std::string name = nameTerminated ? hostkit::utf8FromUtf16(info->name, 64) : "#" + std::to_string(i);
            const std::string id = idTerminated ? hostkit::utf8FromUtf16(info->id, 128) : std::string();
            if (nameTerminated) names.push_back(name);
            if (idTerminated) ids.push_back(hostkit::foldCase(id));
            sendProblems(problems, which + " \"" + name + "\"" + (id.empty() ? "" : " (" + id + ")"),
                         "name and identifier terminated and zero-filled, reserved words 0, render routine set", channel);
            // Without a render routine there is nothing for the render checks to call, so the
            // transition is not announced.
            if (info->proc) channel.transition(i, name);
        }
        channel.step(-1, CheckSection::Catalogue, "reading the descriptors before " + which + " again");
        // Suppose three indices share one buffer but hold different contents. The call for 1
        // exposes descriptor 0, and the call for 2 exposes descriptor 1, while 0 is skipped as
        // already seen.
        for (int32_t j = 0; j < i; ++j) {
            const Descriptor &d = first[static_cast<std::size_t>(j)];
            if (!d.address || changeSeen[static_cast<std::size_t>(j)] || std::memcmp(d.address, &d.content, sizeof d.content) == 0)
                continue;
            changeSeen[static_cast<std::size_t>(j)] = true;
            changed.push_back("descriptor " + std::to_string(j) + " changed when GetTransInfo(" + std::to_string(i) +
                              ") was called" + (d.address == info ? " (both are one buffer)" : ""));
        }
    }
    // Then every index again: the same address with the same content.
    channel.step(-1, CheckSection::Catalogue, "calling GetTransInfo again for every index");
    for (int32_t i = 0; i < count; ++i) {
        const Descriptor &d = first[static_cast<std::size_t>(i)];
        if (!d.address) continue;
        // Compared straight after its own call. The address is tested first, so a null or
        // different pointer is reported without being read through.
        const TransInfo *again = transInfo(i);
        if (again != d.address)
            changed.push_back("GetTransInfo(" + std::to_string(i) + ") gives another address on a later call");
        else if (!changeSeen[static_cast<std::size_t>(i)] && std::memcmp(again, &d.content, sizeof d.content) != 0)
            changed.push_back("descriptor " + std::to_string(i) + " changed after the others were read");
    }
    // This compares pointers, not text: the same category at another address counts as unstable.
    // Both repeated calls come after all the descriptor calls, so a change caused by those shows
    // as well.
    if (transType() != category) unstable.push_back("GetTransType");
    if (transCount() != count) unstable.push_back("GetTransCount");
    channel.result(changed.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   changed.empty() ? "every descriptor keeps its address and content while the others are read and "
                                     "when read again (the host keeps the pointers)"
                                   : joined(changed, 6));

    std::vector<std::string> answered;
    // The nearest index on either side and the two extremes of the type. With a count of 4 these
    // are -1, 4, INT32_MIN and INT32_MAX. The answer is only tested for null, never read.
    for (const int32_t outside : {int32_t{-1}, count, INT32_MIN, INT32_MAX}) {
        channel.step(-1, CheckSection::Catalogue, "calling GetTransInfo(" + std::to_string(outside) + ")");
        if (transInfo(outside)) answered.push_back(std::to_string(outside));
    }
    channel.result(answered.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   answered.empty() ? "indices outside 0.." + std::to_string(count - 1) + " (-1, " + std::to_string(count) +
                                          ", INT32_MIN, INT32_MAX) give null"
                                    : "GetTransInfo gives a descriptor for index " + joined(answered) +
                                          ", outside 0.." + std::to_string(count - 1));

    // Takes its words by value, so sorting leaves the caller's list in order. Equal words become
    // neighbours, and a word given three times is listed once.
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
    checkFoldedNames(names, channel);
    channel.result(sameIds.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   sameIds.empty() ? "identifiers unique (ignoring case)" : "identifiers given twice: " + joined(sameIds));
    channel.result(unstable.empty() ? CheckStatus::Pass : CheckStatus::Fail, CheckSection::Catalogue,
                   unstable.empty() ? "category and count the same on a second call"
                                    : "a second call gives another answer: " + joined(unstable));
}

}  // namespace

// A module that did not load gets one FAIL and nothing more. A missing entry does not stop the
// remaining export checks, but it does keep the catalogue from being probed.
void probeModule(const hostkit::LoadedModule &module, ChildChannel &channel) {
    void *handle = module.nativeHandle();
    if (!handle) {
        channel.result(CheckStatus::Fail, CheckSection::Exports, "cannot load the module: " + module.error());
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
    // The null test comes first because two failed lookups would compare equal and pass as a
    // match.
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
    // Failing to list the exports is only a WARN: the required entries were looked up by name
    // above and do not depend on this list.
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
    // The catalogue calls all three entries, so one missing name rules it out.
    if (missing.empty()) probeCatalogue(module, channel);
}

}  // namespace checker
