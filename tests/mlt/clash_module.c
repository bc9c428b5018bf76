/* A module for the MLT module's tests: two transitions whose display names,
 * "Luma_only" and "LUMA_ONLY", map to one MLT name (fadetype.luma_only), so
 * only the first is registered.  It writes the destination's Y plane only
 * (the from-frame's luma, or the to-frame's for the second), its first
 * eight bytes replaced by the position it was given (a double, in the
 * machine's byte order, where the picture is that wide), and leaves both
 * chroma planes unwritten.  A third, "Mirror", shows the from-frame mirrored
 * left to right in every plane, so that MLT's first column of an odd-width
 * picture shows the module's last, which MLT lacks. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fadetype/fadetype.h>

#include "test_module_export.h"

static void copyLuma(TransFrame *dst, const TransFrame *src, const TransParams *params) {
    for (int32_t r = 0; r < dst->height; ++r)
        memcpy(dst->planeY + (size_t)r * dst->pitchY, src->planeY + (size_t)r * src->pitchY, (size_t)dst->width);
    if (dst->width >= (int32_t)sizeof params->position && dst->height > 0)
        memcpy(dst->planeY, &params->position, sizeof params->position);
}
static void fromLuma(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    (void)to;
    copyLuma(dst, from, params);
}
static void toLuma(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    (void)from;
    copyLuma(dst, to, params);
}

static void mirror(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    (void)to, (void)params;
    const int32_t cw = (dst->width + 1) / 2, ch = (dst->height + 1) / 2;
    for (int32_t r = 0; r < dst->height; ++r)
        for (int32_t c = 0; c < dst->width; ++c)
            dst->planeY[(size_t)r * dst->pitchY + c] = from->planeY[(size_t)r * from->pitchY + dst->width - 1 - c];
    for (int32_t r = 0; r < ch; ++r)
        for (int32_t c = 0; c < cw; ++c) {
            dst->planeU[(size_t)r * dst->pitchUV + c] = from->planeU[(size_t)r * from->pitchUV + cw - 1 - c];
            dst->planeV[(size_t)r * dst->pitchUV + c] = from->planeV[(size_t)r * from->pitchUV + cw - 1 - c];
        }
}

static const char *const kNames[] = {"Luma_only", "LUMA_ONLY", "Mirror"};
static TransProc const kProcs[] = {fromLuma, toLuma, mirror};
static TransInfo infos[3];

static void fill(char16_t *units, const char *text) {
    for (size_t i = 0; text[i]; ++i) units[i] = (char16_t)text[i];
}

EXPORT const char *GetTransType(void) { return "clash"; }
EXPORT int32_t GetTransCount(void) { return 3; }
EXPORT TransInfo *GetTransInfo(int32_t index) {
    if (index < 0 || index > 2) return NULL;
    TransInfo *info = &infos[index];
    if (!info->proc) {
        fill(info->name, kNames[index]);
        fill(info->id, "00000000-0000-0000-0000-00000000000");
        info->id[35] = (char16_t)('0' + index);
        info->proc = kProcs[index];
    }
    return info;
}
