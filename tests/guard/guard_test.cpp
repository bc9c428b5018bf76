// The guard-page harness: its fences fault at the first byte outside a
// buffer, the surroundings show a write a handler swallowed, the fill
// patterns are what a check recomputes, and the padding and two-pattern
// comparisons tell what a render touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guard/fenced_picture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace guard {
namespace {

// The access of a death test: on Windows the fault ends the process at
// once, without the system's debugger (which takes seconds under Wine).
#ifdef _WIN32
LONG WINAPI endProcess(EXCEPTION_POINTERS *) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}
#endif
void endOnFault() {
#ifdef _WIN32
    SetUnhandledExceptionFilter(endProcess);
#endif
}
void touch(volatile uint8_t *p) {
    endOnFault();
    *p = 1;
}
uint8_t peek(const volatile uint8_t *p) {
    endOnFault();
    return *p;
}

TEST(GuardedBlockDeathTest, TheFirstByteOutsideFaults) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, GuardedBlock::pageSize()}) {
        GuardedBlock end(size, FencedEnd::End), start(size, FencedEnd::Start);
        touch(end.data());
        touch(end.data() + size - 1);
        touch(start.data());
        touch(start.data() + size - 1);
        EXPECT_DEATH(touch(end.data() + size), "") << size;
        EXPECT_DEATH(peek(end.data() + size), "") << size << ": reads fault too";
        EXPECT_DEATH(touch(start.data() - 1), "") << size;
    }
    GuardedBlock empty(0, FencedEnd::End);
    EXPECT_DEATH(peek(empty.data()), "");
}

// Once a check has looked at the surroundings, both fences fault again.
TEST(GuardedBlockDeathTest, TheFencesFaultAgainAfterTheSurroundingsAreClosed) {
    for (const FencedEnd fenced : {FencedEnd::End, FencedEnd::Start}) {
        GuardedBlock block(GuardedBlock::pageSize(), fenced);
        block.openSurroundings(0xA5);
        block.closeSurroundings();
        EXPECT_DEATH(touch(block.data() + block.size()), "") << static_cast<int>(fenced);
        EXPECT_DEATH(touch(block.data() - 1), "") << static_cast<int>(fenced);
    }
}

TEST(GuardedBlockDeathTest, AReadOnlyBufferFaultsOnAWriteOnly) {
    GuardedBlock block(100, FencedEnd::Start);
    block.data()[99] = 7;
    block.makeReadOnly();
    EXPECT_EQ(peek(block.data() + 99), 7);
    EXPECT_DEATH(touch(block.data()), "");
}

TEST(GuardedBlockDeathTest, ARecordLiesAgainstItsFence) {
    FencedRecord<TransParams> end(TransParams{}), start(TransParams{}, FencedEnd::Start);
    uint8_t *endBytes = reinterpret_cast<uint8_t *>(end.get()), *startBytes = reinterpret_cast<uint8_t *>(start.get());
    EXPECT_DEATH(touch(endBytes + sizeof(TransParams)), "");
    EXPECT_DEATH(touch(startBytes - 1), "");
    end.makeReadOnly();
    EXPECT_EQ(peek(endBytes), 0);
    EXPECT_DEATH(touch(endBytes), "");
}

TEST(GuardedBlockDeathTest, APageClosedInTheMiddleFaultsUntilOpened) {
    const std::size_t page = GuardedBlock::pageSize();
    GuardedBlock block(3 * page, FencedEnd::End);
    uint8_t *middle = block.pageOf(page + 10);
    GuardedBlock::closePage(middle);
    touch(middle - 1);
    touch(middle + page);
    EXPECT_DEATH(touch(middle + page - 1), "");
    GuardedBlock::openPage(middle);
    touch(middle);
    EXPECT_EQ(peek(middle), 1);
}

TEST(GuardedBlock, TheSurroundingsShowTheFirstChangedByteNearestTheBuffer) {
    const uint8_t canary = 0xA5;
    const std::ptrdiff_t page = static_cast<std::ptrdiff_t>(GuardedBlock::pageSize());
    enum class State { Writable, ReadOnly, WritableAgain };
    struct Case {
        FencedEnd fenced;
        State state;
        std::ptrdiff_t at;  // written, relative to data() + size (>= 0) or data() (< 0)
        std::ptrdiff_t found;
    };
    const Case cases[] = {
        {FencedEnd::End, State::Writable, 0, 1},          {FencedEnd::End, State::Writable, page - 1, page},
        {FencedEnd::End, State::Writable, -1, -1},        {FencedEnd::Start, State::Writable, 0, 1},
        {FencedEnd::Start, State::Writable, 9, 10},       {FencedEnd::Start, State::Writable, -1, -1},
        {FencedEnd::Start, State::ReadOnly, -1, -1},      {FencedEnd::End, State::ReadOnly, 0, 1},
        // Writable again: its slack is watched as a writable buffer's.
        {FencedEnd::Start, State::WritableAgain, 9, 10},  {FencedEnd::Start, State::WritableAgain, 0, 1},
    };
    const std::size_t size = 100;
    for (const Case &c : cases) {
        GuardedBlock block(size, c.fenced);
        if (c.state != State::Writable) block.makeReadOnly();
        if (c.state == State::WritableAgain) block.makeWritable();
        EXPECT_EQ(block.readOnly(), c.state == State::ReadOnly);
        block.openSurroundings(canary);
        EXPECT_EQ(block.firstChangedAround(canary), 0);
        uint8_t *at = c.at >= 0 ? block.data() + size + c.at : block.data() + c.at;
        *at = static_cast<uint8_t>(~canary);
        EXPECT_EQ(block.firstChangedAround(canary), c.found) << c.at;
        block.closeSurroundings();
    }
}

TEST(FillPattern, TheFillIsThePatternAndItsComplementDiffersInEveryBit) {
    const PictureShape shape{37, 11, 45, 24};
    FencedPicture a(shape, FencedEnd::End), b(shape, FencedEnd::Start);
    const FillPattern pattern{7}, complement{7, true};
    a.fill(pattern);
    b.fill(complement);
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < shape.planeBytes(k); ++i) {
            ASSERT_EQ(a.plane(k).data()[i], pattern.at(k, i)) << planeName(k) << " " << i;
            ASSERT_EQ(a.plane(k).data()[i] ^ b.plane(k).data()[i], 0xFF) << planeName(k) << " " << i;
        }
}

TEST(PictureShape, ChromaRoundsUpAndNegativeSidesHoldNoSamples) {
    const PictureShape odd{5, 3, 8, 4};
    EXPECT_EQ(odd.chromaWidth(), 3);
    EXPECT_EQ(odd.chromaHeight(), 2);
    EXPECT_EQ(odd.planeBytes(0), 24u);
    EXPECT_EQ(odd.planeBytes(1), 8u);
    // A negative width leaves rows of padding only; a negative height or
    // pitch leaves no bytes.
    const PictureShape narrow{-4, 4, 8, 4};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(narrow.samplesPerRow(k), 0) << k;
    for (const PictureShape &bad : {PictureShape{4, -4, 8, 4}, PictureShape{4, 4, -8, -4}})
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bad.planeBytes(k), 0u) << k;
}

// Pictures are filled and compared a word at a time: every byte of a
// word, in the rows' middles and at their ends, is found as a byte at a
// time finds it, in shapes whose rows are no multiple of eight, with
// padding or without, and of padding only.
TEST(FencedPicture, AWordAtATimeFindsEveryByteAsAByteAtATime) {
    const FillPattern samples{5}, padding{5, true}, other{9};
    for (const PictureShape &shape : {PictureShape{37, 11, 45, 24}, PictureShape{64, 3, 64, 32},
                                      PictureShape{19, 4, 19, 10}, PictureShape{-4, 3, 21, 11}}) {
        FencedPicture a(shape, FencedEnd::End), b(shape, FencedEnd::Start);
        for (int k = 0; k < 3; ++k) {
            const std::size_t pitch = static_cast<std::size_t>(shape.pitch(k));
            const std::size_t perRow = static_cast<std::size_t>(shape.samplesPerRow(k));
            const auto isSample = [&](std::size_t i) { return i % pitch < perRow; };
            for (std::size_t at = 0; at < shape.planeBytes(k); ++at) {
                a.fill(samples);
                a.fillPadding(padding);
                b.fill(samples);
                uint8_t *byte = a.plane(k).data() + at;
                // The byte the other place's pattern would hold there.
                *byte = isSample(at) ? padding.at(k, at) : samples.at(k, at);
                if (*byte == (isSample(at) ? samples.at(k, at) : padding.at(k, at))) *byte ^= 1;
                ASSERT_EQ(a.firstNotFilled(k, samples, padding), static_cast<std::ptrdiff_t>(at))
                    << shape.width << "x" << shape.height << " " << planeName(k);

                // b holds `samples` throughout, a its padding elsewhere: the
                // samples that differ are the changed byte alone.
                const SampleDifference d = compareSamples(a, samples, b, other, k);
                ASSERT_EQ(d.count, isSample(at) ? 1u : 0u) << at;
                if (isSample(at)) {
                    EXPECT_EQ(static_cast<std::size_t>(d.row) * pitch + static_cast<std::size_t>(d.column), at);
                    EXPECT_FALSE(d.bothFills);
                }
            }
            a.fill(samples);
            a.fillPadding(padding);
            EXPECT_EQ(a.firstNotFilled(k, samples, padding), -1);
            b.fill(other);
            const SampleDifference all = compareSamples(a, samples, b, other, k);
            std::size_t expected = 0;
            for (std::size_t i = 0; i < shape.planeBytes(k); ++i)
                expected += isSample(i) && samples.at(k, i) != other.at(k, i);
            EXPECT_EQ(all.count, expected) << planeName(k);
            EXPECT_TRUE(all.bothFills);
        }
    }
}

class PaddingAndSamples : public ::testing::Test {
protected:
    const PictureShape shape{6, 4, 9, 5};  // 3 padding bytes a luma row, 2 a chroma row
    const FillPattern fill{3}, complement{3, true}, sourceFill{11};
    FencedPicture dst{shape, FencedEnd::End}, other{shape, FencedEnd::Start}, source{shape, FencedEnd::End};
    void SetUp() override {
        dst.fill(fill);
        other.fill(complement);
        source.fill(sourceFill);
    }
    uint8_t *at(FencedPicture &p, int k, int row, int byte) {
        return p.plane(k).data() + row * shape.pitch(k) + byte;
    }
};

TEST_F(PaddingAndSamples, PaddingTellsAForeignByteFromASourcesByte) {
    EXPECT_FALSE(checkPadding(dst, fill, {&source}).foreign);
    EXPECT_FALSE(checkPadding(dst, fill, {&source}).tookSource);

    *at(dst, 0, 0, 0) = static_cast<uint8_t>(~*at(dst, 0, 0, 0));  // a sample: not the padding's concern
    *at(dst, 1, 1, 3) = *at(source, 1, 1, 3);                        // padding copied from a source
    PaddingCheck check = checkPadding(dst, fill, {&source});
    EXPECT_FALSE(check.foreign);
    EXPECT_TRUE(check.tookSource);

    check = checkPadding(dst, fill, {});
    EXPECT_TRUE(check.foreign) << "without the source its byte is foreign";
    EXPECT_EQ(check.plane * 100 + check.row * 10 + check.byte, 113);

    const uint8_t was = *at(dst, 0, 2, 7);
    uint8_t now = static_cast<uint8_t>(was ^ 0x5A);
    if (now == *at(source, 0, 2, 7)) now ^= 0x01;
    *at(dst, 0, 2, 7) = now;
    *at(dst, 2, 1, 4) ^= 0xFF;  // a later foreign byte: the first is reported
    check = checkPadding(dst, fill, {&source});
    EXPECT_TRUE(check.foreign);
    EXPECT_EQ(check.plane, 0);
    EXPECT_EQ(check.row, 2);
    EXPECT_EQ(check.byte, 7);
    EXPECT_EQ(check.was, was);
    EXPECT_EQ(check.now, now);
}

TEST_F(PaddingAndSamples, TwoPatternsShowSamplesLeftUnwrittenOrTakenFromTheDestination) {
    const auto samples = [&](int k) { return static_cast<std::size_t>(shape.samplesPerRow(k) * shape.rows(k)); };
    for (int k = 0; k < 3; ++k) {
        const SampleDifference untouched = compareSamples(dst, fill, other, complement, k);
        EXPECT_EQ(untouched.count, samples(k)) << planeName(k);
        EXPECT_TRUE(untouched.bothFills) << planeName(k);
    }

    // Every sample written alike, the padding left: no difference.
    for (FencedPicture *p : {&dst, &other})
        for (int row = 0; row < shape.rows(0); ++row)
            for (int column = 0; column < shape.samplesPerRow(0); ++column) *at(*p, 0, row, column) = 0x80;
    EXPECT_EQ(compareSamples(dst, fill, other, complement, 0).count, 0u);

    // One sample that depends on what the destination held: found, and not
    // a plain unwritten fill.
    *at(other, 0, 2, 5) = 0x81;
    const SampleDifference mixed = compareSamples(dst, fill, other, complement, 0);
    EXPECT_EQ(mixed.count, 1u);
    EXPECT_EQ(mixed.row, 2);
    EXPECT_EQ(mixed.column, 5);
    EXPECT_FALSE(mixed.bothFills);
}

}  // namespace
}  // namespace guard
