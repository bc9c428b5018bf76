/* A module whose transitions show the from-frame unchanged, under the
 * display names of fadetype's five.  A preview of a rendered clip through
 * it draws the very sheet that a preview of the transition draws, title
 * and labels included, when the clips have the same names.
 *
 * Built with SCRIBBLE, it then overwrites both source frames, as a module
 * that uses them as scratch space would.  Built with SHRINK, its first
 * call first cuts the file named by SHRINK_FILE to nothing, as another
 * program truncating a clip under the host would.  Built with OWN_SIGBUS,
 * its first call raises a SIGBUS of its own: by reading a mapping of a
 * file of its own that it has cut short, or with SIGBUS_BY=raise by
 * sending it to itself.  Built with CHATTY, every call prints a line to
 * stdout through printf and another through the system's own call (write
 * on descriptor 1; WriteFile on the standard output handle).  Built with
 * SPAWN, its first call runs the program named by SPAWN_PROGRAM as a child
 * that inherits whatever the host lets it inherit, and waits for it (at
 * most a minute, then the render is aborted).  Built with REPORT_PIPES,
 * its first call prints a line to stderr for each pipe the process holds:
 * "pipe FD: N bytes", N its buffer's size. */
#ifdef REPORT_PIPES
#define _GNU_SOURCE /* F_GETPIPE_SZ */
#include <fcntl.h>
#include <sys/stat.h>
#endif
#if defined(SHRINK) || defined(OWN_SIGBUS) || defined(CHATTY) || defined(SPAWN) || defined(REPORT_PIPES)
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* truncate, ftruncate */
#include <unistd.h>
#endif
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#endif
#ifdef OWN_SIGBUS
#include <signal.h>
#include <sys/mman.h>
#endif
#if (defined(CHATTY) || defined(SPAWN)) && defined(_WIN32)
#include <windows.h>
#endif
#if defined(SPAWN) && !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
extern char **environ;
#endif
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fadetype/fadetype.h>

#include "test_module_export.h"

#ifdef OWN_SIGBUS
static void busErrorOfMyOwn(void) {
    const char *by = getenv("SIGBUS_BY");
    if (by && strcmp(by, "raise") == 0) {
        raise(SIGBUS);
        return;
    }
    const long page = sysconf(_SC_PAGESIZE);
    FILE *file = tmpfile();
    if (!file || ftruncate(fileno(file), page) != 0) abort();
    const volatile unsigned char *view = mmap(NULL, (size_t)page, PROT_READ, MAP_SHARED, fileno(file), 0);
    if (view == MAP_FAILED || ftruncate(fileno(file), 0) != 0) abort();
    (void)view[0];
}
#endif

#ifdef CHATTY
static void chatter(const TransParams *params) {
    static const char kLine[] = "chatty: through the system call\n";
    printf("chatty: printf at position %.4f\n", params->position);
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kLine, sizeof kLine - 1, &written, NULL);
#else
    if (write(STDOUT_FILENO, kLine, sizeof kLine - 1) < 0) abort();
#endif
}
#endif

#ifdef SPAWN
static void runChild(void) {
    char *program = getenv("SPAWN_PROGRAM");
    if (!program) abort();
#ifdef _WIN32
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessA(program, NULL, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child) ||
        WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0)
        abort();
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
#else
    char *argv[] = {program, NULL};
    pid_t pid;
    if (posix_spawn(&pid, program, NULL, NULL, argv, environ) != 0) abort();
    for (int waited = 0; waitpid(pid, NULL, WNOHANG) == 0; ++waited) {
        const struct timespec tick = {0, 10000000L};
        if (waited == 6000) abort();
        nanosleep(&tick, NULL);
    }
#endif
}
#endif

#ifdef REPORT_PIPES
static void reportPipes(void) {
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fprintf(stderr, "pipe %d: %d bytes\n", fd, fcntl(fd, F_GETPIPE_SZ));
    }
}
#endif

static void FADETYPE_CALL copyFrom(TransFrame *dst, TransFrame *from, TransFrame *to, TransParams *params) {
    (void)params;
    const size_t luma = (size_t)dst->width * (size_t)dst->height;
    const size_t chroma = (size_t)((dst->width + 1) / 2) * (size_t)((dst->height + 1) / 2);
#ifdef SHRINK
    static atomic_int calls;
    if (atomic_fetch_add(&calls, 1) == 0 && truncate(getenv("SHRINK_FILE"), 0) != 0) abort();
#endif
#ifdef OWN_SIGBUS
    static atomic_int calls;
    if (atomic_fetch_add(&calls, 1) == 0) busErrorOfMyOwn();
#endif
#ifdef CHATTY
    chatter(params);
#endif
#ifdef REPORT_PIPES
    static atomic_int reported;
    if (atomic_fetch_add(&reported, 1) == 0) reportPipes();
#endif
#ifdef SPAWN
    static atomic_int spawned;
    if (atomic_fetch_add(&spawned, 1) == 0) runChild();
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
