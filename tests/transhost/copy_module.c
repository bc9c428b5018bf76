/* A module whose transitions show the from-frame unchanged, under the
 * display names of fadetype's five.  A preview of a rendered clip through
 * it draws the very sheet that a preview of the transition draws, title
 * and labels included, when the clips have the same names.
 *
 * Built with SCRIBBLE, it then overwrites both source frames, as a module
 * that uses them as scratch space would.  Built with SHRINK, its first
 * call first cuts the file named by SHRINK_FILE to nothing, as another
 * program truncating a clip under the host would. */
#ifdef SHRINK
#define _POSIX_C_SOURCE 200809L /* truncate */
#include <stdatomic.h>
#include <stdlib.h>
#include <unistd.h>
#endif
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fadetype/fadetype.h>

#include "test_module_export.h"

static void FADETYPE_CALL copyFrom(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    (void)params;
    const size_t luma = (size_t)dst->width * (size_t)dst->height;
    const size_t chroma = (size_t)((dst->width + 1) / 2) * (size_t)((dst->height + 1) / 2);
#ifdef SHRINK
    static atomic_int calls;
    if (atomic_fetch_add(&calls, 1) == 0 && truncate(getenv("SHRINK_FILE"), 0) != 0) abort();
#endif
    memcpy(dst->planeY, from->planeY, luma);
    memcpy(dst->planeU, from->planeU, chroma);
    memcpy(dst->planeV, from->planeV, chroma);
#ifdef SCRIBBLE
    TransFrame *sources[] = {from, to};
    for (int i = 0; i < 2; ++i) {
        memset(sources[i]->planeY, 0xEE, luma);
        memset(sources[i]->planeU, 0xEE, chroma);
        memset(sources[i]->planeV, 0xEE, chroma);
    }
#else
    (void)to;
#endif
}

static const char *const kNames[] = {"Fade", "Wave", "H_random_line", "V_random_line", "Drop_bounce"};
static TransInfo infos[5];

static void fill(char16_t *units, const char *text) {
    for (size_t i = 0; text[i]; ++i) units[i] = (char16_t)text[i];
}

EXPORT const char *GetTransType(void) { return "copy"; }
EXPORT int32_t GetTransCount(void) { return 5; }
EXPORT TransInfo *GetTransInfo(int32_t index) {
    if (index < 0 || index > 4) return NULL;
    TransInfo *info = &infos[index];
    if (!info->proc) {
        fill(info->name, kNames[index]);
        fill(info->id, "00000000-0000-0000-0000-00000000000");
        info->id[35] = (char16_t)('0' + index);
        info->proc = copyFrom;
    }
    return info;
}
