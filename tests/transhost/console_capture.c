/* What a Windows console shows after a command ran in it: runs COMMAND...
 * with its stderr on this process's console (stdin and stdout on NUL) and
 * writes the console's rows, from a blanked screen, to OUTFILE in UTF-8.
 * A character below U+0020 in a cell is written as <xx>: an escape code
 * the console did not process is in its cells as an ESC (<1b>).
 *   console_capture OUTFILE SECONDS COMMAND...
 * Exits with the command's exit code; 3 when it ran longer than SECONDS
 * (and is ended), 4 when there is no console or the command does not start. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void appendQuoted(wchar_t *line, const wchar_t *argument) {
    wcscat(line, L"\"");
    wcscat(line, argument); /* the test's arguments hold no quote */
    wcscat(line, L"\" ");
}

int wmain(int argc, wchar_t **argv) {
    if (argc < 4) return 4;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       NULL, OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 4;
    /* Wide enough that no line of the command wraps. */
    const COORD size = {400, info.dwSize.Y > 300 ? info.dwSize.Y : 300};
    SetConsoleScreenBufferSize(console, size);
    if (!GetConsoleScreenBufferInfo(console, &info)) return 4;
    const COORD origin = {0, 0};
    DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, done = 0;
    FillConsoleOutputCharacterW(console, L' ', cells, origin, &done);
    SetConsoleCursorPosition(console, origin);

    static wchar_t line[32768];
    for (int i = 3; i < argc; ++i) appendQuoted(line, argv[i]);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, NULL);
    SetHandleInformation(console, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nul;
    start.hStdOutput = nul;
    start.hStdError = console;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) return 4;
    DWORD code = 3;
    if (WaitForSingleObject(child.hProcess, (DWORD)_wtoi(argv[2]) * 1000) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &code);
    else
        TerminateProcess(child.hProcess, 3);

    GetConsoleScreenBufferInfo(console, &info);
    FILE *out = _wfopen(argv[1], L"wb");
    if (!out) return 4;
    static wchar_t row[4096];
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        const COORD at = {0, y};
        DWORD got = 0, width = info.dwSize.X < 4096 ? (DWORD)info.dwSize.X : 4096;
        ReadConsoleOutputCharacterW(console, row, width, at, &got);
        while (got > 0 && row[got - 1] == L' ') --got;
        for (DWORD i = 0; i < got; ++i) {
            if (row[i] < 0x20) {
                fprintf(out, "<%02x>", (unsigned)row[i]);
            } else {
                char bytes[8];
                const int n = WideCharToMultiByte(CP_UTF8, 0, &row[i], 1, bytes, sizeof bytes, NULL, NULL);
                fwrite(bytes, 1, (size_t)n, out);
            }
        }
        fputc('\n', out);
    }
    fclose(out);
    return (int)code;
}
