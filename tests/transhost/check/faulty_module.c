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
 * Without a fault it is a sound module: a cut from one clip to the other at
 * half the duration. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(FAULT_MXCSR)
#include <xmmintrin.h>
#endif
#if defined(FAULT_CATCHES_SEGV_IN_CALL)
#define FAULT_CATCHES_SEGV
#endif
#if defined(FAULT_CATCHES_SEGV) || defined(FAULT_SLOW) || defined(FAULT_IGNORES_SIGUSR1)
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#endif
#endif

#ifdef _WIN32
#define FADETYPE_EXPORT __declspec(dllexport)
#else
#define FADETYPE_EXPORT __attribute__((visibility("default")))
#endif
#include <fadetype/fadetype.h>

#ifdef FAULT_SHARED_SCRATCH
/* Large enough for a 1920x1080 luma plane. */
static uint8_t scratch[1 << 22];
#endif

static void copyPlane(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t rows, int32_t samples) {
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

#ifdef FAULT_SLOW
static void sleepSeconds(int seconds) {
#ifdef _WIN32
    Sleep((DWORD)seconds * 1000);
#else
    struct timespec t = {seconds, 0};
    while (nanosleep(&t, &t) != 0) {
    }
#endif
}
#endif

static void FADETYPE_CALL renderCut(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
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
    if (dst->width == 1920 && dst->height == 1080 && params->duration == 24) sleepSeconds(2);
#endif
    const TransFrame *src = params->position >= params->duration * 0.5 ? to : from;
    const int32_t width = dst->width, height = dst->height;
#ifdef FAULT_ROW_PAST_FRAME
    if (width > 0 && height >= 0 && dst->pitchY > 0) dst->planeY[(size_t)height * (size_t)dst->pitchY] = 0;
#endif
#ifdef FAULT_CATCHES_SEGV
    {
        static int installed = 0;
        if (!installed) installOwnHandler();
        installed = 1;
        if (width > 0 && height > 0 && dst->pitchY >= width)
            dst->planeY[(size_t)(height - 1) * (size_t)dst->pitchY + (size_t)dst->pitchY] = 0;
#ifdef FAULT_CATCHES_SEGV_IN_CALL
        removeOwnHandler();
        installed = 0;
#endif
    }
#endif
    if (width <= 0 || height <= 0) return;
    copyPlane(dst->planeY, src->planeY, dst->pitchY, height, width);
    copyPlane(dst->planeU, src->planeU, dst->pitchUV, (height + 1) / 2, (width + 1) / 2);
    copyPlane(dst->planeV, src->planeV, dst->pitchUV, (height + 1) / 2, (width + 1) / 2);
#ifdef FAULT_MXCSR
    _mm_setcsr(_mm_getcsr() | 0x6000 | 0x8000);
#endif
#ifdef FAULT_IGNORES_SIGUSR1
    signal(SIGUSR1, SIG_IGN);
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

static TransInfo cutIgnoringPitch = {
    0, u"Cut ignoring the pitch", renderCutIgnoringPitch, 0, u"1C1D2E3F-4A5B-4C6D-8E7F-A0B1C2D3E4F5",
};
#endif

static TransInfo cut = {
    0,
#ifdef FAULT_UNTERMINATED_NAME
    u"Cut whose name runs on to the last unit of its field with no end" /* 64 units */,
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

FADETYPE_EXPORT const char *FADETYPE_CALL GetTransType(void) { return "test faults"; }
#ifdef FAULT_IGNORES_PITCH
FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void) { return 2; }
FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index) {
    return index == 0 ? &cut : index == 1 ? &cutIgnoringPitch : NULL;
}
#else
FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void) { return 1; }
FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index) {
#ifdef FAULT_CATALOGUE_CRASH
    TransInfo *volatile *table = index == 0 ? NULL : (TransInfo *volatile *)&cut;
    return table[0];
#else
    return index == 0 ? &cut : NULL;
#endif
}
#endif
