/* A minimal host: loads the fadetype module by path, looks up its three
 * exports, and renders the middle frame of "Fade" from a black picture to a
 * white one.  Prints what it sees; exits 1 when the module does not load.
 *   example_host [MODULE]   (default: the module found by find_package) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fadetype/fadetype.h>

#ifdef _WIN32
#include <windows.h>
#define openModule(path) ((void *)LoadLibraryA(path))
#define findExport(module, name) ((void *)GetProcAddress((HMODULE)(module), name))
#else
#include <dlfcn.h>
#define openModule(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define findExport(module, name) dlsym(module, name)
#endif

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

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : FADETYPE_EXAMPLE_MODULE;
    void *module = openModule(path);
    if (!module) {
        fprintf(stderr, "example_host: cannot load %s\n", path);
        return 1;
    }
    GetTransTypeFn getType = (GetTransTypeFn)findExport(module, "GetTransType");
    GetTransCountFn getCount = (GetTransCountFn)findExport(module, "GetTransCount");
    GetTransInfoFn getInfo = (GetTransInfoFn)findExport(module, "GetTransInfo");
    if (!getType || !getCount || !getInfo) {
        fprintf(stderr, "example_host: %s lacks one of the three exports\n", path);
        return 1;
    }
    printf("category: %s, %d transitions\n", getType(), (int)getCount());

    TransInfo *fade = getInfo(0);
    if (!fade) {
        fprintf(stderr, "example_host: %s has no transition 0\n", path);
        return 1;
    }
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
