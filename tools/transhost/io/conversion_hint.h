// What to do with a clip that is not y4m: the ffmpeg command that makes one
// from it, with the clip's name quoted so that the shell the user types it
// in takes it literally (sh on Linux; cmd and PowerShell on Windows).  The
// command is only printed: nothing here runs it.
#pragma once

#include <string>

namespace transhost {

// To follow "NAME: not a YUV4MPEG2 stream": "; transhost reads y4m clips
// (8-bit 4:2:0), which ffmpeg makes: ffmpeg -i 'my clip.mp4' -pix_fmt
// yuv420p 'my clip.y4m'".  `path` is the name as given, "-" for stdin.
std::string y4mConversionHint(const std::string &path);

}  // namespace transhost
