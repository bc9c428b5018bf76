#include "checker/module_check.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <semaphore>
#include <thread>
#include <vector>

#include "checker/child_process.h"
#include "checker/render_cases.h"

namespace transhost {
namespace {

// Findings of one kind beyond this many are counted, not listed.
constexpr int kListedFindings = 6;
// A transition whose render cases crashed this often is not run further.
constexpr int kMostCrashes = 8;

std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// What the messages of one child said.
struct ChildState {
    std::vector<CheckLine> results;
    std::vector<std::pair<int32_t, std::string>> transitions;
    int caseIndex = -1;
    CheckSection stepSection = CheckSection::Exports;
    std::string stepLabel = "starting the check process";
    std::vector<std::string> findings;  // of the current case
    std::string fault;
    bool done = false;
};

using CaseFindings = std::function<void(int caseIndex, const std::vector<std::string> &findings)>;

// Runs one child; findings of a render case go to `onCase` once the next
// message shows the case ended.
ChildOutcome runChild(const std::vector<std::string> &arguments, double seconds, ChildState &state,
                      const CaseFindings &onCase) {
    const auto closeCase = [&] {
        if (state.caseIndex >= 0 && onCase) onCase(state.caseIndex, state.findings);
        state.findings.clear();
    };
    return spawnCheckChild(arguments, seconds, [&](const std::string &line) {
        const std::vector<std::string> f = splitTabs(line);
        if (f[0] == "C" && f.size() == 4) {
            closeCase();
            int index = -1;
            std::from_chars(f[1].data(), f[1].data() + f[1].size(), index);
            state.caseIndex = index;
            parseSection(f[2], state.stepSection);
            state.stepLabel = f[3];
        } else if (f[0] == "R" && f.size() == 4) {
            CheckLine result{CheckStatus::Fail, CheckSection::Exports, f[3]};
            if (parseStatus(f[1], result.status) && parseSection(f[2], result.section)) state.results.push_back(result);
        } else if (f[0] == "P" && f.size() == 2) {
            state.findings.push_back(f[1]);
        } else if (f[0] == "T" && f.size() == 3) {
            int32_t index = -1;
            std::from_chars(f[1].data(), f[1].data() + f[1].size(), index);
            state.transitions.emplace_back(index, f[2]);
        } else if (f[0] == "F" && f.size() == 2) {
            state.fault = f[1];
        } else if (f[0] == "D") {
            closeCase();
            state.caseIndex = -1;
            state.done = true;
        }
    });
}

// Why a child did not finish: "did not return within 10 s", "crashed: ...".
std::string endText(const ChildOutcome &outcome, const ChildState &state, double seconds) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    switch (outcome.end) {
    case ChildOutcome::End::TimedOut: return std::string("did not return within ") + limit + " s";
    case ChildOutcome::End::NotStarted: return "could not be checked: " + outcome.why;
    case ChildOutcome::End::Crashed: return "crashed: " + (state.fault.empty() ? outcome.why : state.fault);
    case ChildOutcome::End::Exited:
        if (!state.fault.empty()) return "crashed: " + state.fault;
        return "ended the process (exit code " + std::to_string(outcome.exitCode) + ")";
    }
    return {};
}

struct TransitionResult {
    std::vector<CheckLine> lines;
    bool safe = false;  // fit for the speed check
};

// Lists at most kListedFindings lines of one status, then counts the rest.
class FindingLines {
public:
    FindingLines(std::vector<CheckLine> &lines, CheckStatus status) : lines_(lines), status_(status) {}
    void add(const std::string &text) {
        if (++count_ <= kListedFindings) lines_.push_back({status_, CheckSection::Safety, text});
    }
    int count() const { return count_; }
    void finish(const std::string &name) {
        if (count_ > kListedFindings)
            lines_.push_back({status_, CheckSection::Safety,
                              name + ": " + std::to_string(count_ - kListedFindings) + " more cases like these"});
    }

private:
    std::vector<CheckLine> &lines_;
    CheckStatus status_;
    int count_ = 0;
};

TransitionResult checkTransition(const CheckSettings &settings, int32_t index, const std::string &name) {
    TransitionResult result;
    std::vector<CheckLine> &lines = result.lines;
    FindingLines failures(lines, CheckStatus::Fail), warnings(lines, CheckStatus::Warn);
    const auto record = [&](int caseIndex, const std::string &what) {
        const RenderCase c = renderCase(caseIndex);
        const std::string text = name + ", " + describe(c) + ": " + what;
        withinContract(c) ? failures.add(text) : warnings.add(text);
    };
    // The safety cases, restarted after a case that crashed, then (when no
    // case within the contract failed) the determinism checks: in the last
    // child of the cases, or in one of its own (first case past the end)
    // when the cases ended early.
    int firstCase = 0, crashes = 0, casesRun = 0;
    bool unfinished = false, hung = false, determinismRun = false;
    std::string stopNote;
    for (;;) {
        const bool determinism = failures.count() == 0;
        if (firstCase >= renderCaseCount() && !determinism) break;
        ChildState state;
        const ChildOutcome outcome = runChild(
            {"render", settings.module, std::to_string(index), std::to_string(firstCase), determinism ? "1" : "0"},
            settings.caseSeconds, state, [&](int caseIndex, const std::vector<std::string> &found) {
                ++casesRun;
                for (const std::string &what : found) record(caseIndex, what);
            });
        for (const CheckLine &line : state.results)  // a restarted child may repeat a note
            if (std::none_of(lines.begin(), lines.end(), [&](const CheckLine &l) { return l.text == line.text; }))
                lines.push_back(line);
        if (state.done && outcome.end == ChildOutcome::End::Exited && outcome.exitCode == 0) {
            determinismRun = determinism && failures.count() == 0;
            break;
        }
        const std::string why = endText(outcome, state, settings.caseSeconds);
        if (state.caseIndex < 0) {
            // Outside any render case: loading, or a determinism step.
            lines.push_back({CheckStatus::Fail, state.stepSection, name + ": " + state.stepLabel + ": " + why});
            determinismRun = state.stepSection == CheckSection::Determinism;
            unfinished = !determinismRun;
            break;
        }
        ++casesRun;
        for (const std::string &what : state.findings) record(state.caseIndex, what);
        const int skipped = nextGeometryStart(state.caseIndex) - state.caseIndex - 1;
        const bool timedOut = outcome.end == ChildOutcome::End::TimedOut;
        record(state.caseIndex, why + (skipped > 0 && !timedOut
                                           ? " (the " + std::to_string(skipped) + " later timings of this size not run)"
                                           : ""));
        firstCase = nextGeometryStart(state.caseIndex);
        if (timedOut || ++crashes == kMostCrashes) {
            stopNote = name + ": the remaining " + std::to_string(renderCaseCount() - state.caseIndex - 1) +
                       " cases not run after " + (timedOut ? "a hang" : "repeated crashes");
            // A module that hangs once is not run again.
            if (timedOut) {
                hung = unfinished = true;
                break;
            }
            firstCase = renderCaseCount();
        }
    }
    failures.finish(name);
    warnings.finish(name);
    if (!stopNote.empty()) lines.push_back({CheckStatus::Info, CheckSection::Safety, stopNote});
    if (failures.count() == 0 && !unfinished)
        lines.push_back({CheckStatus::Pass, CheckSection::Safety,
                         name + ": " + std::to_string(casesRun) + " cases (" + std::to_string(geometryCount()) +
                             " sizes x " + std::to_string(timingCount()) +
                             " timings) on guard pages: nothing touched outside the planes, sources, records and "
                             "descriptor unchanged, no foreign bytes in the padding" +
                             (warnings.count() ? "; out-of-contract cases as warned" : "")});
    if (!determinismRun)
        lines.push_back({CheckStatus::Info, CheckSection::Determinism,
                         name + (failures.count() ? ": not checked, since render safety failed"
                                 : hung           ? ": not checked, since a render did not return"
                                                  : ": not checked")});
    result.safe = failures.count() == 0 && !unfinished;
    return result;
}

unsigned parallelTransitions(const CheckSettings &settings) {
    if (settings.jobs) return settings.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores / 2, 1u, 8u);
}

}  // namespace

CheckReport checkModule(const CheckSettings &settings) {
    CheckReport report(settings.module);
    ChildState probe;
    const ChildOutcome probed = runChild({"probe", settings.module}, settings.caseSeconds, probe, nullptr);
    for (const CheckLine &line : probe.results) report.add(line);
    if (!probe.done || probed.end != ChildOutcome::End::Exited || probed.exitCode != 0) {
        report.add(CheckStatus::Fail, probe.stepSection, probe.stepLabel + ": " + endText(probed, probe, settings.caseSeconds));
        report.add(CheckStatus::Info, CheckSection::Safety, "render checks not run: the catalogue could not be read");
        return report;
    }
    if (probe.transitions.empty()) {
        report.add(CheckStatus::Info, CheckSection::Safety, "render checks not run: the module gave no transition with a render routine");
        return report;
    }

    // Transitions at once, each in its own sequence of children; the lines
    // are put in catalogue order afterwards.
    std::vector<TransitionResult> results(probe.transitions.size());
    std::counting_semaphore<64> slots(std::min(parallelTransitions(settings), 64u));
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < probe.transitions.size(); ++t)
        workers.emplace_back([&, t] {
            slots.acquire();
            results[t] = checkTransition(settings, probe.transitions[t].first, probe.transitions[t].second);
            slots.release();
        });
    for (std::thread &worker : workers) worker.join();
    std::string speedIndices;
    for (std::size_t t = 0; t < results.size(); ++t) {
        for (const CheckLine &line : results[t].lines) report.add(line);
        if (results[t].safe) speedIndices += (speedIndices.empty() ? "" : ",") + std::to_string(probe.transitions[t].first);
    }

    if (speedIndices.empty()) {
        report.add(CheckStatus::Info, CheckSection::Speed, "not measured: no transition passed the render checks");
        return report;
    }
    ChildState speed;
    const ChildOutcome timed = runChild({"speed", settings.module, speedIndices}, settings.caseSeconds, speed, nullptr);
    for (const CheckLine &line : speed.results) report.add(line);
    if (!speed.done || timed.end != ChildOutcome::End::Exited || timed.exitCode != 0)
        report.add(CheckStatus::Fail, CheckSection::Speed, speed.stepLabel + ": " + endText(timed, speed, settings.caseSeconds));
    return report;
}

}  // namespace transhost
