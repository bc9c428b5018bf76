// A host may pass one of its sources as the destination.  Each entry of the
// catalogue, rendered into its from-frame, and into its to-frame, at every
// level, against the same call into a destination of its own.
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "support/level_test.h"
#include "support/test_picture.h"

namespace fadetype::test {
namespace {

enum class Into { Own, From, To };

// A render on a fresh thread, so that the random lines start afresh; the
// samples of the picture the call leaves in its destination.
TestPicture renderInto(int32_t transition, Into into, double position) {
    TestPicture from(37, 23, 40, 21, 3), to(37, 23, 40, 21, 5), own(37, 23, 40, 21, 1);
    from.fillPattern(1);
    to.fillPattern(2);
    TestPicture &dst = into == Into::From ? from : into == Into::To ? to : own;
    std::thread([&] {
        TransFrame d = dst.frame(), f = from.frame(), t = to.frame();
        if (into == Into::From) f = d;
        if (into == Into::To) t = d;
        TransParams params = timing(2.0, position);
        GetTransInfo(transition)->proc(&d, &f, &t, &params);
    }).join();
    return dst;
}

bool sameSamples(TestPicture &a, TestPicture &b) {
    bool same = true;
    for (int32_t r = 0; r < a.height(); ++r)
        for (int32_t c = 0; c < a.width(); ++c) same = same && a.y(r, c) == b.y(r, c);
    for (int32_t r = 0; r < a.chromaHeight(); ++r)
        for (int32_t c = 0; c < a.chromaWidth(); ++c) same = same && a.u(r, c) == b.u(r, c) && a.v(r, c) == b.v(r, c);
    return same;
}

// Every transition, rendered into its from-frame or into its to-frame,
// gives the picture it renders into a destination of its own.
TEST(Aliasing, ADestinationThatIsASourceGetsThePictureOfASeparateOne) {
    for (SimdLevel level : supportedLevels()) {
        ForcedLevel forced(level);
        for (int32_t transition = 0; transition < GetTransCount(); ++transition)
            for (double position : {0.3, 1.0, 1.7}) {
                TestPicture own = renderInto(transition, Into::Own, position);
                for (Into into : {Into::From, Into::To}) {
                    TestPicture inPlace = renderInto(transition, into, position);
                    EXPECT_TRUE(sameSamples(inPlace, own))
                        << levelName(level) << " transition " << transition << " position " << position << " into the "
                        << (into == Into::From ? "from" : "to") << "-frame";
                }
            }
    }
}

}  // namespace
}  // namespace fadetype::test
