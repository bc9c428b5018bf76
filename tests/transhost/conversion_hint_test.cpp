// The ffmpeg command offered for a clip that is not y4m: the clip's name
// taken literally by the user's shell, and a y4m name that is neither the
// clip's nor an option.  (tests/transhost/clip_hint_test.sh runs the Linux
// command in a shell.)
#include <string>

#include <gtest/gtest.h>

#include "io/conversion_hint.h"

namespace transhost {
namespace {

constexpr const char *kReads = "; transhost reads y4m clips (8-bit 4:2:0), which ffmpeg ";

TEST(ConversionHint, QuotesTheNameForTheShellAndNamesAY4mBesideIt) {
    const struct {
        std::string path, command;
    } cases[] = {
        {"holiday.mp4", "ffmpeg -i holiday.mp4 -pix_fmt yuv420p holiday.y4m"},
        {"Videos/beach.mov", "ffmpeg -i Videos/beach.mov -pix_fmt yuv420p beach.y4m"},
        {"broken.y4m", "ffmpeg -i broken.y4m -pix_fmt yuv420p broken-converted.y4m"},
        {"-x.mp4", "ffmpeg -i -x.mp4 -pix_fmt yuv420p ./-x.y4m"},
        {".hidden", "ffmpeg -i .hidden -pix_fmt yuv420p .hidden.y4m"},
        {"noext", "ffmpeg -i noext -pix_fmt yuv420p noext.y4m"},
#ifdef _WIN32
        {"C:\\Users\\me\\my clip.mp4", "ffmpeg -i \"C:\\Users\\me\\my clip.mp4\" -pix_fmt yuv420p \"my clip.y4m\""},
        {"a&b|c.mp4", "ffmpeg -i \"a&b|c.mp4\" -pix_fmt yuv420p \"a&b|c.y4m\""},
        {"it's 100%.mp4",
         "ffmpeg -i 'it''s 100%.mp4' -pix_fmt yuv420p 'it''s 100%.y4m' (quoted for PowerShell)"},
        {"$env.mp4", "ffmpeg -i '$env.mp4' -pix_fmt yuv420p '$env.y4m' (quoted for PowerShell)"},
#else
        {"my clip.mp4", "ffmpeg -i 'my clip.mp4' -pix_fmt yuv420p 'my clip.y4m'"},
        {"it's $HOME; `x`.mp4", "ffmpeg -i 'it'\\''s $HOME; `x`.mp4' -pix_fmt yuv420p 'it'\\''s $HOME; `x`.y4m'"},
        {"a\\b.mp4", "ffmpeg -i 'a\\b.mp4' -pix_fmt yuv420p 'a\\b.y4m'"},
#endif
    };
    for (const auto &c : cases) EXPECT_EQ(y4mConversionHint(c.path), kReads + std::string("makes: ") + c.command) << c.path;
}

TEST(ConversionHint, OffersAPipeForStdin) {
    EXPECT_EQ(y4mConversionHint("-"),
              kReads + std::string("writes to a pipe: ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe -"));
}

}  // namespace
}  // namespace transhost
