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
#define dup _dup
#define dup2 _dup2
#define close _close
constexpr int kMovedTo1 = 0;  // what _dup2 returns on success
#else
constexpr int kMovedTo1 = 1;
#include <unistd.h>
#endif

#include "io/kept_stdout.h"

namespace transhost {
namespace {

int openForWriting(const std::filesystem::path &path) {
#ifdef _WIN32
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
#endif
}

TEST(KeptStdout, ARefusedLastStepPutsDescriptor1BackAndSaysWhy) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "transhost-kept-stdout-test.txt";
    std::fflush(stdout);
    const int saved = dup(1);
    const int file = openForWriting(path);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ASSERT_EQ(dup2(file, 1), kMovedTo1);  // descriptor 1 onto the test's file
    close(file);

    const std::string why = divertStdoutToStderr(+[] { return false; });
    std::FILE *const out = keptStdout();
    std::fputs("stream", out);
    std::fflush(out);
#ifdef _WIN32
    const bool handleBack = GetStdHandle(STD_OUTPUT_HANDLE) == reinterpret_cast<HANDLE>(_get_osfhandle(1));
#else
    const bool handleBack = true;
#endif
    dup2(saved, 1);
    close(saved);

    EXPECT_NE(why, "");
    EXPECT_EQ(out, stdout);
    EXPECT_TRUE(handleBack) << "the standard output handle was left on stderr";
    std::ifstream written(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "stream") << "the output went elsewhere";
    written.close();
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace transhost
