#include "checker/check_report.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "io/json_text.h"

namespace transhost {
namespace {

constexpr const char *kStatusNames[] = {"PASS", "INFO", "WARN", "FAIL"};
constexpr const char *kSectionNames[] = {"exports", "catalogue",   "safety", "output",
                                         "host-state", "determinism", "memory", "speed"};

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

}  // namespace

const char *statusName(CheckStatus status) { return kStatusNames[static_cast<int>(status)]; }
const char *sectionName(CheckSection section) { return kSectionNames[static_cast<int>(section)]; }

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
    std::stable_sort(lines.begin(), lines.end(), [](const CheckLine &a, const CheckLine &b) { return a.section < b.section; });
    return lines;
}

std::string CheckReport::text(double seconds) const {
    std::string out = "transhost check: " + module_ + "\n";
    for (const CheckLine &line : sorted()) {
        std::string section = sectionName(line.section);
        section.resize(13, ' ');
        out += std::string(statusName(line.status)) + "  " + section + line.text + "\n";
    }
    out += "summary: " + std::to_string(count(CheckStatus::Pass)) + " passed, " +
           std::to_string(count(CheckStatus::Info)) + " notes, " + std::to_string(count(CheckStatus::Warn)) +
           " warnings, " + std::to_string(count(CheckStatus::Fail)) + " failed (" + secondsText(seconds) + " s)\n";
    return out;
}

std::string CheckReport::json(double seconds) const {
    std::string out = "{\"module\": " + jsonString(module_) + ", \"checks\": [";
    bool first = true;
    for (const CheckLine &line : sorted()) {
        out += std::string(first ? "" : ", ") + "{\"status\": \"" + statusName(line.status) + "\", \"section\": \"" +
               sectionName(line.section) + "\", \"text\": " + jsonString(line.text) + "}";
        first = false;
    }
    out += "], \"summary\": {\"pass\": " + std::to_string(count(CheckStatus::Pass)) +
           ", \"info\": " + std::to_string(count(CheckStatus::Info)) +
           ", \"warn\": " + std::to_string(count(CheckStatus::Warn)) +
           ", \"fail\": " + std::to_string(count(CheckStatus::Fail)) + ", \"seconds\": " + secondsText(seconds) + "}}\n";
    return out;
}

}  // namespace transhost
