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
 * Without a fault it is a sound module: a cut from one clip to the other at
 * half the duration. */
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define FADETYPE_EXPORT __declspec(dllexport)
#else
#define FADETYPE_EXPORT __attribute__((visibility("default")))
#endif
#include <fadetype/fadetype.h>

static void copyPlane(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t rows, int32_t samples) {
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < samples; ++c) dst[(size_t)r * (size_t)pitch + (size_t)c] = src[(size_t)r * (size_t)pitch + (size_t)c];
}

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
    const TransFrame *src = params->position >= params->duration * 0.5 ? to : from;
    const int32_t width = dst->width, height = dst->height;
#ifdef FAULT_ROW_PAST_FRAME
    if (width > 0 && height >= 0 && dst->pitchY > 0) dst->planeY[(size_t)height * (size_t)dst->pitchY] = 0;
#endif
    if (width <= 0 || height <= 0) return;
    copyPlane(dst->planeY, src->planeY, dst->pitchY, height, width);
    copyPlane(dst->planeU, src->planeU, dst->pitchUV, (height + 1) / 2, (width + 1) / 2);
    copyPlane(dst->planeV, src->planeV, dst->pitchUV, (height + 1) / 2, (width + 1) / 2);
}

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
FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void) { return 1; }
FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index) {
#ifdef FAULT_CATALOGUE_CRASH
    TransInfo *volatile *table = index == 0 ? NULL : (TransInfo *volatile *)&cut;
    return table[0];
#else
    return index == 0 ? &cut : NULL;
#endif
}
