#include "checker/fault_trap.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "checker/child_channel.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace checker {
namespace {

struct Watched {
    const uint8_t *mappedBegin, *mappedEnd, *dataBegin, *dataEnd;
    const char *label;
};

constexpr std::size_t kMaxWatched = 64;
Watched watched[kMaxWatched];
std::atomic<std::size_t> watchedCount{0};

// The first fault on a watched buffer that went on to a module's handler.
char caughtFault[512];
std::atomic<bool> faultCaught{false};
std::atomic<unsigned> caughtCount{0};

// The tripwire, armed while `tripPage` is set.
std::atomic<uint8_t *> tripPage{nullptr};
std::atomic<bool> tripped{false};
void (*tripAction)(void *) = nullptr;
void *tripContext = nullptr;

// Runs the tripwire's action when `address` lies on its page; true then.
bool springTripwire(const void *address) {
    uint8_t *page = tripPage.load(std::memory_order_acquire);
    const uint8_t *a = static_cast<const uint8_t *>(address);
    if (!page || a < page || a >= page + guard::GuardedBlock::pageSize()) return false;
    if (!tripped.exchange(true)) tripAction(tripContext);
    guard::GuardedBlock::openPage(page);
    return true;
}

// A message built without allocating: the handler may run on any state.
class Message {
public:
    Message &text(const char *s) {
        while (*s && size_ < sizeof buffer_ - 1) buffer_[size_++] = *s++;
        return *this;
    }
    Message &number(uint64_t n) {
        char digits[24];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
        while (k) {
            const char d[2] = {digits[--k], 0};
            text(d);
        }
        return *this;
    }
    Message &hex(uint64_t n) {
        text("0x");
        bool started = false;
        for (int shift = 60; shift >= 0; shift -= 4) {
            const unsigned nibble = (n >> shift) & 0xF;
            if (!nibble && !started && shift) continue;
            started = true;
            const char d[2] = {"0123456789abcdef"[nibble], 0};
            text(d);
        }
        return *this;
    }
    void send() { ChildChannel::sendFault(buffer_, size_); }
    // Keeps the text as the caught fault.
    void keepAsCaught() {
        if (faultCaught.load(std::memory_order_acquire)) return;
        const std::size_t n = size_ < sizeof caughtFault ? size_ : sizeof caughtFault - 1;
        std::memcpy(caughtFault, buffer_, n);
        caughtFault[n] = 0;
        faultCaught.store(true, std::memory_order_release);
    }

private:
    char buffer_[512];
    std::size_t size_ = 0;
};

enum class Access { Unknown, Read, Write };

// "wrote 3 bytes past the end of X" when the address is near a watched
// buffer; false otherwise.
bool describeNearBuffer(Message &m, const uint8_t *address, Access access) {
    const std::size_t n = watchedCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        const Watched &w = watched[i];
        if (address < w.mappedBegin || address >= w.mappedEnd) continue;
        const char *verb = access == Access::Write ? "wrote " : access == Access::Read ? "read " : "touched ";
        if (address >= w.dataBegin && address < w.dataEnd) {
            m.text(access == Access::Read ? "read " : "wrote ")
                .text("into ")
                .text(w.label)
                .text(", which is read-only (byte ")
                .number(static_cast<uint64_t>(address - w.dataBegin))
                .text(")");
        } else if (address >= w.dataEnd) {
            const uint64_t past = static_cast<uint64_t>(address - w.dataEnd) + 1;
            m.text(verb).text("byte ").number(past).text(" past the end of ").text(w.label);
        } else {
            m.text(verb).text("byte ").number(static_cast<uint64_t>(w.dataBegin - address)).text(" before the start of ").text(w.label);
        }
        return true;
    }
    return false;
}

void report(const char *what, const void *address, bool hasAddress, Access access) {
    Message m;
    if (!hasAddress || !describeNearBuffer(m, static_cast<const uint8_t *>(address), access)) {
        m.text(what);
        if (hasAddress) m.text(" at address ").hex(reinterpret_cast<uintptr_t>(address));
    }
    m.send();
}

// A fault on a watched buffer about to go on to another handler: kept for
// the call's end (not sent as a fault message, which would say the child
// ended).
void noteCaught(const void *address, Access access) {
    Message m;
    if (!describeNearBuffer(m, static_cast<const uint8_t *>(address), access)) return;
    m.keepAsCaught();
    caughtCount.fetch_add(1);
}

#ifdef _WIN32

const char *exceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    default: return "unhandled exception";
    }
}

LONG WINAPI onUnhandled(EXCEPTION_POINTERS *pointers) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        report("access violation", reinterpret_cast<const void *>(record->ExceptionInformation[1]), true,
               kind == 1 ? Access::Write : kind == 0 ? Access::Read : Access::Unknown);
    } else {
        Message m;
        m.text(exceptionName(record->ExceptionCode)).text(" (exception ").hex(record->ExceptionCode);
        m.text(") at ").hex(reinterpret_cast<uintptr_t>(record->ExceptionAddress));
        m.send();
    }
    TerminateProcess(GetCurrentProcess(), kTrappedFaultExit);
    return EXCEPTION_EXECUTE_HANDLER;
}

// First in the vectored list: sees every access violation before any
// handler of the module.
LONG WINAPI onFirstChance(EXCEPTION_POINTERS *pointers) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const void *address = reinterpret_cast<const void *>(record->ExceptionInformation[1]);
    if (springTripwire(address)) return EXCEPTION_CONTINUE_EXECUTION;
    const ULONG_PTR kind = record->ExceptionInformation[0];
    noteCaught(address, kind == 1 ? Access::Write : kind == 0 ? Access::Read : Access::Unknown);
    return EXCEPTION_CONTINUE_SEARCH;
}

PVOID firstChanceHandler = nullptr;

#else

// The module's handlers of SIGSEGV and SIGBUS, which the trap chains to.
struct sigaction chained[2];
bool hasChained[2] = {false, false};
int chainSlot(int signal) { return signal == SIGSEGV ? 0 : signal == SIGBUS ? 1 : -1; }

bool isHandler(const struct sigaction &action) {
    return (action.sa_flags & SA_SIGINFO) ? true : action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void onSignal(int signal, siginfo_t *info, void *context) {
    if ((signal == SIGSEGV || signal == SIGBUS) && springTripwire(info->si_addr)) return;
    Access access = Access::Unknown;
#if defined(__x86_64__) || defined(__i386__)
    // The page-fault error code: bit 1 set for a write.
    if (signal == SIGSEGV && context)
        access = (static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_ERR] & 2) ? Access::Write : Access::Read;
#endif
    const char *name = signal == SIGSEGV ? "SIGSEGV (invalid memory access)"
                       : signal == SIGBUS ? "SIGBUS (bus error)"
                       : signal == SIGFPE ? "SIGFPE (arithmetic fault)"
                       : signal == SIGILL ? "SIGILL (illegal instruction)"
                                          : "SIGABRT (aborted)";
    const bool hasAddress = signal == SIGSEGV || signal == SIGBUS;
    const int slot = chainSlot(signal);
    if (slot >= 0 && hasChained[slot]) {
        noteCaught(info->si_addr, access);
        const struct sigaction &next = chained[slot];
        if (next.sa_flags & SA_SIGINFO)
            next.sa_sigaction(signal, info, context);
        else
            next.sa_handler(signal);
        return;
    }
    report(name, hasAddress ? info->si_addr : nullptr, hasAddress, access);
    _exit(kTrappedFaultExit);
}

struct sigaction trapAction() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return action;
}

#endif

}  // namespace

void installFaultTrap() {
#ifdef _WIN32
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandled);
    firstChanceHandler = AddVectoredExceptionHandler(1, onFirstChance);
#else
    // Its own stack, so that a stack overflow is reported too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    const struct sigaction action = trapAction();
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

void watchBuffer(const guard::GuardedBlock &block, const char *label) {
    const std::size_t n = watchedCount.load(std::memory_order_relaxed);
    if (n == kMaxWatched) return;
    watched[n] = {block.mappedBegin(), block.mappedEnd(), block.data(), block.data() + block.size(), label};
    watchedCount.store(n + 1, std::memory_order_release);
}

void watchPicture(const guard::FencedPicture &picture, const char *role) {
    static const char *const kLabels[3][3] = {
        {"the destination's Y plane", "the destination's U plane", "the destination's V plane"},
        {"the from-frame's Y plane", "the from-frame's U plane", "the from-frame's V plane"},
        {"the to-frame's Y plane", "the to-frame's U plane", "the to-frame's V plane"},
    };
    const int r = std::strcmp(role, "destination") == 0 ? 0 : std::strcmp(role, "from-frame") == 0 ? 1 : 2;
    for (int k = 0; k < 3; ++k) watchBuffer(picture.plane(k), kLabels[r][k]);
}

void clearWatchedBuffers() { watchedCount.store(0, std::memory_order_release); }

std::vector<std::string> reclaimFaultTrap() {
    // Threads calling the module at once reclaim one after another.
    static std::mutex reclaiming;
    const std::lock_guard<std::mutex> lock(reclaiming);
    std::vector<std::string> replaced;
#ifdef _WIN32
    if (SetUnhandledExceptionFilter(onUnhandled) != onUnhandled) replaced.push_back("the unhandled-exception filter");
    if (firstChanceHandler) RemoveVectoredExceptionHandler(firstChanceHandler);
    firstChanceHandler = AddVectoredExceptionHandler(1, onFirstChance);
#else
    for (const int signal : {SIGSEGV, SIGBUS}) {
        struct sigaction now;
        if (sigaction(signal, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onSignal) continue;
        const int slot = chainSlot(signal);
        replaced.push_back(signal == SIGSEGV ? "SIGSEGV" : "SIGBUS");
        const struct sigaction action = trapAction();
        // The module's handler stays in force behind the trap: the trap
        // describes a fault on a watched buffer, then hands it on.
        hasChained[slot] = false;
        chained[slot] = now;
        hasChained[slot] = isHandler(now);
        sigaction(signal, &action, nullptr);
    }
#endif
    return replaced;
}

unsigned caughtFaults() { return caughtCount.load(); }

std::string takeCaughtFault() {
    if (!faultCaught.load(std::memory_order_acquire)) return {};
    std::string text = caughtFault;
    faultCaught.store(false, std::memory_order_release);
    return text;
}

void setTripwire(const guard::GuardedBlock &block, std::size_t offset, void (*onTrip)(void *), void *context) {
    tripAction = onTrip;
    tripContext = context;
    tripped.store(false);
    uint8_t *page = block.pageOf(offset);
    guard::GuardedBlock::closePage(page);
    tripPage.store(page, std::memory_order_release);
}

bool clearTripwire() {
    uint8_t *page = tripPage.exchange(nullptr);
    if (page) guard::GuardedBlock::openPage(page);
    return tripped.exchange(false);
}

}  // namespace checker
