/*
 * fadetype: the public C ABI of the transition module.
 *
 * A host loads the module as a dynamic library (fadetype.dll, fadetype.so),
 * looks up the three exports below by name, and renders a transition by
 * calling the `proc` of one of the descriptors that GetTransInfo hands out.
 * Usable from C (C11) and C++.
 *
 * Layouts.  The records are those of the 32-bit host: little-endian, 4-byte
 * pointers, checked below offset by offset.  For 8-byte pointers the module
 * uses the same fields in the same order with natural C alignment: the two
 * words a host keeps for itself in TransFrame are 32-bit unsigned, the 208
 * leading bytes of TransParams are a byte array.  That gives TransInfo 408
 * bytes (proc at 136, reservedB at 144, id at 148) and TransFrame 56 bytes.
 *
 * A conforming host
 *   - passes to a render routine three frames of one geometry (the module
 *     reads width, height and both pitches from `dst` alone and addresses
 *     all three frames with them), each plane spanning its rows times its
 *     pitch, and a TransParams record, all valid for the call;
 *   - passes a destination that is one of the sources (the same record, or
 *     a record with the same plane pointers) or whose planes share no byte
 *     with any other plane of the three frames; `from` and `to` may be the
 *     same frame, and the source planes may overlap each other, since the
 *     module only reads them.  Into its from-frame or its to-frame every
 *     transition renders the samples it renders into a separate
 *     destination;
 *   - needs no alignment: plane pointers and pitches may have any value,
 *     the module reads and writes bytes at any address;
 *   - treats the descriptors GetTransInfo returns as read-only: they are
 *     the module's static data, shared by every caller in the process;
 *   - may run render calls at the same time on any threads, as long as each
 *     call has its own destination frame and its own TransParams record
 *     (three renderers write `position`); sources may be shared.  The
 *     module starts no thread and takes no lock.
 * The module in turn reads only the fields named below (never hostWord0,
 * hostWord16 or hostData), writes only the destination's samples (and,
 * for "Wave", its row ends) and the `position` of the three renderers
 * that ease it, keeps no pointer after a call returns, and never throws
 * or reports an error.  Inputs outside the normal range (0 <= position <=
 * duration, duration > 0, pitches at least the row) are defined too: see
 * the end of this header.
 */
#ifndef FADETYPE_FADETYPE_H
#define FADETYPE_FADETYPE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

/* The calling convention of every export and render routine: plain C. */
#if defined(_WIN32) && !defined(_WIN64)
#define FADETYPE_CALL __cdecl
#else
#define FADETYPE_CALL
#endif

/* Marks the three exports in the module's own build; empty for hosts. */
#ifndef FADETYPE_EXPORT
#define FADETYPE_EXPORT
#endif

/* One picture in 8-bit planar YUV 4:2:0, owned by the host.
 * Luma sample (r, c) is planeY[r * pitchY + c]; chroma sample (r, c), for
 * r < (height + 1) / 2 and c < (width + 1) / 2, is planeU/planeV[r * pitchUV
 * + c] and covers luma rows 2r, 2r + 1 and columns 2c, 2c + 1.  The module
 * reads the geometry of the destination only and addresses all three frames
 * with it. */
typedef struct TransFrame {
    uint32_t hostWord0;  /* the host's own; never read by the module */
    uint8_t *planeY;     /* first luma sample */
    uint8_t *planeU;     /* first sample of the first chroma plane */
    uint8_t *planeV;     /* first sample of the second chroma plane */
    uint32_t hostWord16; /* the host's own; never read by the module */
    int32_t width;       /* luma samples per row */
    int32_t height;      /* luma rows */
    int32_t pitchY;      /* bytes from one luma row to the next */
    int32_t pitchUV;     /* bytes from one chroma row to the next (both planes) */
} TransFrame;

/* The host's timing record.  `duration` and `position` share one unit of
 * the host's choosing; the renderers take both exactly as passed.
 * "H_random_line", "V_random_line" and "Drop_bounce" replace `position` by
 * their eased position before they render. */
typedef struct TransParams {
    uint8_t hostData[208]; /* the host's own; never read by the module */
    double duration;       /* length of the transition, above 0 */
    double position;       /* point reached: 0 at the start, duration at the end */
} TransParams;

/* A render routine: writes the picture of `params` into `dst` from the
 * from-frame (the clip the transition leaves) and the to-frame (the clip it
 * enters).  Returns when `dst` is written; keeps no pointer. */
typedef void(FADETYPE_CALL *TransProc)(TransFrame *dst, TransFrame *from, TransFrame *to,
                                       TransParams *params);

/* The descriptor of one transition, in the module's static data. */
typedef struct TransInfo {
    uint32_t reservedA; /* always 0 */
    char16_t name[64];  /* display name, UTF-16LE, zero-terminated and zero-filled */
    TransProc proc;     /* the render routine */
    uint32_t reservedB; /* always 0 */
    char16_t id[128];   /* identifier (a GUID without braces), zero-filled */
} TransInfo;

/* Ordinal 1: the category text "fade type"; the same address on every call. */
FADETYPE_EXPORT const char *FADETYPE_CALL GetTransType(void);
/* Ordinal 2: the number of transitions, 5. */
FADETYPE_EXPORT int32_t FADETYPE_CALL GetTransCount(void);
/* Ordinal 3: the descriptor with this index (0..4), or null for any other
 * index.  The pointer stays valid until the module is unloaded. */
FADETYPE_EXPORT TransInfo *FADETYPE_CALL GetTransInfo(int32_t index);

/* Pointer types for hosts that look the exports up at run time. */
typedef const char *(FADETYPE_CALL *GetTransTypeFn)(void);
typedef int32_t(FADETYPE_CALL *GetTransCountFn)(void);
typedef TransInfo *(FADETYPE_CALL *GetTransInfoFn)(int32_t index);

/*
 * What each transition shows.  p is `position`, d `duration`; a weight w is
 * the from-frame's share, 0..255; every division of integers truncates.
 * A chroma sample (r, c) follows the luma position (2r, 2c).
 *
 * Fade: a cross-dissolve.  Each sample is min(from * wf / 255 + to * wt /
 *   255, 255), wf = (d - p) * 255 / d + 0.5 and wt = p * 255 / d + 0.5,
 *   each limited to 0..255 as it is truncated.
 * Wave: the from-frame with a rippled disc around the centre (width / 2,
 *   height / 2) that opens onto the to-frame: its radius grows with p
 *   (p * diagonal / 3, in samples), and inside it a sample is
 *   (w * from + (255 - w) * to) / 255 with w from the rings
 *   ((1 - sin(phase - wavenumber * distance)) * gain) * distance + 0.5,
 *   whose strength falls to 0 at the end.  Around the disc the destination
 *   takes the from-frame, row ends included (whole planes of rows * pitch
 *   bytes where the rows lie one after the other).
 * H_random_line, V_random_line: `position` is replaced by its eased value
 *   first (a sine swing, then a cubic).  Each row (H) or column (V), its
 *   chroma with it, shows the from-frame or the to-frame whole, as one draw
 *   of the calling thread's own generator falls against a share that grows
 *   with the eased position.  The generator starts afresh on each thread
 *   and is never seeded, so the lines depend on the draws the thread has
 *   made before.
 * Drop_bounce: `position` is replaced by its bounce-eased value first.  The
 *   to-frame drops in from above over the still from-frame: the top rows
 *   show the to-frame's bottom rows, the lowest of them (the seam) the
 *   from-frame's row blended with the to-frame's last row, from * 127 / 255
 *   + to * 128 / 255.  Each call sends the line "pos = <rows>, height =
 *   <height>" to the trace channel.
 *
 * Inputs outside the normal range.  Whatever the input, a render routine
 * reads and writes only the samples of the three frames (for "Wave", the
 * whole planes of the from-frame and the destination), converts no
 * out-of-range double to an integer and never fails.
 *
 * Fade: a to-weight that is not a number counts as 0, a from-weight that is
 *   not a number as 255.  So a position before the start shows the
 *   from-frame, one after the end the to-frame; a duration of 0 shows the
 *   to-frame for a positive position and the from-frame otherwise, and a
 *   NaN position or duration shows the from-frame.
 *
 * Wave: a weight whose value is not a finite number is 0.  So:
 *   - a width or height of 0 or less: the plane copies and nothing else;
 *   - a position of 0, NaN or -infinity, or so small that the rounded
 *     squared radius is 0: the from-frame;
 *   - a negative position gives a negative radius, and the walk starts past
 *     the centre and blends nothing, save that a radius that rounds to 0
 *     while its square rounds to 1 or more (between -1.5 and about -0.71)
 *     gives the centre sample alone the to-frame;
 *   - a radius beyond the picture's corners holds every sample, however
 *     large (+infinity included: the whole picture shows the to-frame);
 *   - a position after the end, a duration of 0 with a positive position,
 *     or a NaN duration: every sample inside the disc shows the to-frame;
 *     an infinite duration keeps the rings at full strength;
 *   - a plane whose pitch is smaller than its row (0, negative for a
 *     bottom-up picture, or rows that overlap) is copied row by row, each
 *     row's samples from the row's start, instead of as one block of
 *     rows * pitch bytes; where rows share bytes, the last write of the
 *     walk (rows in ascending order, each sample then its mirrors) stays.
 *
 * H_random_line, V_random_line:
 *   An eased value of exactly 0 (of either sign) copies the from-frame and
 *   makes no draw.  Any other value, NaN included, makes every draw, so the
 *   calling thread's generator advances the same way for every timing.  The
 *   share threshold (1000 * eased) / duration + 0.5 saturates to the int32
 *   range as it is truncated, which keeps its sense (below 0 every line
 *   keeps the from-frame, from 1000 on every line shows the to-frame); when
 *   it is not a number (a duration of 0 or an infinite one, a NaN position,
 *   a position so large that the easing overflows) every line keeps the
 *   from-frame.
 *   H_random_line draws once per row (nothing when height <= 0), also when
 *   width <= 0 and no sample is written.
 *   V_random_line draws pitchY times, or once per column when pitchY is
 *   below the width (pitches of 0 and negative ones included); a negative
 *   width counts as 0.  It renders the same picture and leaves the
 *   generator in the same state however wide the picture and however
 *   little memory is free.
 *   Samples are addressed as the frame layout says for any pitch; a pitch
 *   below the row width makes rows overlap, and a later row's samples
 *   overwrite an earlier one's.
 *
 * Drop_bounce:
 *   The row count is (height * position) / duration + 0.5 of the eased
 *   position, truncated and saturated to the int32 range: a quotient that is
 *   not a number counts 0, one beyond the range 2147483647 or -2147483648.
 *   That count is what the trace line carries (so a duration of 0 with a
 *   positive position traces 2147483647, and 0 / 0 traces 0); the picture
 *   then takes the count limited to 0..height, i.e. the from-frame for a
 *   count of 0 or less and the end of the transition for one of height or
 *   more.  With an odd height and an even row count, the chroma row of the
 *   seam's block (chroma row count / 2 - 1), which neither the slid rows nor
 *   the still rows write, is the seam blend of the from-frame's chroma row
 *   and the to-frame's last chroma row, as the seam row's chroma is for an
 *   odd count.
 *
 * How the module meets these (exact squared radii, the column weights'
 * memory, the fast paths) is in docs/TRANSITIONS.md.
 */

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Layout checks: the 32-bit host's offsets, and this module's 64-bit ones. */
#ifdef __cplusplus
#include <cstddef>
#define FADETYPE_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#include <stddef.h>
#define FADETYPE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

FADETYPE_STATIC_ASSERT(sizeof(char16_t) == 2, "code units are 16 bits");
FADETYPE_STATIC_ASSERT(offsetof(TransParams, duration) == 208, "TransParams.duration");
FADETYPE_STATIC_ASSERT(offsetof(TransParams, position) == 216, "TransParams.position");
FADETYPE_STATIC_ASSERT(sizeof(TransParams) == 224, "TransParams size");
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, reservedA) == 0, "TransInfo.reservedA");
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, name) == 4, "TransInfo.name");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, hostWord0) == 0, "TransFrame word 0");

#if UINTPTR_MAX == 0xFFFFFFFFu
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, proc) == 132, "TransInfo.proc");
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, reservedB) == 136, "TransInfo.reservedB");
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, id) == 140, "TransInfo.id");
FADETYPE_STATIC_ASSERT(sizeof(TransInfo) == 396, "TransInfo size");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, planeY) == 4, "TransFrame.planeY");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, planeU) == 8, "TransFrame.planeU");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, planeV) == 12, "TransFrame.planeV");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, hostWord16) == 16, "TransFrame word 16");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, width) == 20, "TransFrame.width");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, height) == 24, "TransFrame.height");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, pitchY) == 28, "TransFrame.pitchY");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, pitchUV) == 32, "TransFrame.pitchUV");
FADETYPE_STATIC_ASSERT(sizeof(TransFrame) == 36, "TransFrame size");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, proc) == 136, "TransInfo.proc");
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, reservedB) == 144, "TransInfo.reservedB");
FADETYPE_STATIC_ASSERT(offsetof(TransInfo, id) == 148, "TransInfo.id");
FADETYPE_STATIC_ASSERT(sizeof(TransInfo) == 408, "TransInfo size");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, planeY) == 8, "TransFrame.planeY");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, planeU) == 16, "TransFrame.planeU");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, planeV) == 24, "TransFrame.planeV");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, hostWord16) == 32, "TransFrame word 16");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, width) == 36, "TransFrame.width");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, height) == 40, "TransFrame.height");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, pitchY) == 44, "TransFrame.pitchY");
FADETYPE_STATIC_ASSERT(offsetof(TransFrame, pitchUV) == 48, "TransFrame.pitchUV");
FADETYPE_STATIC_ASSERT(sizeof(TransFrame) == 56, "TransFrame size");
#else
#error "fadetype supports 4-byte and 8-byte pointers only"
#endif

#undef FADETYPE_STATIC_ASSERT

#endif /* FADETYPE_FADETYPE_H */
