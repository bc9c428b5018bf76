/* A minimal transition module of this ABI: one transition, "Wipe", that
 * uncovers the to-frame from the left edge.  A starting point for authors
 * of modules; `transhost check example_module.dll` (or .so) passes it with
 * no warning.  What makes it a well-behaved module:
 *   - it writes every sample of the destination on every call, and only
 *     those, reading the geometry from `dst` alone;
 *   - it keeps no state, so calls may run on any threads at once, and it
 *     prints nothing, changes no floating-point mode and never fails;
 *   - timings outside 0..duration (NaN and infinities included) show the
 *     from-frame or the to-frame, and negative sizes write nothing;
 *   - it exports the three entries only: on Windows by name and as ordinals
 *     1, 2, 3 through fadetype.def (built as  gcc -shared -o my_module.dll
 *     example_module.c fadetype.def), elsewhere by visibility. */
#include <string.h>

#if !defined(_WIN32)
#define FADETYPE_EXPORT __attribute__((visibility("default")))
#endif
#include <fadetype/fadetype.h>

/* Columns of the to-frame: the share of the transition reached, 0..1 (a
 * NaN or a duration of 0 counts as the start or the end), of the width. */
static int32_t uncoveredColumns(const TransParams *params, int32_t width) {
    const double reached = params->position / params->duration;
    if (!(reached > 0)) return 0;
    if (reached >= 1) return width;
    return (int32_t)(reached * width + 0.5);
}

/* One plane: the first `split` samples of each row from `to`, the rest from
 * `from`.  memmove, as the destination may be one of the sources. */
static void wipePlane(uint8_t *dst, const uint8_t *from, const uint8_t *to, int32_t pitch, int32_t rows,
                      int32_t columns, int32_t split) {
    for (int32_t r = 0; r < rows; ++r) {
        const intptr_t row = (intptr_t)r * pitch;
        memmove(dst + row, to + row, (size_t)split);
        memmove(dst + row + split, from + row + split, (size_t)(columns - split));
    }
}

static void FADETYPE_CALL WipeProc(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    const int32_t width = dst->width, height = dst->height;
    if (width <= 0 || height <= 0) return;
    const int32_t split = uncoveredColumns(params, width);
    const int32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    /* A chroma sample follows luma column 2c. */
    const int32_t chromaSplit = (split + 1) / 2;
    wipePlane(dst->planeY, from->planeY, to->planeY, dst->pitchY, height, width, split);
    wipePlane(dst->planeU, from->planeU, to->planeU, dst->pitchUV, chromaHeight, chromaWidth, chromaSplit);
    wipePlane(dst->planeV, from->planeV, to->planeV, dst->pitchUV, chromaHeight, chromaWidth, chromaSplit);
}

/* The descriptors: static data, never written after load, shared by every
 * caller. */
static TransInfo transitions[] = {
    {0, u"Wipe", WipeProc, 0, u"6F1C2A4E-9B3D-4E57-8A21-3C5D7E9F0B14"},
};

FADETYPE_EXPORT const char *FADETYPE_CALL GetTransType(void) { return "example"; }

FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void) {
    return (int32_t)(sizeof transitions / sizeof transitions[0]);
}

FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index) {
    return index >= 0 && index < GetTransCount() ? &transitions[index] : NULL;
}
