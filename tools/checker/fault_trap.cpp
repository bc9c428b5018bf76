#include "checker/fault_trap.h"

#include <atomic>
#include <cstddef>

#include "checker/child_channel.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#endif

namespace transhost {
namespace {

struct Watched {
    const uint8_t *mappedBegin, *mappedEnd, *dataBegin, *dataEnd;
    const char *label;
};

constexpr std::size_t kMaxWatched = 64;
Watched watched[kMaxWatched];
std::atomic<std::size_t> watchedCount{0};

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

#else

void onSignal(int signal, siginfo_t *info, void *context) {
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
    report(name, hasAddress ? info->si_addr : nullptr, hasAddress, access);
    _exit(kTrappedFaultExit);
}

#endif

}  // namespace

void installFaultTrap() {
#ifdef _WIN32
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandled);
#else
    // Its own stack, so that a stack overflow is reported too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

void watchBuffer(const GuardedBlock &block, const char *label) {
    const std::size_t n = watchedCount.load(std::memory_order_relaxed);
    if (n == kMaxWatched) return;
    watched[n] = {block.mappedBegin(), block.mappedEnd(), block.data(), block.data() + block.size(), label};
    watchedCount.store(n + 1, std::memory_order_release);
}

void clearWatchedBuffers() { watchedCount.store(0, std::memory_order_release); }

}  // namespace transhost
