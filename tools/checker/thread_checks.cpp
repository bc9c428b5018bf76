// The threads a real host calls a module on, which differ from the
// checker's own in two ways that hide faults:
// - A host's first calls of a fresh process may come from several threads
//   at once, where the checker's cases come one after another: a table
//   built lazily on the first call behind an unguarded flag is then read
//   half built.  The first calls of every render child are made by
//   kThreads threads released together, and held against the same calls
//   made afterwards one at a time.
// - A host's threads may have far less stack than the checker's (1 MiB on
//   Windows, 256 KiB in some hosts).  The first calls run on threads of
//   kHostStackBytes; the deepest stack a call uses is
//   measured at 1920x1080 and at the largest size of the cases, on a
//   thread of kMeasuredStackBytes whose stack is painted before the call;
//   past kHostStackBytes is a WARN.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "checker/number_text.h"
#include "checker/render_cases.h"
#include "checker/render_checks.h"
#include "checker/sized_thread.h"
#include "checker/start_gate.h"

namespace checker {
namespace {

using guard::FencedPicture;
using guard::FillPattern;
using guard::FencedEnd;
using guard::PictureShape;

constexpr int kThreads = 4;
constexpr PictureShape kFirstCallShape{64, 48, 80, 48};
constexpr double kDuration = 25;
constexpr double kFirstCallPositions[] = {0, 6.25, 12.5, 18.75, 25};
constexpr int kFirstCallCount = static_cast<int>(std::size(kFirstCallPositions));

// The stack some hosts give the threads they render on.
constexpr std::size_t kHostStackBytes = 256 * 1024;
// The measuring thread's stack, and the part of it painted.
constexpr std::size_t kMeasuredStackBytes = 16 << 20;
constexpr std::size_t kUnpaintedBytes = 64 * 1024;  // its lowest part, kept for the trap and the painting itself
constexpr std::size_t kFrameGap = 4096;             // left above the painting for the painter's own frame
constexpr uint8_t kPaint = 0xA7;
constexpr uint64_t kPaintWord = 0x0101010101010101u * kPaint;

// One call of `info` at `position` into `dst`; the samples it gave.
std::vector<uint8_t> renderCall(const TransInfo &info, FencedPicture &dst, const FencedPicture &from,
                                const FencedPicture &to, double position, ChildChannel &channel) {
    dst.fill(FillPattern{0});
    TransFrame d = dst.frame(), a = from.frame(), b = to.frame();
    TransParams params{};
    params.duration = kDuration;
    params.position = position;
    channel.callStarted();
    info.proc(&d, &a, &b, &params);
    channel.callEnded();
    std::vector<uint8_t> out;
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> plane = dst.bytes(k);
        out.insert(out.end(), plane.begin(), plane.end());
    }
    return out;
}

// The positions thread `k` renders, each thread starting at another one.
double firstCallPosition(int k, int i) { return kFirstCallPositions[(i + k) % kFirstCallCount]; }

// The lowest address of the calling thread's stack.
struct StackBounds {
    uintptr_t low = 0;
};

StackBounds currentStackBounds() {
    StackBounds bounds;
#ifdef _WIN32
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    bounds.low = low;
#else
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) bounds.low = reinterpret_cast<uintptr_t>(low);
        pthread_attr_destroy(&attributes);
    }
#endif
    return bounds;
}

// Paints the stack from `top` down to `bottom`, from high to low addresses
// as a stack grows (on Windows each page is committed as it is reached).
// Not instrumented: the stack below the caller holds what a sanitizer may
// still mark as the redzones of frames gone.  A word at a time, between
// ends that lie on words.
__attribute__((noinline, no_sanitize_address)) void paintStack(uintptr_t top, uintptr_t bottom) {
    for (uintptr_t a = top; a > bottom; a -= sizeof kPaintWord)
        *reinterpret_cast<volatile uint64_t *>(a - sizeof kPaintWord) = kPaintWord;
}

// The lowest address above `bottom` whose paint was overwritten.
__attribute__((no_sanitize_address)) uintptr_t lowestWritten(uintptr_t top, uintptr_t bottom) {
    for (uintptr_t a = bottom; a < top; a += sizeof kPaintWord)
        if (const uint64_t changed = *reinterpret_cast<volatile const uint64_t *>(a) ^ kPaintWord)
            return a + static_cast<uintptr_t>(std::countr_zero(changed) / 8);
    return top;
}

struct StackMeasure {
    const TransInfo *info;
    FencedPicture *dst;
    const FencedPicture *from, *to;
    ChildChannel *channel;
    std::size_t deepest = 0;  // bytes
};

void measureOnThisThread(StackMeasure &m) {
    const uintptr_t top = (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - kFrameGap) & ~uintptr_t{7};
    const uintptr_t bottom = (currentStackBounds().low + kUnpaintedBytes + 7) & ~uintptr_t{7};
    m.dst->fill(FillPattern{0});
    TransFrame d = m.dst->frame(), a = m.from->frame(), b = m.to->frame();
    TransParams params{};
    params.duration = kDuration;
    params.position = kDuration / 2;
    m.channel->callStarted();
    if (bottom + kFrameGap < top) paintStack(top, bottom);
    m.info->proc(&d, &a, &b, &params);
    const uintptr_t reached = bottom + kFrameGap < top ? lowestWritten(top, bottom) : top;
    m.channel->callEnded();
    m.deepest = top - reached + kFrameGap;
}

// Runs the measure on a thread of its own with kMeasuredStackBytes.
void measureOnFreshThread(StackMeasure &m) {
    SizedThread thread(kMeasuredStackBytes, [&] { measureOnThisThread(m); }, true);
}

std::string kibText(std::size_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KiB"; }

std::string sizeText(const PictureShape &shape) { return std::to_string(shape.width) + "x" + std::to_string(shape.height); }

}  // namespace

void runFirstCallsAtOnce(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    channel.step(-1, CheckSection::Determinism, kFirstCallsStep);
    FencedPicture from(kFirstCallShape, FencedEnd::End), to(kFirstCallShape, FencedEnd::End);
    from.fill(FillPattern{41});
    to.fill(FillPattern{42});
    std::vector<std::vector<std::vector<uint8_t>>> together(kThreads), alone(kThreads);
    {
        // On threads with the stack some hosts give theirs.
        StartGate start(kThreads);
        std::vector<std::unique_ptr<SizedThread>> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.push_back(std::make_unique<SizedThread>(kHostStackBytes, [&, k] {
                FencedPicture dst(kFirstCallShape, FencedEnd::End);
                start.arriveAndWait();
                for (int i = 0; i < kFirstCallCount; ++i)
                    together[k].push_back(renderCall(info, dst, from, to, firstCallPosition(k, i), channel));
            }));
        int notStarted = 0;
        for (const auto &t : threads)
            if (!t->started()) {
                ++notStarted;
                start.arriveInPlace();  // so that the others go on
            }
        threads.clear();
        if (notStarted) {
            channel.result(CheckStatus::Info, CheckSection::Determinism,
                           name + ": the first calls from threads at once not checked: no thread with a " +
                               kibText(kHostStackBytes) + " stack could be started");
            return;
        }
    }
    // The same calls again, each thread's on a fresh one, one thread at a
    // time; twice, since only calls that repeat themselves alone can show
    // what running at once changed.
    std::vector<std::vector<std::vector<uint8_t>>> again(kThreads);
    for (auto *run : {&alone, &again})
        for (int k = 0; k < kThreads; ++k)
            std::thread([&, k] {
                FencedPicture dst(kFirstCallShape, FencedEnd::End);
                for (int i = 0; i < kFirstCallCount; ++i)
                    (*run)[k].push_back(renderCall(info, dst, from, to, firstCallPosition(k, i), channel));
            }).join();
    if (alone != again) {
        channel.result(CheckStatus::Info, CheckSection::Determinism,
                       name + ": the first calls from threads at once not judged: the same calls one at a time give "
                              "other bytes on each run (not deterministic)");
        return;
    }
    std::string differs;
    for (int k = 0; k < kThreads && differs.empty(); ++k)
        for (int i = 0; i < kFirstCallCount && differs.empty(); ++i)
            if (together[k][i] != alone[k][i])
                differs = "thread " + std::to_string(k) + ", call " + std::to_string(i + 1) + " at position " +
                          shortestText(firstCallPosition(k, i));
    if (differs.empty())
        channel.result(CheckStatus::Pass, CheckSection::Determinism,
                       name + ": the first calls of a fresh process, made by " + std::to_string(kThreads) +
                           " threads at once, give what the same calls give later one at a time");
    else
        channel.result(CheckStatus::Fail, CheckSection::Determinism,
                       name + ": the first calls of a fresh process, made by " + std::to_string(kThreads) +
                           " threads at once, give other bytes than the same calls later one at a time (" + differs +
                           "): state built on the first call is read before it is complete");
}

void runStackChecks(const TransInfo &info, const std::string &name, ChildChannel &channel) {
    channel.step(-1, CheckSection::Safety, "measuring the stack a call uses");
    std::vector<PictureShape> shapes = {{1920, 1080, 1920, 960}};
    // The largest size of the cases within the contract, when larger.
    for (int i = 0; i < renderCaseCount(); ++i) {
        const RenderCase c = renderCase(i);
        if (!withinContract(c)) continue;
        const auto area = [](const PictureShape &s) { return static_cast<double>(s.width) * s.height; };
        if (area(c.geometry) > area(shapes.back())) {
            if (shapes.size() == 2) shapes.pop_back();
            shapes.push_back(c.geometry);
        }
    }
    std::string figures;  // one figure per size, in the order measured
    const auto addFigure = [&figures](const std::string &figure) {
        figures += (figures.empty() ? "" : ", ") + figure;
    };
    std::size_t deepest = 0;
    PictureShape deepestShape = shapes[0];
    for (const PictureShape &shape : shapes) {
        StackMeasure m{&info, nullptr, nullptr, nullptr, &channel};
        try {
            FencedPicture from(shape, FencedEnd::End), to(shape, FencedEnd::End), dst(shape, FencedEnd::End);
            from.fill(FillPattern{51});
            to.fill(FillPattern{52});
            m.dst = &dst;
            m.from = &from;
            m.to = &to;
            measureOnFreshThread(m);
        } catch (const std::bad_alloc &) {
            // What a module holding memory or threads it started left of
            // the address space.
            addFigure("not measured at " + sizeText(shape) + " (no memory left for its pictures)");
            continue;
        }
        addFigure(kibText(m.deepest) + " at " + sizeText(shape));
        if (m.deepest > deepest) {
            deepest = m.deepest;
            deepestShape = shape;
        }
    }
    if (deepest > kHostStackBytes)
        channel.result(CheckStatus::Warn, CheckSection::Safety,
                       name + ": a call uses " + kibText(deepest) + " of stack at " + sizeText(deepestShape) +
                           (shapes.size() > 1 ? " (" + figures + ")" : std::string()) + ": it overflows the " + kibText(kHostStackBytes) +
                           " stack some hosts give the threads they render on");
    else
        channel.result(CheckStatus::Info, CheckSection::Safety,
                       name + ": the deepest stack a call used: " + figures + " (within the " +
                           kibText(kHostStackBytes) + " some hosts give their threads)");
}

}  // namespace checker
