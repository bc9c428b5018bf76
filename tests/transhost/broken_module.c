/* A module of one transition, "Cut", with one fault in its catalogue,
 * chosen by a define.  Without one, its count is 3 but every descriptor
 * is null.  The answers a host cannot use:
 *   MISSING_EXPORTS        GetTransCount and GetTransInfo not exported
 *   NULL_CATEGORY          GetTransType returns null
 *   EMPTY_CATEGORY         the category text is ""
 *   LONG_CATEGORY          the category text has no terminator within 1024 bytes
 *   ZERO_COUNT, HUGE_COUNT GetTransCount returns 0, 1025
 *   NO_PROC                the descriptor has no render routine
 *   EMPTY_NAME, EMPTY_ID   the name, the identifier is ""
 *   FULL_NAME, FULL_ID     the name, the identifier fills its field unterminated
 * The faults a host reads past (the catalogue is used as it is):
 *   CONTROL_CATEGORY       the category text holds an escape
 *   ODD_DESCRIPTOR         the identifier is no GUID, the reserved words are
 *                          not 0, the name is not zero-filled after its end */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fadetype/fadetype.h>

#include "test_module_export.h"

#if defined(NO_PROC) || defined(EMPTY_NAME) || defined(EMPTY_ID) || defined(FULL_NAME) || defined(FULL_ID) || \
    defined(CONTROL_CATEGORY) || defined(ODD_DESCRIPTOR)
#define ONE_DESCRIPTOR
static void FADETYPE_CALL cut(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    (void)dst, (void)from, (void)to, (void)params;
}

static void putText(char16_t *field, size_t capacity, const char *text) {
    for (size_t i = 0; i < capacity && text[i]; ++i) field[i] = (char16_t)text[i];
}
#endif

EXPORT const char *GetTransType(void) {
#if defined(NULL_CATEGORY)
    return NULL;
#elif defined(EMPTY_CATEGORY)
    return "";
#elif defined(LONG_CATEGORY)
    static char text[1026];
    memset(text, 'x', 1025);
    return text;
#elif defined(CONTROL_CATEGORY)
    return "broken\x1b[2J";
#else
    return "broken";
#endif
}

#ifndef MISSING_EXPORTS
EXPORT int32_t GetTransCount(void) {
#if defined(ZERO_COUNT)
    return 0;
#elif defined(HUGE_COUNT)
    return 1025;
#elif defined(ONE_DESCRIPTOR)
    return 1;
#else
    return 3;
#endif
}

EXPORT TransInfo *GetTransInfo(int32_t index) {
#ifdef ONE_DESCRIPTOR
    static TransInfo info;
    if (index != 0) return NULL;
    memset(&info, 0, sizeof info);
    putText(info.name, 64, "Cut");
    putText(info.id, 128, "4D1C6A3E-2B7F-4E85-9A60-C3D2E1F0A9B8");
    info.proc = cut;
#if defined(NO_PROC)
    info.proc = NULL;
#elif defined(EMPTY_NAME)
    memset(info.name, 0, sizeof info.name);
#elif defined(EMPTY_ID)
    memset(info.id, 0, sizeof info.id);
#elif defined(FULL_NAME)
    for (size_t i = 0; i < 64; ++i) info.name[i] = u'n';
#elif defined(FULL_ID)
    for (size_t i = 0; i < 128; ++i) info.id[i] = u'0';
#elif defined(ODD_DESCRIPTOR)
    memset(info.id, 0, sizeof info.id);
    putText(info.id, 128, "not-a-guid");
    info.name[10] = u'z';
    info.reservedA = 1;
    info.reservedB = 2;
#endif
    return &info;
#else
    (void)index;
    return NULL;
#endif
}
#endif
