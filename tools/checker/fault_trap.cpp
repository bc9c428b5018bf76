#include "checker/fault_trap.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "checker/child_channel.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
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

// The watched buffer whose pages (fences included) hold `address`.
const Watched *watchedAt(const uint8_t *address) {
    const std::size_t n = watchedCount.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i)
        if (address >= watched[i].mappedBegin && address < watched[i].mappedEnd) return &watched[i];
    return nullptr;
}

// "wrote 3 bytes past the end of X" when the address is near a watched
// buffer; false otherwise.
bool describeNearBuffer(Message &m, const uint8_t *address, Access access) {
    if (const Watched *found = watchedAt(address)) {
        const Watched &w = *found;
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
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
        record->ExceptionInformation[1] == ~ULONG_PTR{0}) {
        // Windows reports a general-protection fault as an access at the
        // address of all ones: on x86 code under check most often an
        // aligned vector access at an unaligned address.
        Message m;
        m.text("general-protection fault (an aligned SIMD access at an unaligned address, or another protected "
               "access) at instruction ")
            .hex(reinterpret_cast<uintptr_t>(record->ExceptionAddress));
        m.send();
    } else if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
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
// The handler reads them on any thread while another thread may reclaim
// the trap, so each handler kept is a slot written once and published
// through an atomic pointer; a slot is never rewritten while a pointer to
// it may be in use (a module that installs a new handler each time is
// given back the slot of one it installed before).
constexpr std::size_t kChainSlots = 32;
struct ChainTable {
    struct sigaction slots[kChainSlots];
    std::size_t used = 0;  // written under the reclaiming mutex
    std::atomic<const struct sigaction *> current{nullptr};
};
ChainTable chains[2];
int chainSlot(int signal) { return signal == SIGSEGV ? 0 : signal == SIGBUS ? 1 : -1; }

bool isHandler(const struct sigaction &action) {
    return (action.sa_flags & SA_SIGINFO) ? true : action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

bool sameAction(const struct sigaction &a, const struct sigaction &b) {
    const void *ha = (a.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void *>(a.sa_sigaction)
                                                : reinterpret_cast<const void *>(a.sa_handler);
    const void *hb = (b.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void *>(b.sa_sigaction)
                                                : reinterpret_cast<const void *>(b.sa_handler);
    return ha == hb && a.sa_flags == b.sa_flags;
}

// Makes `action` the one chained to for `slot` (none when it is no handler).
void chainTo(int slot, const struct sigaction &action) {
    ChainTable &table = chains[slot];
    if (!isHandler(action)) {
        table.current.store(nullptr, std::memory_order_release);
        return;
    }
    for (std::size_t i = 0; i < table.used; ++i)
        if (sameAction(table.slots[i], action)) {
            table.current.store(&table.slots[i], std::memory_order_release);
            return;
        }
    // More distinct handlers than slots: the last slot is kept for good.
    if (table.used == kChainSlots) return;
    table.slots[table.used] = action;
    table.current.store(&table.slots[table.used++], std::memory_order_release);
}

// The calling thread's own stack and the alternate stack its signals run
// on: every thread that calls the module has one, so that a stack overflow
// in a call is reported as one rather than ending the process unseen.
struct ThreadStacks {
    void *alternate = nullptr;
    std::size_t alternateSize = 0;
    uintptr_t low = 0, high = 0;  // the thread's stack; 0 when unknown
    ~ThreadStacks() {
        if (!alternate) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(alternate, alternateSize);
    }
};
thread_local ThreadStacks threadStacks;
constexpr std::size_t kAlternateStackBytes = 64 * 1024;
// How far below its thread's stack a fault still counts as an overflow of
// it (the guard area, and a frame that jumped past it).
constexpr uintptr_t kOverflowReach = 1 << 20;

bool isStackOverflow(const void *address) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const ThreadStacks &t = threadStacks;
    return t.low != 0 && a < t.low + guard::GuardedBlock::pageSize() && a + kOverflowReach >= t.low;
}

#if defined(__x86_64__)
constexpr int kInstructionRegister = REG_RIP;
#elif defined(__i386__)
constexpr int kInstructionRegister = REG_EIP;
#endif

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
    const struct sigaction *chained = slot >= 0 ? chains[slot].current.load(std::memory_order_acquire) : nullptr;
    if (chained) {
        noteCaught(info->si_addr, access);
        const struct sigaction &next = *chained;
        if (next.sa_flags & SA_SIGINFO)
            next.sa_sigaction(signal, info, context);
        else
            next.sa_handler(signal);
        return;
    }
    // A fence of a watched buffer may lie just below the stack: a fault
    // there is the buffer's.
    if (signal == SIGSEGV && isStackOverflow(info->si_addr) &&
        !watchedAt(static_cast<const uint8_t *>(info->si_addr))) {
        Message m;
        m.text("stack overflow (the call used all of its thread's ")
            .number((threadStacks.high - threadStacks.low) / 1024)
            .text(" KiB stack)");
        m.send();
        _exit(kTrappedFaultExit);
    }
#if defined(__x86_64__) || defined(__i386__)
    // A general-protection fault carries no address: on x86 code under
    // check its usual cause is an aligned vector access (movdqa, movaps,
    // an SSE operand in memory) at an address not a multiple of 16 or 32.
    if (signal == SIGSEGV && info->si_code == SI_KERNEL && context &&
        static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_TRAPNO] == 13) {
        Message m;
        m.text("general-protection fault (an aligned SIMD access at an unaligned address, or another protected "
               "access such as a non-canonical address) at instruction ")
            .hex(static_cast<uint64_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[kInstructionRegister]));
        m.send();
        _exit(kTrappedFaultExit);
    }
#endif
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
    ensureAlternateStack();
    const struct sigaction action = trapAction();
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

void ensureAlternateStack() {
#ifndef _WIN32
    ThreadStacks &t = threadStacks;
    if (t.alternate) return;
    void *memory = mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackBytes);
        return;
    }
    t.alternate = memory;
    t.alternateSize = kAlternateStackBytes;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void *low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            t.low = reinterpret_cast<uintptr_t>(low);
            t.high = t.low + size;
        }
        pthread_attr_destroy(&attributes);
    }
#endif
}

void watchBuffer(const guard::GuardedBlock &block, const char *label) {
    const std::size_t n = watchedCount.load(std::memory_order_relaxed);
    if (n == kMaxWatched) return;
    watched[n] = {block.mappedBegin(), block.mappedEnd(), block.data(), block.data() + block.size(), label};
    watchedCount.store(n + 1, std::memory_order_release);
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
        chainTo(slot, now);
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
