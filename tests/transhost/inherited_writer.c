/* A child process that writes a line into everything it inherited: every
 * descriptor from 0 to 1023 (POSIX), every handle value up to 0x4000 and
 * its standard handles (Windows).  Started by a module during a render, it
 * shows which of the host's files a module's children can reach: the line
 * must never land in the stream of `-o -`, and it does land on stderr,
 * which shows it ran. */
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

static const char kLine[] = "inherited_writer: a child process wrote this\n";

int main(void) {
#ifdef _WIN32
    DWORD written;
    for (UINT_PTR value = 4; value <= 0x4000; value += 4)
        WriteFile((HANDLE)value, kLine, sizeof kLine - 1, &written, NULL);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kLine, sizeof kLine - 1, &written, NULL);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, NULL);
#else
    for (int fd = 0; fd < 1024; ++fd)
        if (write(fd, kLine, sizeof kLine - 1) < 0) {
        }
#endif
    return 0;
}
