// Folders made with every missing folder above them, and every way that can
// fail reported as a failure, in a work folder of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hostkit/system_text.h"

namespace hostkit {
namespace {

class CreateDirectories : public ::testing::Test {
protected:
    // Relative names: the work folder is the test's working directory.
    const std::string work = "create-directories-work";
    void SetUp() override {
        std::filesystem::remove_all(work);
        ASSERT_TRUE(std::filesystem::create_directory(work));
        std::FILE *file = std::fopen((work + "/file").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    void TearDown() override { std::filesystem::remove_all(pathFromUtf8(work)); }
    bool isFolder(const std::string &name) { return std::filesystem::is_directory(pathFromUtf8(name)); }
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
