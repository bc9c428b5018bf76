// Folders made with every missing folder above them, and every way that can
// fail reported as a failure, in a work folder of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hostkit/system_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace hostkit {
namespace {

#ifdef _WIN32
// The absolute \\?\ form of `name`, which reaches beyond MAX_PATH.
std::wstring longName(const std::string &name) {
    return L"\\\\?\\" + std::filesystem::absolute(pathFromUtf8(name)).wstring();
}

// By hand: mingw's std::filesystem walks no folder beyond MAX_PATH.
void removeTree(const std::wstring &path) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path + L"\\" + name);
            else
                DeleteFileW((path + L"\\" + name).c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

void removeTree(const std::string &name) { removeTree(longName(name)); }

bool isFolder(const std::string &name) {
    const DWORD attributes = GetFileAttributesW(longName(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
#else
void removeTree(const std::string &name) { std::filesystem::remove_all(name); }
bool isFolder(const std::string &name) { return std::filesystem::is_directory(name); }
#endif

class CreateDirectories : public ::testing::Test {
protected:
    // Relative names: the work folder is the test's working directory.
    const std::string work = "create-directories-work";
    void SetUp() override {
        removeTree(work);
        ASSERT_TRUE(std::filesystem::create_directory(work));
        std::FILE *file = std::fopen((work + "/file").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    void TearDown() override {
        removeTree(work);
        EXPECT_FALSE(isFolder(work));
    }
};

TEST_F(CreateDirectories, MakesTheFolderAndTheMissingOnesAbove) {
    // Beyond MAX_PATH (260 units) on Windows; a name of Polish, Japanese
    // and an emoji character.
    const std::string deep = work + "/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/\xC5\x81\xE6\x97\xA5\xF0\x9F\x8E\xAC";
    for (const std::string &name : {work + "/one", work + "/two/three/", work + "//four//five", deep}) {
        EXPECT_EQ(createDirectories(name), "") << name;
        EXPECT_TRUE(isFolder(name)) << name;
        EXPECT_EQ(createDirectories(name), "") << name << ": a folder that is there is no failure";
    }
}

TEST_F(CreateDirectories, AFileInTheWayIsAFailure) {
    for (const std::string &name : {work + "/file", work + "/file/", work + "/file/sub", work + "/file/sub/deeper"}) {
        EXPECT_NE(createDirectories(name), "") << name;
        EXPECT_FALSE(isFolder(name)) << name;
    }
    EXPECT_NE(createDirectories(""), "");
}

}  // namespace
}  // namespace hostkit
