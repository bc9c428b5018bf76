// The two clips the demo makes by itself: colour bars, and a moving
// pattern, each with a frame counter.
#pragma once

#include <cstdint>
#include <string>

#include "io/picture.h"

namespace transhost {

// Frame k of the colour-bar clip (counter "A <k>").
void drawBarsFrame(Picture &picture, int64_t k);
// Frame k of the moving-pattern clip: a scrolling checkerboard and a
// travelling disc (counter "B <k>").
void drawPatternFrame(Picture &picture, int64_t k);

// `text` in the built-in font, light on a dark box, into the luma and
// chroma planes with its box's top left corner at (x, y).
void stampText(Picture &picture, int x, int y, const std::string &text, int scale);

}  // namespace transhost
