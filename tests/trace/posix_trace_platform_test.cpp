// The POSIX side of the trace channel: the temporary directory, which files
// it agrees to load, and the conversion to the locale's multibyte text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix_trusted_file.h"
#include "platform/trace_platform.h"

namespace fadetype::test {
namespace {

// Sets or clears TMPDIR for one test and puts the old value back.
class TmpdirScope {
public:
    explicit TmpdirScope(const char *value) {
        // The value is copied because setenv or unsetenv may invalidate the pointer that getenv
        // returned.
        if (const char *old = std::getenv("TMPDIR")) old_ = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~TmpdirScope() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    // Empty when TMPDIR was unset, which the destructor must tell apart from a variable set to an
    // empty string.
    std::optional<std::string> old_;
};

TEST(PosixTempDirectory, TmpdirWithSeparatorElseTmp) {
    const std::string long249(248, 'd');
    struct Case {
        const char *tmpdir;
        std::u16string expected;
    } cases[] = {
        {nullptr, u"/tmp/"},
        {"", u"/tmp/"},
        {"/var/scratch", u"/var/scratch/"},
        {"/var/scratch/", u"/var/scratch/"},
        {"/", u"/"},
        {long249.c_str(), std::u16string(248, u'd') + u"/"},
    };
    for (const Case &c : cases) {
        // Built anew in each round, so the old value is back before the next case starts.
        TmpdirScope scope(c.tmpdir);
        char16_t buffer[260] = {};
        const uint32_t length = systemTracePlatform.tempDirectory(259, buffer);
        EXPECT_EQ(std::u16string(buffer), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
        // On success the result leaves out the terminator: "/tmp/" gives 5.
        EXPECT_EQ(length, c.expected.size());
    }
}

TEST(PosixTempDirectory, TooLongForTheRoomWritesNothingAndSaysWhatItNeeds) {
    const std::string dir(258, 'd');  // 259 with the separator, 260 with the terminator
    TmpdirScope scope(dir.c_str());
    char16_t buffer[260] = {};
    // When the text does not fit, the result counts the terminator too: 258 + 1 + 1 = 260. Being
    // larger than the room passed in, it cannot be mistaken for a written length.
    EXPECT_EQ(systemTracePlatform.tempDirectory(259, buffer), 260u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(systemTracePlatform.tempDirectory(261, buffer), 259u);
}

// The check takes the stat data and the user id as arguments, so foreign owners and device files
// can be tried without creating them. Accepted are regular files owned by that user or by uid 0,
// with neither the group nor the other write bit set.
TEST(PosixTrustedFile, OwnerTypeAndWriteBits) {
    struct stat s {};
    const uid_t me = 1000;
    struct Case {
        mode_t mode;
        uid_t owner;
        bool trusted;
    } cases[] = {
        {S_IFREG | 0644, me, true},    {S_IFREG | 0755, 0, true},      {S_IFREG | 0600, me, true},
        {S_IFREG | 0664, me, false},   {S_IFREG | 0646, me, false},    {S_IFREG | 0666, 0, false},
        {S_IFREG | 0644, 1001, false}, {S_IFDIR | 0755, me, false},    {S_IFIFO | 0600, me, false},
        {S_IFLNK | 0644, me, false},   {S_IFCHR | 0600, 0, false},
    };
    for (const Case &c : cases) {
        s.st_mode = c.mode;
        s.st_uid = c.owner;
        EXPECT_EQ(isTrustedLibraryFile(s, me), c.trusted) << std::oct << c.mode << " owner " << std::dec << c.owner;
    }
}

// Real files in a fresh directory, opened the way the channel opens them.
class PosixTrustedOpen : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/fadetype-trust-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string file(const char *name, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        close(fd);
        // The mode is set separately because open applies the umask: under 022, a requested 0664
        // would become 0644 and the group-writable case would test nothing.
        chmod(path.c_str(), mode);
        return path;
    }
    bool opens(const std::string &path) {
        const int fd = openTrustedLibrary(path.c_str());
        // A descriptor of zero or more belongs to the caller, so it is closed here; a negative one
        // means refusal.
        if (fd >= 0) close(fd);
        return fd >= 0;
    }

    std::string dir_;
};

TEST_F(PosixTrustedOpen, RefusesWhatOthersCouldHaveWritten) {
    const std::string good = file("good", 0644);
    // Shows that a plain file in this directory is accepted, so the refusals below come from what
    // each case changes.
    EXPECT_TRUE(opens(good));
    EXPECT_FALSE(opens(file("group-writable", 0664)));
    EXPECT_FALSE(opens(file("world-writable", 0606)));
    const std::string link = dir_ + "/link";
    // The link points at the file accepted above, so only its being a link can cause the refusal.
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    EXPECT_FALSE(opens(link)) << "a symbolic link is not followed";
    EXPECT_FALSE(opens(dir_));
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(opens(fifo)) << "a FIFO is refused without waiting for a writer";
    EXPECT_FALSE(opens(dir_ + "/missing"));
    // Giving a file to another user generally needs root, so other users skip this case.
    if (geteuid() == 0) {
        const std::string foreign = file("foreign", 0644);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(opens(foreign)) << "owned by another user";
    }
}

TEST(PosixAnsiText, CurrentLocaleMultibyteWithinTheRoom) {
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string old = std::setlocale(LC_CTYPE, nullptr);
    char buffer[16];
    // The C locale has no 'é': it becomes '?'.
    std::memset(buffer, 0x55, sizeof buffer);
    systemTracePlatform.toAnsi(u"a\u00e9b", 8, buffer);
    EXPECT_STREQ(buffer, "a?b");
    // setlocale returns null where this locale is not installed, and the UTF-8 checks are then
    // skipped.
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        // The last character is a surrogate pair in UTF-16 and must come out as one four-byte
        // sequence: 1 + 2 + 4 bytes and the terminator fit in 16.
        systemTracePlatform.toAnsi(u"a\u00e9\U0001F600", 16, buffer);
        EXPECT_STREQ(buffer, "a\xC3\xA9\xF0\x9F\x98\x80");
        // What does not fit is left out, and the text stays terminated.
        std::memset(buffer, 0x55, sizeof buffer);
        systemTracePlatform.toAnsi(u"a\u00e9b", 3, buffer);
        EXPECT_STREQ(buffer, "a");
        // The text and its terminator take bytes 0 and 1; the fill value still in byte 2 shows
        // that no part of the dropped character was written.
        EXPECT_EQ(buffer[2], 0x55);
    }
    // The locale belongs to the whole process, so it is put back for later tests; the checks above
    // are EXPECTs, which let control get here even when they fail.
    std::setlocale(LC_CTYPE, old.c_str());
}

}  // namespace
}  // namespace fadetype::test
