#include <cstddef>

#include <gtest/gtest.h>

#include <fadetype/fadetype.h>

extern "C" {
std::size_t fadetypeCSizeOfTransInfo(void);
std::size_t fadetypeCSizeOfTransFrame(void);
std::size_t fadetypeCOffsetOfPosition(void);
}

// The header's static assertions fix the layouts; this checks that C and
// C++ compilers of the same target agree on them.
TEST(AbiLayout, CAndCppAgree) {
    EXPECT_EQ(fadetypeCSizeOfTransInfo(), sizeof(TransInfo));
    EXPECT_EQ(fadetypeCSizeOfTransFrame(), sizeof(TransFrame));
    EXPECT_EQ(fadetypeCOffsetOfPosition(), offsetof(TransParams, position));
    EXPECT_EQ(sizeof(TransInfo), sizeof(void *) == 4 ? 396u : 408u);
}
