// The built module as a host sees it: loaded by path, used only through its
// three exports.  Under Wine this exercises the real DLL.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hostkit/module_loader.h"
#include "support/random_lines.h"
#include "support/test_picture.h"

namespace {

// Filled in by main before the tests run; the fixture reads it when the suite is set up.
std::string modulePath;

// One load of the module serves the whole suite. SetUpTestSuite asserts nothing, so a failed load
// does not stop the run, and each test checks ok() before it uses an export.
class Module : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module = new hostkit::LoadedModule(modulePath); }
    static void TearDownTestSuite() { delete module; }
    static hostkit::LoadedModule *module;

    // Renders transition `index` through its descriptor, as a host does.
    static void render(int32_t index, fadetype::test::TestPicture &dst, fadetype::test::TestPicture &from,
                       fadetype::test::TestPicture &to, TransParams &params) {
        // The records live only for this call. The descriptor is not checked for null, so `index`
        // has to be one of the catalogue's, 0 to 4.
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        module->getTransInfo(index)->proc(&d, &f, &t, &params);
    }
};
hostkit::LoadedModule *Module::module = nullptr;

// `capacity` bounds the search: a field without a terminator gives all its units and is never read
// past its end.
std::u16string text(const char16_t *units, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && units[n] != 0) ++n;
    return std::u16string(units, n);
}

// Looks at the units from the first zero on. A field without any zero also gives true; comparing
// text() with the expected entry covers that case.
bool zeroAfterTerminator(const char16_t *units, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && units[n] != 0) ++n;
    for (; n < capacity; ++n)
        if (units[n] != 0) return false;
    return true;
}

TEST_F(Module, LoadsWithItsThreeExports) { ASSERT_TRUE(module->ok()) << modulePath << ": " << module->error(); }

TEST_F(Module, CategoryIsAStableNarrowText) {
    ASSERT_TRUE(module->ok());
    const char *category = module->getTransType();
    // Ten bytes are the nine characters and the terminating zero, so a longer text starting the
    // same way fails too.
    EXPECT_EQ(std::memcmp(category, "fade type", 10), 0);
    EXPECT_EQ(category, module->getTransType());
    EXPECT_EQ(module->getTransCount(), 5);
}

TEST_F(Module, CatalogueHoldsTheFiveEntries) {
    ASSERT_TRUE(module->ok());
    struct Entry {
        const char16_t *name, *id;
    };
    // In index order. Texts are compared unit by unit, so the mixed case of the ids counts.
    const Entry expected[] = {
        {u"Fade", u"2981D185-D52E-44f4-ABD5-3CE83890E32E"},
        {u"Wave", u"9C91C7DA-1ABE-4304-BD50-CE7780E77EEA"},
        {u"H_random_line", u"B6A86CA4-2864-415c-8620-6E4341812E35"},
        {u"V_random_line", u"470EC1DC-A0F0-4dd4-BB2D-D312C39F54F2"},
        {u"Drop_bounce", u"8EF84F2E-C203-4f98-84D1-959EF228456D"},
    };
    const TransInfo *first = module->getTransInfo(0);
    for (int32_t i = 0; i < 5; ++i) {
        const TransInfo *info = module->getTransInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info, module->getTransInfo(i));
        // The entries must lie next to each other like an array: with a 408-byte TransInfo, entry
        // 4 starts 1632 bytes after entry 0.
        EXPECT_EQ(reinterpret_cast<const char *>(info) - reinterpret_cast<const char *>(first),
                  static_cast<std::ptrdiff_t>(i * sizeof(TransInfo)));
        EXPECT_EQ(info->reservedA, 0u);
        EXPECT_EQ(info->reservedB, 0u);
        EXPECT_NE(info->proc, nullptr);
        EXPECT_EQ(text(info->name, 64), expected[i].name);
        EXPECT_EQ(text(info->id, 128), expected[i].id);
        EXPECT_TRUE(zeroAfterTerminator(info->name, 64));
        EXPECT_TRUE(zeroAfterTerminator(info->id, 128));
        // Little-endian 16-bit units, whatever the platform's wchar_t is.
        const auto *bytes = reinterpret_cast<const unsigned char *>(info->name);
        // Every expected name starts with an ASCII letter, so the low byte comes first and holds
        // the letter, and the high byte is 0.
        EXPECT_EQ(bytes[0], static_cast<unsigned char>(expected[i].name[0]));
        EXPECT_EQ(bytes[1], 0);
    }
}

TEST_F(Module, IndicesOutsideTheCatalogueGiveNull) {
    ASSERT_TRUE(module->ok());
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int: its
    // negation would have a wider type, and the list needs a single type.
    for (int32_t index : {5, 6, -1, 2147483647, -2147483647 - 1}) EXPECT_EQ(module->getTransInfo(index), nullptr) << index;
}

TEST_F(Module, FadeRendersThroughItsDescriptor) {
    ASSERT_TRUE(module->ok());
    using fadetype::test::TestPicture;
    // Odd sides with padding: chroma is 3 x 2, which leaves two spare bytes in a luma row and one
    // in a chroma row.
    TestPicture from(5, 3, 7, 4), to(5, 3, 7, 4), dst(5, 3, 7, 4);
    from.fill(200, 16, 100);
    to.fill(0, 235, 100);
    TransParams p = fadetype::test::timing(30, 10);
    render(0, dst, from, to, p);
    // At a third of the duration the exact mixes are 133.33, 89 and 100. The expected samples lie
    // at or just below them, so even two equal sources do not come back unchanged.
    const uint8_t expected[] = {133, 88, 99};  // per plane: (200, 0), (16, 235), (100, 100)
    dst.forEachSample([&](uint8_t &s, int plane) { EXPECT_EQ(s, expected[plane]); });
    EXPECT_TRUE(dst.paddingIntact());
    EXPECT_EQ(p.position, 10.0);
}

// On a fresh thread the picture follows the generator from state 1, and
// the eased position comes back bit for bit: 0.25 and 2.5 of the duration
// ease to 0.023259... of it, so e = 23.
TEST_F(Module, RandomLinesRenderThroughTheirDescriptors) {
    ASSERT_TRUE(module->ok());
    using namespace fadetype::test;
    struct Case {
        int32_t index;
        bool byRow;
        double duration, position, eased;
    };
    // Both cases sit at a quarter of their duration, so one threshold serves both while the eased
    // position scales: about 0.0233 of 1 and 0.233 of 10.
    for (const Case &c : {Case{2, true, 1, 0.25, 0x1.7d1362cbf09d7p-6}, Case{3, false, 10, 2.5, 0x1.dc583b7eecc49p-3}}) {
        TestPicture from(9, 40, 11, 6), to(9, 40, 11, 6), dst(9, 40, 11, 6);
        from.fillPattern(1);
        to.fillPattern(2);
        TransParams p = timing(c.duration, c.position);
        onFreshThread([&] { render(c.index, dst, from, to, p); });
        EXPECT_EQ(p.position, c.eased) << c.index;
        ModelGenerator model;
        // By row there is one draw for each of the 40 rows; by column one for each of the 11 bytes
        // of the luma pitch, not just the 9 visible columns.
        const std::vector<bool> lines = drawLines(model, c.byRow ? 40 : 11, 23);
        EXPECT_TRUE(dst.samePlanes(expectedLines(from, to, 11, 6, c.byRow, lines))) << c.index;
    }
}

TEST_F(Module, WaveRendersThroughItsDescriptor) {
    ASSERT_TRUE(module->ok());
    using fadetype::test::TestPicture;
    // 8 x 6, radius 2: weight 0 at the centre, 2 beside it, 141 on the diagonals.
    TestPicture from(8, 6, 10, 5), to(8, 6, 10, 5), dst(8, 6, 10, 5);
    from.fill(255, 255, 255);
    to.fill(0, 0, 0);
    TransParams p = fadetype::test::timing(1, 0.6);
    render(1, dst, from, to, p);
    const uint8_t disc[3][3] = {{141, 2, 141}, {2, 0, 2}, {141, 2, 141}};
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 8; ++c)
            EXPECT_EQ(dst.y(r, c), (r >= 2 && r <= 4 && c >= 3 && c <= 5) ? disc[r - 2][c - 3] : 255);
    // A chroma sample (r, c) takes the weight of luma (2r, 2c): (1, 2) maps to (2, 4) and (2, 2)
    // to (4, 4), both 2 in the disc, while (1, 1) maps to (2, 2), outside it.
    EXPECT_EQ(dst.u(1, 2), 2);
    EXPECT_EQ(dst.v(2, 2), 2);
    EXPECT_EQ(dst.u(1, 1), 255);
    EXPECT_TRUE(dst.paddingIntact());
    EXPECT_EQ(p.position, 0.6);
}

TEST_F(Module, DropBounceRendersThroughItsDescriptor) {
    ASSERT_TRUE(module->ok());
    using fadetype::test::TestPicture;
    TestPicture from(5, 8, 7, 4), to(5, 8, 7, 4), dst(5, 8, 7, 4);
    from.fill(0, 0, 0);
    to.fill(255, 255, 255);
    TransParams p = fadetype::test::timing(10, 3);
    render(4, dst, from, to, p);
    // The call writes the eased position back: 3 of 10 becomes 0.5625 of the duration.
    EXPECT_EQ(p.position, 5.625);
    // Row count 5: four slid rows, the seam, three still rows.
    const uint8_t luma[] = {255, 255, 255, 255, 128, 0, 0, 0};
    // Half the luma rows: two slid, the seam at row 2, where luma has it at row 4, and one still.
    const uint8_t chroma[] = {255, 255, 128, 0};
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(dst.y(r, c), luma[r]) << r;
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(dst.u(r, c), chroma[r]) << r;
            EXPECT_EQ(dst.v(r, c), chroma[r]) << r;
        }
    EXPECT_TRUE(dst.paddingIntact());
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags, so the first argument left is the path.
    // Exit code 2 keeps a usage error apart from failed tests, which give 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: module_test MODULE_PATH\n");
        return 2;
    }
    modulePath = argv[1];
    return RUN_ALL_TESTS();
}
