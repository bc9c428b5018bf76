/* A slow module: its one transition, "Sleepy", sleeps SLEEPY_MS
 * milliseconds per frame, as a renderer far slower than the host's reading
 * and writing would take, then shows the from-frame with two counters over
 * its first luma samples:
 *   bytes 0..3: this call's number on its thread (1 for a thread's first
 *               call), little-endian: which frames shared a thread;
 *   bytes 4..7: the most calls seen running at once so far.
 * With SLEEPY_MEET set, a call first waits until two calls have run at
 * once (at most a minute): a host whose lanes do run at the same time then
 * shows it however busy the machine is, and one whose lanes do not takes a
 * minute per frame to show that.
 * The descriptor is filled on the first GetTransInfo call, which a host
 * makes before any render. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fadetype/fadetype.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "test_module_export.h"

#ifndef SLEEPY_MS
#define SLEEPY_MS 20
#endif

static atomic_uint running, peak;

static void sleepMilliseconds(unsigned ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
#endif
}

static void putWord(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

static void FADETYPE_CALL sleepyProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    static _Thread_local uint32_t calls;
    (void)to;
    (void)params;
    const unsigned now = atomic_fetch_add(&running, 1) + 1;
    for (unsigned seen = atomic_load(&peak); now > seen && !atomic_compare_exchange_weak(&peak, &seen, now);) {
    }
    if (getenv("SLEEPY_MEET"))
        for (int waited = 0; atomic_load(&peak) < 2 && waited < 60000; ++waited) sleepMilliseconds(1);
    sleepMilliseconds(SLEEPY_MS);
    const size_t luma = (size_t)dst->width * (size_t)dst->height;
    const size_t chroma = (size_t)((dst->width + 1) / 2) * (size_t)((dst->height + 1) / 2);
    memcpy(dst->planeY, from->planeY, luma);
    memcpy(dst->planeU, from->planeU, chroma);
    memcpy(dst->planeV, from->planeV, chroma);
    if (luma >= 8) {
        putWord(dst->planeY, ++calls);
        putWord(dst->planeY + 4, atomic_load(&peak));
    }
    atomic_fetch_sub(&running, 1);
}

static TransInfo info;

EXPORT const char *GetTransType(void) { return "sleepy"; }
EXPORT int32_t GetTransCount(void) { return 1; }
EXPORT TransInfo *GetTransInfo(int32_t index) {
    static const char name[] = "Sleepy", id[] = "5EE9C0DE-0000-4000-8000-000000000001";
    if (index != 0) return NULL;
    if (!info.proc) {
        for (size_t i = 0; name[i]; ++i) info.name[i] = (char16_t)name[i];
        for (size_t i = 0; id[i]; ++i) info.id[i] = (char16_t)id[i];
        info.proc = sleepyProc;
    }
    return &info;
}
