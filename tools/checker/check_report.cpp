/*
 * Keeps check lines in the order they are added and renders them on demand. text() and json() both
 * work on a sorted copy and count the statuses afresh, so a report can be printed more than once
 * and added to in between. The name tables tie enum values to words by position. Those words also
 * travel in the child's messages, where parseStatus() and parseSection() read them back, so
 * changing one alters both the printed report and the protocol. Nothing here locks.
 */
#include "checker/check_report.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "hostkit/counted_text.h"
#include "checker/number_text.h"
#include "hostkit/printable_text.h"

namespace checker {
namespace {

// Indexed by the value of CheckStatus, so the order must match the enum's.
constexpr const char *kStatusNames[] = {"PASS", "INFO", "WARN", "FAIL"};
constexpr const char *kSectionNames[] = {"exports", "catalogue",   "safety", "output",
                                         "host-state", "determinism", "memory", "speed"};

}  // namespace

const char *statusName(CheckStatus status) { return kStatusNames[static_cast<int>(status)]; }
const char *sectionName(CheckSection section) { return kSectionNames[static_cast<int>(section)]; }

// Matching is exact and case-sensitive; `status` is left untouched when no word matches.
bool parseStatus(const std::string &word, CheckStatus &status) {
    for (int i = 0; i < 4; ++i)
        if (word == kStatusNames[i]) {
            status = static_cast<CheckStatus>(i);
            return true;
        }
    return false;
}

bool parseSection(const std::string &word, CheckSection &section) {
    for (int i = 0; i < static_cast<int>(std::size(kSectionNames)); ++i)
        if (word == kSectionNames[i]) {
            section = static_cast<CheckSection>(i);
            return true;
        }
    return false;
}

void CheckReport::add(CheckStatus status, CheckSection section, std::string text) {
    lines_.push_back({status, section, std::move(text)});
}

int CheckReport::count(CheckStatus status) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const CheckLine &l) { return l.status == status; }));
}

std::vector<CheckLine> CheckReport::sorted() const {
    std::vector<CheckLine> lines = lines_;
    // The key is the enum value, so the order of CheckSection is the report's order. Stability
    // keeps the lines of one section as they were added.
    std::stable_sort(lines.begin(), lines.end(), [](const CheckLine &a, const CheckLine &b) { return a.section < b.section; });
    return lines;
}

std::string CheckReport::text(double seconds) const {
    // What came from the module (names, what it printed) is shown with
    // its control characters escaped.
    std::string out = "transhost check: " + hostkit::printableText(module_) + "\n";
    for (const CheckLine &line : sorted()) {
        std::string section = sectionName(line.section);
        // Pads to a fixed column: "determinism", the longest name, has 11 letters and keeps two
        // spaces before the text.
        section.resize(13, ' ');
        out += std::string(statusName(line.status)) + "  " + section + hostkit::printableText(line.text) + "\n";
    }
    out += "summary: " + std::to_string(count(CheckStatus::Pass)) + " passed, " +
           hostkit::countedText(count(CheckStatus::Info), "note") + ", " +
           hostkit::countedText(count(CheckStatus::Warn), "warning") + ", " + std::to_string(count(CheckStatus::Fail)) +
           " failed (" + fixedText(seconds, 2) + " s)\n";
    return out;
}

std::string CheckReport::json(double seconds) const {
    using nlohmann::ordered_json;
    // Made an array explicitly, so that a report without lines prints [] and not null.
    ordered_json checks = ordered_json::array();
    for (const CheckLine &line : sorted())
        checks.push_back({{"status", statusName(line.status)}, {"section", sectionName(line.section)}, {"text", line.text}});
    const ordered_json doc = {
        {"module", module_},
        {"checks", std::move(checks)},
        {"summary",
         {{"pass", count(CheckStatus::Pass)},
          {"info", count(CheckStatus::Info)},
          {"warn", count(CheckStatus::Warn)},
          {"fail", count(CheckStatus::Fail)},
          {"seconds", std::round(seconds * 100) / 100}}},
    };
    // With `replace`, bytes that are not valid UTF-8 become U+FFFD; the default handler would
    // throw on them.
    return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace checker
