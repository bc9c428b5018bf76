/* Writes its arguments, one a line in UTF-8, to arguments.txt: put in the
 * place of a program, it shows the words a shell gave that program. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
    FILE *out = _wfopen(L"arguments.txt", L"wb");
    if (!out) return 1;
    for (int i = 1; i < argc; ++i) {
        char bytes[4096];
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, bytes, sizeof bytes, NULL, NULL);
        fprintf(out, "%s\n", n > 0 ? bytes : "");
    }
    return fclose(out) == 0 ? 0 : 1;
}
