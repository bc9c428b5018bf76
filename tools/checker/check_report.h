// The outcome of `transhost check`: one line per check, each PASS, INFO,
// WARN or FAIL with its reason, printed as text or as one JSON document.
#pragma once

#include <string>
#include <vector>

namespace checker {

enum class CheckStatus { Pass, Info, Warn, Fail };

// The sections in the order the report shows them.
enum class CheckSection { Exports, Catalogue, Safety, Output, HostState, Determinism, Memory, Speed };

struct CheckLine {
    CheckStatus status;
    CheckSection section;
    std::string text;
};

const char *statusName(CheckStatus status);
const char *sectionName(CheckSection section);
// The inverse of the two above; false for a word that names none.
bool parseStatus(const std::string &word, CheckStatus &status);
bool parseSection(const std::string &word, CheckSection &section);

class CheckReport {
public:
    explicit CheckReport(std::string module) : module_(std::move(module)) {}

    void add(CheckStatus status, CheckSection section, std::string text);
    void add(const CheckLine &line) { lines_.push_back(line); }

    int count(CheckStatus status) const;
    // 0 when no check failed, 1 otherwise.
    int exitCode() const { return count(CheckStatus::Fail) ? 1 : 0; }

    // Lines grouped by section (stable within one), then a summary.
    std::string text(double seconds) const;
    std::string json(double seconds) const;

private:
    std::vector<CheckLine> sorted() const;

    std::string module_;
    std::vector<CheckLine> lines_;
};

}  // namespace checker
