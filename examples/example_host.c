/* A minimal host: loads the fadetype module by path, looks up its three
 * exports, and renders the middle frame of "Fade" from a black picture to a
 * white one.  Prints what it sees; exits 1 when the module does not load.
 *   example_host [MODULE]   (default: the module found by find_package)
 * On Windows the path stays UTF-16 from the command line to LoadLibraryW,
 * so that a module in a folder named in any language loads: a narrow argv
 * and LoadLibraryA know only the characters of the ANSI code page. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fadetype/fadetype.h>

#ifdef _WIN32
#include <windows.h>
typedef wchar_t PathChar;
#define WIDE_TEXT(text) L##text
#define PATH_TEXT(text) WIDE_TEXT(text) /* expands a macro first */
#define openModule(path) ((void *)LoadLibraryW(path))
#define findExport(module, name) ((void *)GetProcAddress((HMODULE)(module), name))
#else
#include <dlfcn.h>
typedef char PathChar;
#define PATH_TEXT(text) text
#define openModule(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define findExport(module, name) dlsym(module, name)
#endif

/* A path in a message, as UTF-8 on Windows. */
static void printPath(FILE *out, const PathChar *path) {
#ifdef _WIN32
    char text[4 * MAX_PATH];
    if (!WideCharToMultiByte(CP_UTF8, 0, path, -1, text, (int)sizeof text, NULL, NULL)) strcpy(text, "(the module)");
    fputs(text, out);
#else
    fputs(path, out);
#endif
}

static int fail(const PathChar *path, const char *what) {
    fputs("example_host: ", stderr);
    printPath(stderr, path);
    fprintf(stderr, ": %s\n", what);
    return 1;
}

enum { kWidth = 64, kHeight = 36, kChromaWidth = kWidth / 2, kChromaHeight = kHeight / 2 };

typedef struct Picture {
    uint8_t y[kWidth * kHeight], u[kChromaWidth * kChromaHeight], v[kChromaWidth * kChromaHeight];
    TransFrame frame;
} Picture;

static void fillPicture(Picture *picture, uint8_t luma) {
    memset(picture->y, luma, sizeof picture->y);
    memset(picture->u, 128, sizeof picture->u);
    memset(picture->v, 128, sizeof picture->v);
    memset(&picture->frame, 0, sizeof picture->frame);
    picture->frame.planeY = picture->y;
    picture->frame.planeU = picture->u;
    picture->frame.planeV = picture->v;
    picture->frame.width = kWidth;
    picture->frame.height = kHeight;
    picture->frame.pitchY = kWidth;
    picture->frame.pitchUV = kChromaWidth;
}

/* The ASCII characters of a UTF-16 display name. */
static void printName(const char16_t *name) {
    for (int i = 0; i < 64 && name[i]; ++i) putchar(name[i] < 128 ? (char)name[i] : '?');
}

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) { /* -municode with mingw */
#else
int main(int argc, char **argv) {
#endif
    const PathChar *path = argc > 1 ? argv[1] : PATH_TEXT(FADETYPE_EXAMPLE_MODULE);
    void *module = openModule(path);
    if (!module) return fail(path, "cannot load it");
    GetTransTypeFn getType = (GetTransTypeFn)findExport(module, "GetTransType");
    GetTransCountFn getCount = (GetTransCountFn)findExport(module, "GetTransCount");
    GetTransInfoFn getInfo = (GetTransInfoFn)findExport(module, "GetTransInfo");
    if (!getType || !getCount || !getInfo) return fail(path, "lacks one of the three exports");
    int count = (int)getCount();
    printf("category: %s, %d transition%s\n", getType(), count, count == 1 ? "" : "s");

    TransInfo *fade = getInfo(0);
    if (!fade) return fail(path, "has no transition 0");
    static Picture from, to, dst;
    fillPicture(&from, 16);
    fillPicture(&to, 235);
    fillPicture(&dst, 0);
    TransParams params;
    memset(&params, 0, sizeof params);
    params.duration = 1.0;
    params.position = 0.5;
    fade->proc(&dst.frame, &from.frame, &to.frame, &params);
    printf("transition 0 \"");
    printName(fade->name);
    printf("\" at 0.5: luma %d (from 16, to 235)\n", dst.y[(kHeight / 2) * kWidth + kWidth / 2]);
    return 0;
}
