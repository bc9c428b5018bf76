#include "checker/module_check.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <semaphore>
#include <thread>
#include <vector>

#include "checker/child_channel.h"
#include "checker/child_process.h"
#include "checker/number_text.h"
#include "checker/render_cases.h"
#include "checker/listed_findings.h"
#include "checker/render_checks.h"
#include "hostkit/counted_text.h"
#include "hostkit/printable_text.h"

namespace checker {
namespace {

// Findings of one kind beyond this many are counted, not listed.
constexpr int kListedFindings = 6;
// A transition whose render cases crashed this often is not run further.
constexpr int kMostCrashes = 8;

// What the checking process expects of one child's report, fixed before
// the child starts: a report that ends early, skips a case or says more
// than asked is refused.
struct Expected {
    int firstCase = -1;          // a render child: cases firstCase..renderCaseCount()-1, in order
    bool determinism = false;    // a render child: determinism lines unless a case within the contract had a finding
    std::size_t exportLines = 0; // at least this many lines of section exports
    std::size_t speedLines = 0;  // at least this many lines of section speed
    bool unloads = false;        // an unloading step after done (its call and host-state lines), then the end of the process
};

// What the bytes on one of the child's standard streams were.  They come
// on pipes of their own, so they are known by part (the probe, a
// transition's render checks, the speed), not by step.
struct Printed {
    uint64_t bytes = 0;
    std::string first;  // the first kShownBytes
};
constexpr std::size_t kShownBytes = 40;

// What the messages of one child said.
struct ChildState {
    std::vector<CheckLine> results;
    std::vector<std::pair<int32_t, std::string>> transitions;
    int caseIndex = -1;
    CheckSection stepSection = CheckSection::Exports;
    std::string stepLabel = "starting the check process";
    std::vector<std::string> findings;  // of the current case
    std::string fault;
    bool done = false, unloading = false, contractFinding = false;
    int casesSeen = 0;
    std::string refused;  // why a line was refused
    Printed printed[2];   // stdout, stderr
};

using CaseFindings = std::function<void(int caseIndex, const std::vector<std::string> &findings)>;

std::string quotedBytes(const std::string &bytes) { return "\"" + hostkit::printableText(bytes) + "\""; }

// Takes one line of the child's report; false (with `state.refused` set)
// for a line that is no message of this run or does not fit the report
// expected.
bool takeLine(const std::string &line, const std::string &nonce, const Expected &expected, ChildState &state,
              const std::function<void()> &closeCase) {
    ChildMessage m;
    if (!parseChildMessage(line, nonce, m)) {
        state.refused = "a line in the report channel that the check process did not send: " +
                        quotedBytes(line.substr(0, kShownBytes)) + (line.size() > kShownBytes ? "..." : "");
        return false;
    }
    // After the end of the report: the unloading step where one is due,
    // the call in it with the host state it left, and what a fault in it was.
    const bool unloadingStep = expected.unloads && !state.unloading && m.kind == ChildMessage::Kind::Step &&
                               m.caseIndex < 0 && m.section == CheckSection::Exports;
    const bool unloadingCall = state.unloading && (m.kind == ChildMessage::Kind::CallStarted ||
                                                   m.kind == ChildMessage::Kind::CallEnded ||
                                                   (m.kind == ChildMessage::Kind::Result && m.section == CheckSection::HostState));
    if (state.done && m.kind != ChildMessage::Kind::Fault && !unloadingStep && !unloadingCall) {
        state.refused = "a message after the end of its report";
        return false;
    }
    switch (m.kind) {
    case ChildMessage::Kind::Step:
        if (m.caseIndex >= 0) {
            const int next = expected.firstCase + state.casesSeen;
            if (expected.firstCase < 0 || m.caseIndex != next || next >= renderCaseCount()) {
                state.refused = "case " + std::to_string(m.caseIndex) + " reported where " +
                                (expected.firstCase < 0 || next >= renderCaseCount() ? std::string("none")
                                                                                      : "case " + std::to_string(next)) +
                                " was due";
                return false;
            }
            ++state.casesSeen;
        }
        closeCase();
        state.caseIndex = m.caseIndex;
        state.stepSection = m.section;
        state.stepLabel = m.text;
        state.unloading = state.done;
        return true;
    case ChildMessage::Kind::Result: state.results.push_back({m.status, m.section, m.text}); return true;
    case ChildMessage::Kind::Finding:
        if (state.caseIndex < 0) {
            state.refused = "a render finding outside a render case";
            return false;
        }
        if (withinContract(renderCase(state.caseIndex))) state.contractFinding = true;
        state.findings.push_back(m.text);
        return true;
    case ChildMessage::Kind::Transition: state.transitions.emplace_back(m.index, m.text); return true;
    case ChildMessage::Kind::CallStarted:
    case ChildMessage::Kind::CallEnded: return true;  // each message restarts the time limit
    case ChildMessage::Kind::Fault: state.fault = m.text; return true;
    case ChildMessage::Kind::Done: break;
    }
    const auto lines = [&](CheckSection section) {
        return static_cast<std::size_t>(std::count_if(state.results.begin(), state.results.end(),
                                                      [&](const CheckLine &l) { return l.section == section; }));
    };
    const int dueCases = expected.firstCase < 0 ? 0 : renderCaseCount() - expected.firstCase;
    std::string missing;
    if (state.casesSeen != dueCases)
        missing = std::to_string(state.casesSeen) + " of " + hostkit::countedText(dueCases, "render case");
    else if (expected.determinism && !state.contractFinding && lines(CheckSection::Determinism) == 0)
        missing = "no determinism line";
    else if (lines(CheckSection::Exports) < expected.exportLines)
        missing = "no exports line";
    else if (lines(CheckSection::Speed) < expected.speedLines)
        missing = hostkit::countedText(static_cast<int64_t>(lines(CheckSection::Speed)), "speed line") + " for " +
                  hostkit::countedText(expected.speedLines, "transition");
    if (!missing.empty()) {
        state.refused = "reported the end after " + missing;
        return false;
    }
    closeCase();
    state.caseIndex = -1;
    state.done = true;
    return true;
}

// Runs one child; findings of a render case go to `onCase` once the next
// message shows the case ended.
ChildOutcome runChild(const std::vector<std::string> &arguments, double seconds, const Expected &expected,
                      ChildState &state, const CaseFindings &onCase) {
    const auto closeCase = [&] {
        if (state.caseIndex >= 0 && onCase) onCase(state.caseIndex, state.findings);
        state.findings.clear();
    };
    const std::string nonce = makeNonce();
    ChildIo io;
    io.input = nonce + "\n";
    io.onLine = [&](const std::string &line) { return takeLine(line, nonce, expected, state, closeCase); };
    io.onOutput = [&](int stream, const char *bytes, std::size_t size) {
        Printed &printed = state.printed[stream - 1];
        printed.bytes += size;
        if (printed.first.size() < kShownBytes) printed.first.append(bytes, std::min(size, kShownBytes - printed.first.size()));
    };
    return spawnCheckChild(arguments, seconds, io);
}

// The WARN lines, in section `home`, for what a child's module printed
// during `part` and for the processes it left; `prefix` names the
// transition ("Cut: ") where there is one.
void addSideEffects(const ChildOutcome &outcome, const ChildState &state, CheckSection home, const std::string &part,
                    const std::string &prefix, std::vector<CheckLine> &lines) {
    for (int stream = 0; stream < 2; ++stream) {
        const Printed &p = state.printed[stream];
        if (p.bytes == 0) continue;
        lines.push_back({CheckStatus::Warn, home,
                         prefix + "the module wrote " + hostkit::countedText(static_cast<int64_t>(p.bytes), "byte") +
                             " to " + (stream == 0 ? "stdout" : "stderr") + " during " + part + ", starting " +
                             quotedBytes(p.first) + (p.bytes > p.first.size() ? "..." : "") +
                             " (in a host they mix with its own output on that stream)"});
    }
    if (outcome.leftProcesses)
        lines.push_back({CheckStatus::Warn, home,
                         prefix + "processes the module started during " + part +
                             " were still running when its check process ended (the checker ended them with it)"});
}

// Why a child did not finish: "did not return within 10 s", "crashed: ...".
std::string endText(const ChildOutcome &outcome, const ChildState &state, double seconds) {
    const std::string limit = shortestText(seconds);
    const std::string crashed = state.unloading ? "crashed while unloading the module: " : "crashed: ";
    switch (outcome.end) {
    case ChildOutcome::End::TimedOut:
        return std::string(state.unloading ? "did not finish unloading within " : "did not return within ") + limit + " s";
    case ChildOutcome::End::NotStarted: return "could not be checked: " + outcome.why;
    case ChildOutcome::End::Stopped: return "stopped by the checker: " + state.refused;
    case ChildOutcome::End::Crashed: return crashed + (state.fault.empty() ? outcome.why : state.fault);
    case ChildOutcome::End::Exited:
        if (!state.fault.empty()) return crashed + state.fault;
        return "ended the process (exit code " + std::to_string(outcome.exitCode) + ")" +
               (state.done ? "" : " before its report was complete");
    }
    return {};
}

// Whether a child did all it was asked and ended as it should.
bool finished(const ChildOutcome &outcome, const ChildState &state, const Expected &expected) {
    return state.done && (!expected.unloads || state.unloading) && outcome.end == ChildOutcome::End::Exited &&
           outcome.exitCode == 0 && state.fault.empty();
}

struct TransitionResult {
    std::vector<CheckLine> lines;
    bool safe = false;  // fit for the speed check
};

TransitionResult checkTransition(const CheckSettings &settings, int32_t index, const std::string &name) {
    TransitionResult result;
    std::vector<CheckLine> &lines = result.lines;
    const auto safetyLine = [&](CheckStatus status, const std::string &text) {
        lines.push_back({status, CheckSection::Safety, text});
    };
    ListedFindings failures(name, kListedFindings, false, safetyLine),
        warnings(name, kListedFindings, false, safetyLine);
    const auto record = [&](int caseIndex, const std::string &what) {
        const RenderCase c = renderCase(caseIndex);
        const std::string text = name + ", " + describe(c) + ": " + what;
        withinContract(c) ? failures.add(CheckStatus::Fail, c.geometryIndex, text)
                          : warnings.add(CheckStatus::Warn, c.geometryIndex, text);
    };
    // The safety cases, restarted after a case that crashed, then (when no
    // case within the contract failed) the determinism checks: in the last
    // child of the cases, or in one of its own (first case past the end)
    // when the cases ended early.
    int firstCase = 0, crashes = 0, casesRun = 0;
    bool unfinished = false, hung = false, determinismRun = false;
    // The first child makes its first calls from threads at once; when it
    // ends there, the cases run in a child that does not, and the end is
    // reported only if no case shows its cause.
    bool firstCalls = true;
    std::string firstCallsEnd;
    std::string stopNote;
    std::vector<CheckLine> sideEffects;  // from the first child that had them
    for (;;) {
        const bool determinism = failures.count() == 0;
        if (firstCase >= renderCaseCount() && !determinism) break;
        ChildState state;
        Expected expected;
        expected.firstCase = firstCase;
        expected.determinism = determinism;
        const ChildOutcome outcome = runChild(
            {"render", settings.module, std::to_string(index), std::to_string(firstCase), determinism ? "1" : "0",
             firstCalls ? "1" : "0"},
            settings.caseSeconds, expected, state, [&](int caseIndex, const std::vector<std::string> &found) {
                ++casesRun;
                for (const std::string &what : found) record(caseIndex, what);
            });
        for (const CheckLine &line : state.results)  // a restarted child may repeat a note
            if (std::none_of(lines.begin(), lines.end(), [&](const CheckLine &l) { return l.text == line.text; }))
                lines.push_back(line);
        if (sideEffects.empty()) addSideEffects(outcome, state, CheckSection::Safety, "the render checks", name + ": ", sideEffects);
        if (finished(outcome, state, expected)) {
            determinismRun = determinism && failures.count() == 0;
            break;
        }
        const std::string why = endText(outcome, state, settings.caseSeconds);
        if (firstCalls && state.caseIndex < 0 && state.stepLabel == kFirstCallsStep) {
            firstCalls = false;
            firstCallsEnd = why;
            continue;
        }
        firstCalls = false;
        if (state.caseIndex < 0) {
            // Outside any render case: loading, or a determinism step.
            lines.push_back({CheckStatus::Fail, state.stepSection, name + ": " + state.stepLabel + ": " + why});
            determinismRun = state.stepSection == CheckSection::Determinism;
            unfinished = !determinismRun;
            break;
        }
        ++casesRun;
        for (const std::string &what : state.findings) record(state.caseIndex, what);
        if (outcome.end == ChildOutcome::End::Stopped) {
            // Whatever the case, a report that cannot be trusted is a failure.
            failures.add(CheckStatus::Fail, renderCase(state.caseIndex).geometryIndex,
                         name + ", " + describe(renderCase(state.caseIndex)) + ": " + why);
            stopNote = name + ": the remaining " + hostkit::countedText(renderCaseCount() - state.caseIndex - 1, "case") +
                       " not run after a report the checker could not trust";
            unfinished = true;
            break;
        }
        // A fresh child goes on with the very next case.
        const bool timedOut = outcome.end == ChildOutcome::End::TimedOut;
        record(state.caseIndex, why);
        firstCase = state.caseIndex + 1;
        if (timedOut || ++crashes == kMostCrashes) {
            stopNote = name + ": the remaining " + hostkit::countedText(renderCaseCount() - state.caseIndex - 1, "case") +
                       " not run after " + (timedOut ? "a hang" : "repeated crashes");
            // A module that hangs once is not run again.
            if (timedOut) {
                hung = unfinished = true;
                break;
            }
            firstCase = renderCaseCount();
        }
    }
    if (!firstCallsEnd.empty() && failures.count() == 0)
        lines.push_back({CheckStatus::Fail, CheckSection::Determinism,
                         name + ": " + kFirstCallsStep + ": " + firstCallsEnd +
                             " (the cases, one call at a time on threads of the default stack, did not)"});
    failures.finish();
    warnings.finish();
    lines.insert(lines.end(), sideEffects.begin(), sideEffects.end());
    if (!stopNote.empty()) lines.push_back({CheckStatus::Info, CheckSection::Safety, stopNote});
    if (failures.count() == 0 && !unfinished)
        lines.push_back({CheckStatus::Pass, CheckSection::Safety,
                         name + ": " + std::to_string(casesRun) + " of " + caseTableSummary() +
                             " on guard pages: nothing touched outside the planes, sources, records and "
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
    Expected probeExpected;
    probeExpected.exportLines = 1;
    probeExpected.unloads = true;
    const ChildOutcome probed = runChild({"probe", settings.module}, settings.caseSeconds, probeExpected, probe, nullptr);
    for (const CheckLine &line : probe.results) report.add(line);
    std::vector<CheckLine> sideEffects;
    addSideEffects(probed, probe, CheckSection::Catalogue, "loading, the catalogue and unloading", "", sideEffects);
    for (const CheckLine &line : sideEffects) report.add(line);
    if (!finished(probed, probe, probeExpected)) {
        // A probe that reported everything and then failed to unload
        // leaves a catalogue the render checks can use.
        report.add(CheckStatus::Fail, probe.stepSection,
                   probe.unloading ? endText(probed, probe, settings.caseSeconds)
                                   : probe.stepLabel + ": " + endText(probed, probe, settings.caseSeconds));
        if (!probe.done) {
            report.add(CheckStatus::Info, CheckSection::Safety, "render checks not run: the catalogue could not be read");
            return report;
        }
    } else {
        report.add(CheckStatus::Pass, CheckSection::Exports, "the module unloads cleanly");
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
    Expected speedExpected;
    speedExpected.speedLines = static_cast<std::size_t>(std::count(speedIndices.begin(), speedIndices.end(), ',') + 1);
    const ChildOutcome timed =
        runChild({"speed", settings.module, speedIndices}, settings.caseSeconds, speedExpected, speed, nullptr);
    for (const CheckLine &line : speed.results) report.add(line);
    sideEffects.clear();
    addSideEffects(timed, speed, CheckSection::Speed, "the speed checks", "", sideEffects);
    for (const CheckLine &line : sideEffects) report.add(line);
    if (!finished(timed, speed, speedExpected))
        report.add(CheckStatus::Fail, CheckSection::Speed, speed.stepLabel + ": " + endText(timed, speed, settings.caseSeconds));
    return report;
}

}  // namespace checker
