// Keeping stdout apart for `-o -` either works or says it did not: when a
// step is refused after descriptor 1 has moved, the call reports it and
// descriptor 1 is back on the stream, so the output never goes to stderr
// unnoticed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "io/kept_stdout.h"

namespace transhost {
namespace {

#ifdef _WIN32
int openForWriting(const std::filesystem::path &path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int copyDescriptor(int fd) { return _dup(fd); }
bool moveDescriptor(int from, int to) { return _dup2(from, to) == 0; }
void closeDescriptor(int fd) { _close(fd); }
#else
int openForWriting(const std::filesystem::path &path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }
int copyDescriptor(int fd) { return dup(fd); }
bool moveDescriptor(int from, int to) { return dup2(from, to) == to; }
void closeDescriptor(int fd) { close(fd); }
#endif

TEST(KeptStdout, ARefusedLastStepPutsDescriptor1BackAndSaysWhy) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "transhost-kept-stdout-test.txt";
    std::fflush(stdout);
    const int saved = copyDescriptor(1);
    const int file = openForWriting(path);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ASSERT_TRUE(moveDescriptor(file, 1));  // descriptor 1 onto the test's file
    closeDescriptor(file);

    const std::string why = divertStdoutToStderr(+[] { return false; });
    std::FILE *const out = keptStdout();
    std::fputs("stream", out);
    std::fflush(out);
#ifdef _WIN32
    const bool handleBack = GetStdHandle(STD_OUTPUT_HANDLE) == reinterpret_cast<HANDLE>(_get_osfhandle(1));
#else
    const bool handleBack = true;
#endif
    moveDescriptor(saved, 1);
    closeDescriptor(saved);

    EXPECT_NE(why, "");
    EXPECT_EQ(out, stdout);
    EXPECT_TRUE(handleBack) << "the standard output handle was left on stderr";
    {
        std::ifstream written(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "stream") << "the output went elsewhere";
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace transhost
