#!/usr/bin/env bash
# The ffmpeg command transhost offers for a clip that is not y4m works as
# printed: pasted into sh it makes the y4m from a video whose name holds
# quotes, $, ` and ;, runs nothing of the name, and transhost takes the
# result.  Exits 77 (skipped) without ffmpeg.
#   clip_hint_test.sh WORKDIR TRANSHOST
set -u
work=$1 transhost=$2
command -v ffmpeg >/dev/null || { echo "ffmpeg not found: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

name="it's \$HOME; \`touch ran\` \"x\".mp4"
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -pix_fmt yuv420p "$name" ||
    fail "ffmpeg made no test video"
"$transhost" render Fade --from "$name" --to "$name" -o out.y4m 2>err.txt </dev/null
[ $? -eq 1 ] || fail "a video as a clip did not fail: $(cat err.txt)"
grep -q ': not a YUV4MPEG2 stream; ' err.txt || fail "no hint: $(cat err.txt)"
command=$(sed -n 's/.*which ffmpeg makes: //p' err.txt)
[ -n "$command" ] || fail "no command in: $(cat err.txt)"
bash -c "$command" </dev/null 2>ffmpeg.txt || fail "the command failed: $command: $(tail -3 ffmpeg.txt)"
[ ! -e ran ] && [ ! -e '`touch' ] || fail "the command ran part of the name: $command"
y4m="it's \$HOME; \`touch ran\` \"x\".y4m"
[ -s "$y4m" ] || fail "the command did not make $y4m: $command ($(ls))"
"$transhost" render Fade --from "$y4m" --to "$y4m" -o out.y4m --no-progress 2>err.txt </dev/null ||
    fail "transhost does not take the y4m made: $(cat err.txt)"
echo "the offered command made a clip transhost takes: $command"
