// The check child's messages read back: only well-formed lines of this run.
#include <gtest/gtest.h>

#include "checker/child_channel.h"

namespace checker {
namespace {

// Passes single JSON lines to parseChildMessage under one fixed nonce: accepted messages have
// their fields read back from the shared `m`, and malformed ones must return false.
TEST(ChildProtocol, TakesOnlyWellFormedMessagesOfThisRun) {
    const std::string nonce = "0123456789abcdef0123456789abcdef";
    const auto line = [&](const std::string &fields) { return R"({"nonce":")" + nonce + "\"," + fields + "}"; };
    ChildMessage m;
    ASSERT_TRUE(parseChildMessage(line(R"("kind":"step","case":3,"section":"safety","label":"17x9")"), nonce, m));
    EXPECT_EQ(m.kind, ChildMessage::Kind::Step);
    EXPECT_EQ(m.caseIndex, 3);
    EXPECT_EQ(m.section, CheckSection::Safety);
    EXPECT_EQ(m.text, "17x9");
    ASSERT_TRUE(parseChildMessage(line(R"("kind":"call","phase":"end")"), nonce, m));
    EXPECT_EQ(m.kind, ChildMessage::Kind::CallEnded);
    // The fourth text's nonce differs from the expected one in its last digit only; the fifth's is
    // a number, not a string.
    const char *refused[] = {
        "D",
        R"({"kind":"done"})",
        R"(["kind","done"])",
        R"({"nonce":"0123456789abcdef0123456789abcdee","kind":"done"})",
        R"({"nonce":7,"kind":"done"})",
    };
    for (const char *text : refused) EXPECT_FALSE(parseChildMessage(text, nonce, m)) << text;
    // These carry the right nonce, so the refusal must come from the fields. 4294967296 is 2^32,
    // which would become case 0 if cut to 32 bits.
    const char *refusedFields[] = {
        R"("kind":"finish")",
        R"("kind":"step","case":"3","section":"safety","label":"x")",
        R"("kind":"step","case":3,"section":"colour","label":"x")",
        R"("kind":"step","case":4294967296,"section":"safety","label":"x")",
        R"("kind":"result","status":"OK","section":"safety","text":"x")",
        R"("kind":"transition","index":0)",
        R"("kind":"call","phase":"middle")",
    };
    for (const char *fields : refusedFields) EXPECT_FALSE(parseChildMessage(line(fields), nonce, m)) << fields;
    // The same kind was refused above without a nonce, so the nonce makes the difference.
    EXPECT_TRUE(parseChildMessage(line(R"("kind":"done")"), nonce, m));
}

}  // namespace
}  // namespace checker
