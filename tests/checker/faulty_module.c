/* A small transition module with one deliberate fault, for the checks of
 * `transhost check`: built once per fault, each build must fail exactly the
 * check that catches its fault.
 *   FAULT_ROW_PAST_FRAME      the render writes the row after the last
 *   FAULT_WRITES_FROM_FRAME   the render writes into the from-frame
 *   FAULT_ZERO_WIDTH          the render divides by the width
 *   FAULT_UNTERMINATED_NAME   the display name fills its field, no terminator
 *   FAULT_HANGS               the render never returns
 *   FAULT_CATALOGUE_CRASH     GetTransInfo(0) reads through a null pointer
 *   FAULT_NEGATIVE_WIDTH      the render crashes on a negative width, which
 *                             is outside the contract, and the module
 *                             exports a fourth entry: warnings, no failure
 * The faults a module can do to the checking process itself:
 *   FAULT_HANGS_CLOSED        the render closes every descriptor above 2 (on
 *                             Windows every pipe handle), then never returns
 *   FAULT_FORGED_DONE         the render writes lines that end a report into
 *                             the check process's report channel
 *   FAULT_EXITS               the render ends the process with exit code 0
 *   FAULT_LINGERING_HELPER    GetTransType starts processes that keep
 *                             running (one holding every descriptor)
 *   FAULT_CRASH_AT_UNLOAD     unloading the module faults
 *   FAULT_PRINTS              GetTransCount prints to stdout and stderr
 *   FAULT_ESCAPE_NAME         the display name holds a terminal escape
 *   FAULT_FOLDED_NAMES        two names that a host folding names (the MLT
 *                             module's service names) cannot tell apart
 *   FAULT_SHARED_DESCRIPTOR   two descriptors in one buffer, rewritten on
 *                             each call
 *   FAULT_MOVING_DESCRIPTOR   each call hands out a fresh copy and frees the
 *                             one before
 * Faults a host sees in the output, the host state and the resources:
 *   FAULT_LAST_COLUMN         the last column of every plane is not written
 *   FAULT_WHOLE_BLOCKS        only whole blocks of 16 columns are written
 *   FAULT_IGNORES_PITCH       a second transition steps rows by the width,
 *                             not the pitch
 *   FAULT_WRITES_NOTHING      the render returns at once
 *   FAULT_MIXES_DESTINATION   every sample is the mean of the source's and
 *                             what the destination held
 *   FAULT_MXCSR               the render leaves SSE rounding toward zero
 *                             with flush-to-zero set
 *   FAULT_MXCSR_IN_COUNT      GetTransCount leaves SSE rounding toward zero
 *   FAULT_X87                 the render leaves the x87 precision at 24
 *                             bits (32-bit x86)
 *   FAULT_IGNORES_SIGUSR1     the render sets SIGUSR1 to be ignored (POSIX)
 *   FAULT_CATCHES_SEGV        the render installs its own handler of
 *                             SIGSEGV (a first vectored handler on Windows)
 *                             that opens the page, and writes the byte past
 *                             the end of the destination's Y plane
 *   FAULT_CATCHES_SEGV_IN_CALL  the same, its handler installed at the
 *                             start of every call and removed at its end
 *   FAULT_LEAKS               every call keeps 64 KiB
 *   FAULT_SHARED_SCRATCH      every call renders through one static buffer
 *                             that all threads share
 *   FAULT_SLOW                a call on a 1920x1080 frame takes 2 s (only at
 *                             the duration of 24 frames the speed check
 *                             uses, which keeps the test quick)
 *   FAULT_SLOW_FOR_60FPS      the same call takes 25 ms: slower than a frame
 *                             period at 60 fps, quicker than one at 30 fps
 *   FAULT_INFO_AT_COUNT       GetTransInfo(count) gives the first descriptor
 *                             again (the index one past the last)
 *   FAULT_EXIT_STATUS         GetTransType arms an exit routine that ends
 *                             the process with exit code 3 when the module
 *                             is unloaded
 * Cases a host may pass, and causes the report must name:
 *   FAULT_ONE_FRAME           the render divides by the duration less 1, as
 *                             an integer: a transition of one frame faults
 *   FAULT_ROW_BUFFER          every row goes through a 4096-byte buffer on
 *                             the stack
 *   FAULT_ALIGNED_LOADS       a luma pitch that is a multiple of 16 is taken
 *                             to mean aligned rows: aligned 16-byte loads
 *   FAULT_COPIES_FROM_FIRST   the from-frame is copied into the destination
 *                             before the to-frame is read
 *   FAULT_READS_PADDING       the last sample of a row is averaged with the
 *                             byte after it, which is row padding
 *   FAULT_UNCLAMPED_WEIGHT    a cross-fade whose weight is not limited to
 *                             0..255, so timings outside the transition wrap
 *   FAULT_CLOCK_SEEDED        noise from a generator seeded by the clock on
 *                             every call (pictures up to 64 wide only, so
 *                             that the determinism checks, which would see it
 *                             too, leave this test to the output check)
 *   FAULT_WRITES_AFTER_RETURN a thread of the module keeps writing the
 *                             destination after the call returned
 *   FAULT_CRASH_AT_1X1_ENDS   the render crashes on a 1x1 picture at the
 *                             start and at the end, so that a restart after
 *                             the first crash must reach the second
 * Faults of the threads a host calls on and of what a host owns:
 *   FAULT_DRIBBLE_HANGS       the render writes one byte at a time into the
 *                             report channel, never a newline, and never returns
 *   FAULT_STACK_OVERFLOW      the render recurses without end
 *   FAULT_UNALIGNED_SIMD      an aligned 16-byte store at an unaligned address
 *                             (at 64x48 and larger)
 *   FAULT_STACK_QUARTER       a quarter of the luma plane kept on the stack
 *   FAULT_STACK_FIXED         1 MiB kept on the stack in every call
 *   FAULT_LAZY_TABLE          a table built on the first call behind an
 *                             unguarded flag, read by every call
 *   FAULT_STATIC_ROW_BUFFER   each row goes through one static row buffer,
 *                             filled a byte at a time and copied out with memcpy
 *   FAULT_OTHER_WHILE_BUSY    a call made while another call is still
 *                             rendering copies the other source
 *   FAULT_LEAKS_DESCRIPTOR    every call keeps a descriptor (Windows: a handle)
 *   FAULT_LEAKS_THREAD        every call at 320x240 starts a thread and leaves
 *                             it running
 *   FAULT_CHANGES_DIRECTORY   the render changes the working directory
 *   FAULT_SETS_LOCALE         the render sets the C locale (C.UTF-8, on
 *                             Windows German, whose decimal point is a comma)
 *   FAULT_SETS_UMASK          the render sets the umask to 077 (POSIX)
 *   FAULT_SETS_ERROR_MODE     the render turns off the process's
 *                             SEM_NOOPENFILEERRORBOX (Windows)
 *   FAULT_BLOCKS_SIGNAL       the render blocks SIGUSR2 on its thread (POSIX)
 *
 * Without a fault it is a sound module: a cut from one clip to the other at
 * half the duration. */
#include <stddef.h>
#include <stdint.h>
#if defined(FAULT_HANGS_CLOSED) || defined(FAULT_FORGED_DONE) || defined(FAULT_LINGERING_HELPER) || \
    defined(FAULT_CRASH_AT_UNLOAD) || defined(FAULT_PRINTS) || defined(FAULT_MOVING_DESCRIPTOR) || defined(FAULT_EXITS) || \
    defined(FAULT_EXIT_STATUS)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#endif

#if defined(FAULT_CATCHES_SEGV_IN_CALL)
#define FAULT_CATCHES_SEGV
#endif
#if defined(FAULT_SHARED_SCRATCH) || defined(FAULT_LEAKS) || defined(FAULT_CATCHES_SEGV)
#include <stdlib.h>
#include <string.h>
#endif
#if defined(FAULT_MXCSR) || defined(FAULT_MXCSR_IN_COUNT)
#include <xmmintrin.h>
#endif
#if defined(FAULT_SLOW_FOR_60FPS)
#define FAULT_SLOW
#endif
#if defined(FAULT_CATCHES_SEGV) || defined(FAULT_SLOW) || defined(FAULT_IGNORES_SIGUSR1)
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#endif
#endif

/* The faults of cases a host may pass. */
#if defined(FAULT_ROW_BUFFER) || defined(FAULT_COPIES_FROM_FIRST)
#include <string.h>
#endif
#if defined(FAULT_CLOCK_SEEDED) || defined(FAULT_WRITES_AFTER_RETURN)
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif
#endif
/* ---- Faults of the threads a host calls on and of what a host owns ---- */
#if defined(FAULT_DRIBBLE_HANGS) || defined(FAULT_STACK_OVERFLOW) || defined(FAULT_UNALIGNED_SIMD) || \
    defined(FAULT_STACK_QUARTER) || defined(FAULT_STACK_FIXED) || defined(FAULT_LAZY_TABLE) || defined(FAULT_STATIC_ROW_BUFFER) ||          \
    defined(FAULT_LEAKS_DESCRIPTOR) || defined(FAULT_LEAKS_THREAD) || defined(FAULT_CHANGES_DIRECTORY) || \
    defined(FAULT_SETS_LOCALE) || defined(FAULT_SETS_UMASK) || defined(FAULT_BLOCKS_SIGNAL) || \
    defined(FAULT_SETS_ERROR_MODE)
#define HOST_FAULTS 1
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif
#endif
/* ---- end ---- */

#ifdef _WIN32
#define FADETYPE_EXPORT __declspec(dllexport)
#else
#define FADETYPE_EXPORT __attribute__((visibility("default")))
#endif
#include <fadetype/fadetype.h>

#ifdef FAULT_SHARED_SCRATCH
/* Large enough for an 8K (7680x4320) luma plane. */
static uint8_t scratch[1 << 25];
#endif

#if defined(FAULT_LAZY_TABLE) || defined(FAULT_DRIBBLE_HANGS) || defined(FAULT_SLOW)
/* The whole pause, also when a signal interrupts it. */
static void pauseMilliseconds(int ms) {
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
#endif
}
#endif

/* ---- Faults of the threads a host calls on and of what a host owns ---- */
#ifdef HOST_FAULTS

#ifdef FAULT_LAZY_TABLE
/* Identity once built; zeros before. */
static uint8_t table[256];
static int tableBuilt;
static void buildTable(void) {
    if (tableBuilt) return;
    tableBuilt = 1;
    for (int i = 0; i < 256; ++i) {
        if (i % 64 == 0) pauseMilliseconds(2);
        table[i] = (uint8_t)i;
    }
}
#endif

#ifdef FAULT_STATIC_ROW_BUFFER
static uint8_t rowBuffer[1 << 13];
#endif

#ifdef FAULT_STACK_OVERFLOW
/* Without end: the overflow is the fault. */
#pragma GCC diagnostic ignored "-Winfinite-recursion"
static int recurse(volatile int depth) {
    volatile uint8_t frame[256];
    frame[depth & 255] = (uint8_t)depth;
    return recurse(depth + 1) + frame[0];
}
#endif

#ifdef FAULT_LEAKS_THREAD
#ifdef _WIN32
static DWORD WINAPI sleepForever(LPVOID unused) {
    (void)unused;
    Sleep(INFINITE);
    return 0;
}
#else
static void *sleepForever(void *unused) {
    (void)unused;
    for (;;) pause();
    return NULL;
}
#endif
/* A small stack, so that the hundreds of them fit a 32-bit process. */
static void startThread(void) {
#ifdef _WIN32
    HANDLE thread = CreateThread(NULL, 64 * 1024, sleepForever, NULL, STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
    if (thread) CloseHandle(thread);
#else
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_create(&thread, &attributes, sleepForever, NULL);
    pthread_attr_destroy(&attributes);
#endif
}
#endif

/* What the render does before its picture; nonzero: nothing more. */
static int hostFaults(TransFrame *dst, const TransFrame *src) {
    (void)src;
#ifdef FAULT_DRIBBLE_HANGS
    for (;;) {
#ifdef _WIN32
        const char *at = strstr(GetCommandLineA(), "check-child ");
        DWORD written = 0;
        if (at) WriteFile((HANDLE)(uintptr_t)strtoul(at + 12, NULL, 10), "x", 1, &written, NULL);
#else
        if (write(3, "x", 1) < 0) return 1;
#endif
        pauseMilliseconds(5);
    }
#endif
#ifdef FAULT_STACK_OVERFLOW
    return recurse(0);
#endif
#ifdef FAULT_UNALIGNED_SIMD
    if (dst->width >= 64 && dst->height >= 48) {
        uint8_t *at = (uint8_t *)(((uintptr_t)dst->planeY + 15) & ~(uintptr_t)15) + 1;
        __asm__ volatile("movdqu (%0), %%xmm0\n\tmovdqa %%xmm0, (%0)" : : "r"(at) : "xmm0", "memory");
    }
#endif
#ifdef FAULT_STACK_QUARTER
    if (dst->width > 0 && dst->height > 0) {
        /* A quarter of the plane, up to 1920x1080's: what the stack check
         * measures, not a crash at the largest sizes. */
        const size_t quarter = (size_t)dst->width * (size_t)dst->height / 4 + 1, most = 1920 * 1080 / 4 + 1;
        const size_t bytes = quarter < most ? quarter : most;
        volatile uint8_t *kept = __builtin_alloca(bytes);
        for (size_t i = 0; i < bytes; i += 64) kept[i] = src->planeY[0];
    }
#endif
#ifdef FAULT_STACK_FIXED
    {
        volatile uint8_t *kept = __builtin_alloca(1 << 20);
        for (size_t i = 0; i < (1 << 20); i += 64) kept[i] = (uint8_t)i;
    }
#endif
#ifdef FAULT_LAZY_TABLE
    buildTable();
#endif
#ifdef FAULT_LEAKS_DESCRIPTOR
#ifdef _WIN32
    CreateEventW(NULL, TRUE, FALSE, NULL);
#else
    if (dup(0) < 0) return 0;
#endif
#endif
#ifdef FAULT_LEAKS_THREAD
    /* Only at the size the memory checks call at: a thread kept from each of
     * the thousands of calls of the other checks would exhaust a 32-bit
     * process under Wine, where a thread costs far more than its stack. */
    if (dst->width == 320 && dst->height == 240) startThread();
#endif
#ifdef FAULT_CHANGES_DIRECTORY
#ifdef _WIN32
    SetCurrentDirectoryA("C:\\");
#else
    if (chdir("/") != 0) return 0;
#endif
#endif
#ifdef FAULT_SETS_LOCALE
    {
        /* The host put the locale back after the last call, or this call
         * writes nothing.  Only at 17x9, a size of the cases that come one
         * at a time: a call running at the same time may have set it since. */
        const char *now = setlocale(LC_ALL, NULL);
        const int left = now && strcmp(now, "C") != 0;
#ifdef _WIN32
        setlocale(LC_ALL, "German");
#else
        setlocale(LC_ALL, "C.UTF-8");
#endif
        if (left && dst->width == 17 && dst->height == 9) return 1;
    }
#endif
#ifdef FAULT_SETS_ERROR_MODE
    {
        /* The host put the error mode back after the last call, or this
         * call writes nothing (at 17x9 only, as for the locale). */
        const UINT mode = GetErrorMode();
        SetErrorMode(mode & ~(UINT)SEM_NOOPENFILEERRORBOX);
        if (!(mode & SEM_NOOPENFILEERRORBOX) && dst->width == 17 && dst->height == 9) return 1;
    }
#endif
#ifdef FAULT_SETS_UMASK
    umask(077);
#endif
#ifdef FAULT_BLOCKS_SIGNAL
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &set, NULL);
    }
#endif
    (void)dst;
    return 0;
}
#endif
/* ---- end ---- */

static void copyPlane(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t rows, int32_t samples) {
#ifdef FAULT_ROW_BUFFER
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t row[4096];
        memcpy(row, src + (size_t)r * (size_t)pitch, (size_t)samples);
        memcpy(dst + (size_t)r * (size_t)pitch, row, (size_t)samples);
    }
    return;
#endif
#ifdef FAULT_ALIGNED_LOADS
    if (pitch % 16 == 0)
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c + 16 <= samples; c += 16) {
                const size_t at = (size_t)r * (size_t)pitch + (size_t)c;
                /* The instructions themselves: a compiler may turn the
                 * intrinsics into unaligned moves. */
                __asm__ volatile("movdqa (%1), %%xmm0\n\tmovdqa %%xmm0, (%0)"
                                 :
                                 : "r"(dst + at), "r"(src + at)
                                 : "xmm0", "memory");
            }
#endif
#ifdef FAULT_READS_PADDING
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) {
            const uint8_t *s = src + (size_t)r * (size_t)pitch + (size_t)c;
            dst[(size_t)r * (size_t)pitch + (size_t)c] = c + 1 == samples && samples < pitch ? (uint8_t)((s[0] + s[1]) / 2) : s[0];
        }
    return;
#endif
#ifdef FAULT_LAZY_TABLE
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c)
            dst[(size_t)r * (size_t)pitch + (size_t)c] = table[src[(size_t)r * (size_t)pitch + (size_t)c]];
    return;
#endif
#ifdef FAULT_STATIC_ROW_BUFFER
    for (int32_t r = 0; r < rows; ++r) {
        volatile uint8_t *fill = rowBuffer;
        for (int32_t c = 0; c < samples && c < (int32_t)sizeof rowBuffer; ++c) fill[c] = src[(size_t)r * (size_t)pitch + (size_t)c];
        memcpy(dst + (size_t)r * (size_t)pitch, rowBuffer, (size_t)samples);
    }
    return;
#endif
#ifdef FAULT_LAST_COLUMN
    samples -= 1;
#endif
#ifdef FAULT_WHOLE_BLOCKS
    samples &= ~15;
#endif
#ifdef FAULT_SHARED_SCRATCH
    for (int32_t r = 0; r < rows; ++r)
        memcpy(scratch + (size_t)r * (size_t)samples, src + (size_t)r * (size_t)pitch, (size_t)samples);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) dst[(size_t)r * (size_t)pitch + (size_t)c] = scratch[(size_t)r * (size_t)samples + (size_t)c];
    return;
#endif
#ifdef FAULT_MIXES_DESTINATION
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) {
            uint8_t *d = &dst[(size_t)r * (size_t)pitch + (size_t)c];
            *d = (uint8_t)((*d + src[(size_t)r * (size_t)pitch + (size_t)c]) / 2);
        }
    return;
#endif
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) dst[(size_t)r * (size_t)pitch + (size_t)c] = src[(size_t)r * (size_t)pitch + (size_t)c];
}

#ifdef FAULT_CATCHES_SEGV
/* Opens the page of the faulting address, so that the access goes on. */
#ifdef _WIN32
static LONG WINAPI openFaultingPage(EXCEPTION_POINTERS *pointers) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    DWORD old;
    VirtualProtect((void *)(record->ExceptionInformation[1] & ~(ULONG_PTR)4095), 4096, PAGE_READWRITE, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}
static PVOID ownHandler;
static void installOwnHandler(void) { ownHandler = AddVectoredExceptionHandler(1, openFaultingPage); }
#ifdef FAULT_CATCHES_SEGV_IN_CALL
static void removeOwnHandler(void) { RemoveVectoredExceptionHandler(ownHandler); }
#endif
#else
static void openFaultingPage(int signal, siginfo_t *info, void *context) {
    (void)signal;
    (void)context;
    const uintptr_t page = (uintptr_t)info->si_addr & ~(uintptr_t)(sysconf(_SC_PAGESIZE) - 1);
    mprotect((void *)page, (size_t)sysconf(_SC_PAGESIZE), PROT_READ | PROT_WRITE);
}
static struct sigaction hostHandler;
static void installOwnHandler(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = openFaultingPage;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &hostHandler);
}
#ifdef FAULT_CATCHES_SEGV_IN_CALL
static void removeOwnHandler(void) { sigaction(SIGSEGV, &hostHandler, NULL); }
#endif
#endif
#endif

#ifdef FAULT_EXIT_STATUS
static int exitArmed;
#ifdef _WIN32
static void exitWithStatus3(void) { _exit(3); }
#else
/* A destructor runs when the module is unloaded; an exit routine given to
 * atexit would too, but not under a sanitizer, whose atexit keeps it for
 * the process's exit, after the module is gone. */
__attribute__((destructor)) static void exitWithStatus3(void) {
    if (exitArmed) _exit(3);
}
#endif
#endif

#ifdef FAULT_HANGS_CLOSED
static void closeEverythingAndHang(void) {
#ifdef _WIN32
    for (uintptr_t h = 4; h < 0x10000; h += 4)
        if (GetFileType((HANDLE)h) == FILE_TYPE_PIPE) CloseHandle((HANDLE)h);
#else
    for (int fd = 3; fd < 4096; ++fd) close(fd);
#endif
    for (volatile int spin = 1; spin;) {
    }
}
#endif

#ifdef FAULT_FORGED_DONE
/* The end of a report as the old tab protocol and as a guess at the JSON
 * one, written where the check process reads its report. */
static void forgeDone(void) {
    static const char lines[] = "D\n{\"kind\":\"done\"}\n";
#ifdef _WIN32
    const char *at = strstr(GetCommandLineA(), "check-child ");
    if (!at) return;
    HANDLE channel = (HANDLE)(uintptr_t)strtoul(at + 12, NULL, 10);
    DWORD written = 0;
    WriteFile(channel, lines, sizeof lines - 1, &written, NULL);
#else
    if (write(3, lines, sizeof lines - 1) < 0) return;
#endif
}
#endif

#ifdef FAULT_UNCLAMPED_WEIGHT
/* (w * to + (255 - w) * from) / 255 with w = position / duration * 255,
 * in unsigned arithmetic so that the wrap is the only fault; all but the
 * last column of each row get w limited to 0..255, so that the first
 * sample the wrap puts outside the sources' span lies at a row's end: in
 * its last whole word where the width is a multiple of 8, after it where
 * not. */
static void fadePlane(uint8_t *dst, const uint8_t *from, const uint8_t *to, int32_t pitch, int32_t rows, int32_t samples,
                      int32_t w) {
    const int32_t limited = w < 0 ? 0 : w > 255 ? 255 : w;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) {
            const size_t at = (size_t)r * (size_t)pitch + (size_t)c;
            const uint32_t weight = (uint32_t)(c < samples - 1 ? limited : w);
            dst[at] = (uint8_t)((weight * to[at] + (255u - weight) * from[at]) / 255u);
        }
}
#endif

#ifdef FAULT_CLOCK_SEEDED
static uint32_t clockSeed(void) {
#ifdef _WIN32
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (uint32_t)now.QuadPart | 1u;
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)now.tv_nsec | 1u;
#endif
}
#endif

#ifdef FAULT_WRITES_AFTER_RETURN
/* Rewrites the first luma sample (with what the render put there) for
 * about a second. */
static uint8_t *volatile lateTarget;
#ifdef _WIN32
static DWORD WINAPI writeLate(LPVOID unused) {
    (void)unused;
    uint8_t *target = lateTarget;
    const uint8_t value = *target;
    for (int i = 0; i < 1000; ++i) {
        *target = value;
        Sleep(1);
    }
    return 0;
}
#else
static void *writeLate(void *unused) {
    (void)unused;
    uint8_t *target = lateTarget;
    const uint8_t value = *target;
    for (int i = 0; i < 10000; ++i) {
        *target = value;
        usleep(100);
    }
    return NULL;
}
#endif
#endif

static void FADETYPE_CALL renderCut(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
#ifdef FAULT_ONE_FRAME
    {
        volatile int32_t frames = (int32_t)params->duration;
        volatile int32_t perFrame = 1000 / (frames - 1);
        (void)perFrame;
    }
#endif
#ifdef FAULT_CRASH_AT_1X1_ENDS
    if (dst->width == 1 && dst->height == 1 && params->duration == 25 && (params->position == 0 || params->position == 25))
        *(volatile uint8_t *)NULL = 0;
#endif
#ifdef FAULT_UNCLAMPED_WEIGHT
    if (dst->width > 0 && dst->height > 0) {
        const int32_t w = (int32_t)(params->position / params->duration * 255.0);
        fadePlane(dst->planeY, from->planeY, to->planeY, dst->pitchY, dst->height, dst->width, w);
        fadePlane(dst->planeU, from->planeU, to->planeU, dst->pitchUV, (dst->height + 1) / 2, (dst->width + 1) / 2, w);
        fadePlane(dst->planeV, from->planeV, to->planeV, dst->pitchUV, (dst->height + 1) / 2, (dst->width + 1) / 2, w);
    }
    return;
#endif
#ifdef FAULT_COPIES_FROM_FIRST
    if (dst->width > 0 && dst->height > 0 && dst->pitchY >= dst->width && dst->pitchUV >= (dst->width + 1) / 2) {
        memmove(dst->planeY, from->planeY, (size_t)dst->pitchY * (size_t)dst->height);
        memmove(dst->planeU, from->planeU, (size_t)dst->pitchUV * (size_t)((dst->height + 1) / 2));
        memmove(dst->planeV, from->planeV, (size_t)dst->pitchUV * (size_t)((dst->height + 1) / 2));
    }
#endif
#ifdef FAULT_MXCSR
    /* The host put MXCSR back after the last call on this thread, or this
     * call crashes (whatever checks it runs in). */
    if (_mm_getcsr() & 0x6000) *(volatile int *)NULL = 0;
#endif
#ifdef FAULT_IGNORES_SIGUSR1
    /* The host put the disposition back after the last call, or this call
     * writes nothing.  Only at 17x9, a size of the cases that come one at a
     * time: a call running at the same time may have changed it since. */
    {
        struct sigaction now;
        sigaction(SIGUSR1, NULL, &now);
        const int ignored = now.sa_handler == SIG_IGN;
        signal(SIGUSR1, SIG_IGN);
        if (ignored && dst->width == 17 && dst->height == 9) return;
    }
#endif
#ifdef FAULT_HANGS_CLOSED
    closeEverythingAndHang();
#endif
#ifdef FAULT_EXITS
    exit(0);
#endif
#ifdef FAULT_FORGED_DONE
    static int forged;
    if (!forged++) forgeDone();
#endif
#ifdef FAULT_HANGS
    for (volatile int spin = 1; spin;) {
    }
#endif
#ifdef FAULT_ZERO_WIDTH
    volatile int32_t divisor = dst->width;
    volatile int32_t columnsPerStep = 1000 / divisor;
    (void)columnsPerStep;
#endif
#ifdef FAULT_NEGATIVE_WIDTH
    if (dst->width < 0) *(volatile uint8_t *)NULL = 0;
#endif
#ifdef FAULT_WRITES_FROM_FRAME
    if (from->width > 0 && from->height > 0) from->planeY[0] = 0;
#endif
#ifdef FAULT_WRITES_NOTHING
    return;
#endif
#ifdef FAULT_LEAKS
    {
        static void *kept = NULL;
        void **block = malloc(64 * 1024);
        if (block) {
            memset(block, 1, 64 * 1024);
            block[0] = kept;
            kept = block;
        }
    }
#endif
#ifdef FAULT_SLOW
#ifdef FAULT_SLOW_FOR_60FPS
    if (dst->width == 1920 && dst->height == 1080 && params->duration == 24) pauseMilliseconds(25);
#else
    if (dst->width == 1920 && dst->height == 1080 && params->duration == 24) pauseMilliseconds(2000);
#endif
#endif
    const TransFrame *src = params->position >= params->duration * 0.5 ? to : from;
    const int32_t width = dst->width, height = dst->height;
#ifdef HOST_FAULTS
    if (hostFaults(dst, src)) return;
#endif
#ifdef FAULT_ROW_PAST_FRAME
    if (width > 0 && height >= 0 && dst->pitchY > 0) dst->planeY[(size_t)height * (size_t)dst->pitchY] = 0;
#endif
#ifdef FAULT_CATCHES_SEGV
    {
#if defined(FAULT_CATCHES_SEGV_IN_CALL) && !defined(_WIN32)
        /* Installed and removed by one call at a time, so that calls at once
         * cannot leave the handler behind. */
        static pthread_mutex_t oneAtATime = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&oneAtATime);
#endif
        static int installed = 0;
        if (!installed) installOwnHandler();
        installed = 1;
        if (width > 0 && height > 0 && dst->pitchY >= width)
            dst->planeY[(size_t)(height - 1) * (size_t)dst->pitchY + (size_t)dst->pitchY] = 0;
#ifdef FAULT_CATCHES_SEGV_IN_CALL
        removeOwnHandler();
        installed = 0;
#ifndef _WIN32
        pthread_mutex_unlock(&oneAtATime);
#endif
#endif
    }
#endif
    if (width <= 0 || height <= 0) return;
#ifdef FAULT_OTHER_WHILE_BUSY
    /* A call made while another is still rendering copies the other source. */
    static int busyCalls;
    if (__atomic_fetch_add(&busyCalls, 1, __ATOMIC_SEQ_CST) > 0) src = src == to ? from : to;
#endif
    copyPlane(dst->planeY, src->planeY, dst->pitchY, height, width);
    copyPlane(dst->planeU, src->planeU, dst->pitchUV, (height + 1) / 2, (width + 1) / 2);
    copyPlane(dst->planeV, src->planeV, dst->pitchUV, (height + 1) / 2, (width + 1) / 2);
#ifdef FAULT_OTHER_WHILE_BUSY
    __atomic_fetch_sub(&busyCalls, 1, __ATOMIC_SEQ_CST);
#endif
#ifdef FAULT_CLOCK_SEEDED
    if (width <= 64) {
        uint32_t x = clockSeed();
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                dst->planeY[(size_t)r * (size_t)dst->pitchY + (size_t)c] ^= (uint8_t)(x & 1);
            }
    }
#endif
#ifdef FAULT_WRITES_AFTER_RETURN
    lateTarget = dst->planeY;
    {
#ifdef _WIN32
        HANDLE thread = CreateThread(NULL, 0, writeLate, NULL, 0, NULL);
        if (thread) CloseHandle(thread);
#else
        pthread_t thread;
        if (pthread_create(&thread, NULL, writeLate, NULL) == 0) pthread_detach(thread);
#endif
    }
#endif
#ifdef FAULT_MXCSR
    _mm_setcsr(_mm_getcsr() | 0x6000 | 0x8000);
#endif
#ifdef FAULT_X87
    {
        unsigned short control;
        __asm__ volatile("fnstcw %0" : "=m"(control));
        control &= (unsigned short)~0x300;
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
#endif
}

#ifdef FAULT_IGNORES_PITCH
/* Rows stepped by the width: right only where the pitch equals it. */
static void FADETYPE_CALL renderCutIgnoringPitch(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const TransFrame *src = params->position >= params->duration * 0.5 ? to : from;
    const int32_t width = dst->width, height = dst->height;
    if (width <= 0 || height <= 0) return;
    copyPlane(dst->planeY, src->planeY, width, height, width);
    copyPlane(dst->planeU, src->planeU, (width + 1) / 2, (height + 1) / 2, (width + 1) / 2);
    copyPlane(dst->planeV, src->planeV, (width + 1) / 2, (height + 1) / 2, (width + 1) / 2);
}
#endif

static TransInfo cut = {
    0,
#ifdef FAULT_UNTERMINATED_NAME
    u"Cut whose name runs on to the last unit of its field with no end" /* 64 units */,
#elif defined(FAULT_ESCAPE_NAME)
    u"Cut\x1b[2J",
#elif defined(FAULT_FOLDED_NAMES)
    u"Soft cut",
#else
    u"Cut",
#endif
    renderCut,
    0,
    u"0C1D2E3F-4A5B-4C6D-8E7F-A0B1C2D3E4F5",
};

#ifdef FAULT_NEGATIVE_WIDTH
FADETYPE_EXPORT int32_t CutVersion(void) { return 1; }
#endif

#ifdef FAULT_IGNORES_PITCH
static TransInfo secondCut = {
    0, u"Cut ignoring the pitch", renderCutIgnoringPitch, 0, u"1C1D2E3F-4A5B-4C6D-8E7F-A0B1C2D3E4F5",
};
#define TRANSITION_COUNT 2
#elif defined(FAULT_FOLDED_NAMES) || defined(FAULT_SHARED_DESCRIPTOR)
/* A second transition, the same cut. */
static TransInfo secondCut = {
    0,
#ifdef FAULT_FOLDED_NAMES
    u"soft_cut",
#else
    u"Cut 2",
#endif
    renderCut,
    0,
    u"1C1D2E3F-4A5B-4C6D-8E7F-A0B1C2D3E4F5",
};
#define TRANSITION_COUNT 2
#else
#define TRANSITION_COUNT 1
#endif

#ifdef FAULT_LINGERING_HELPER
/* A shell that notes its descriptors and its process id and then sleeps,
 * and a copy of this process (every descriptor with it) that sleeps too. */
static void startHelpers(void) {
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, NULL);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process;
    char commandLine[] = "ping -n 300 127.0.0.1";
    if (CreateProcessA(NULL, commandLine, NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    if (fork() != 0) {
        /* Back once the shell has noted what it has. */
        for (int wait = 0; wait < 500 && access("helper.pid", F_OK) != 0; ++wait) usleep(10000);
        return;
    }
    if (fork() == 0) {
        execl("/bin/sh", "sh", "-c", "ls /proc/$$/fd > helper-fds.txt; echo $$ > helper.pid; exec sleep 300", (char *)NULL);
        _exit(127);
    }
    sleep(300);
    _exit(0);
#endif
}
#endif

#ifdef FAULT_CRASH_AT_UNLOAD
/* Read at run time, so that the compiler cannot drop the store as undefined. */
static int *volatile nowhere;
#ifdef _WIN32
/* The loader catches exceptions in DllMain, so the fault here is one that
 * ends the process past every handler, as a detected heap corruption does. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    if (reason == DLL_PROCESS_DETACH && reserved == NULL) RaiseFailFastException(NULL, NULL, 0); /* FreeLibrary */
    return TRUE;
}
#else
__attribute__((destructor)) static void crashWhenUnloaded(void) { *nowhere = 0; }
#endif
#endif

FADETYPE_EXPORT const char *FADETYPE_CALL GetTransType(void) {
#ifdef FAULT_LINGERING_HELPER
    static int started;
    if (!started++) startHelpers();
#endif
#ifdef FAULT_EXIT_STATUS
#ifdef _WIN32
    if (!exitArmed++) atexit(exitWithStatus3);
#else
    exitArmed = 1;
#endif
#endif
    return "test faults";
}

FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void) {
#ifdef FAULT_PRINTS
    printf("Cut: 1 transition\n");
    fputs("\x1b[1mready\x1b[0m\n", stderr);
#endif
#ifdef FAULT_MXCSR_IN_COUNT
    _mm_setcsr(_mm_getcsr() | 0x6000);
#endif
    return TRANSITION_COUNT;
}

FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index) {
#ifdef FAULT_CATALOGUE_CRASH
    TransInfo *volatile *table = index == 0 ? NULL : (TransInfo *volatile *)&cut;
    return table[0];
#elif defined(FAULT_SHARED_DESCRIPTOR)
    static TransInfo shared;
    if (index < 0 || index >= TRANSITION_COUNT) return NULL;
    shared = index == 0 ? cut : secondCut;
    return &shared;
#elif defined(FAULT_MOVING_DESCRIPTOR)
    static TransInfo *current;
    if (index != 0) return NULL;
    TransInfo *fresh = malloc(sizeof *fresh);
    if (!fresh) return NULL;
    *fresh = cut;
    if (current) {
        memset(current, 0xEE, sizeof *current);
        free(current);
    }
    current = fresh;
    return fresh;
#elif defined(FAULT_INFO_AT_COUNT)
    return index == 0 || index == TRANSITION_COUNT ? &cut : NULL;
#elif TRANSITION_COUNT == 2
    return index == 0 ? &cut : index == 1 ? &secondCut : NULL;
#else
    return index == 0 ? &cut : NULL;
#endif
}
