#!/usr/bin/env bash
# transhost between two ffmpeg processes: ffmpeg makes the clips and
# decodes the output, through files and through pipes.  The first frame of
# a fade is the from-clip, the last the to-clip, and a middle frame is what
# a direct call of the Fade routine makes of the same frames.  A module
# that prints to stdout in every call leaves the stream of `-o -` whole.
#   ffmpeg_peer_test.sh WORKDIR FADE_REFERENCE TRANSHOST COPY_MODULE CHATTY_MODULE [RUNNER...]
# Exits 77 (skipped) without ffmpeg.
set -euo pipefail
work=$1 reference=$2 transhost=$3 copy_module=$4 chatty_module=$5
shift 5
runner=("$@")
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "ffmpeg not found: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"

host() { "${runner[@]}" "$transhost" "$@"; }
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

# Odd sizes on purpose: the chroma planes round up to 33x25.
w=65 h=49 n=12
frame_bytes=$((w * h + 2 * 33 * 25))
ff -f lavfi -i "testsrc2=size=80x60:rate=25,scale=$w:$h" -frames:v $n -pix_fmt yuv420p a.y4m
ff -f lavfi -i "smptehdbars=size=80x60:rate=25,hue=H=2*PI*t,scale=$w:$h" -frames:v $((n + 3)) -pix_fmt yuv420p b.y4m

probe() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$1" | tr -d '\r'; }
raw() { ff -i "$1" -f rawvideo -pix_fmt yuv420p "$2"; }
frame() { dd if="$1" bs=$frame_bytes skip="$2" count=1 status=none; }

# Through files, on three threads.
host render Fade --from a.y4m --to b.y4m -o fade.y4m -j 3 --no-progress
[ "$(probe fade.y4m)" = "$w,$h,$n" ] || fail "fade.y4m is $(probe fade.y4m), expected $w,$h,$n"
raw fade.y4m fade.yuv
raw a.y4m a.yuv
raw b.y4m b.yuv
cmp <(frame fade.yuv 0) <(frame a.yuv 0) || fail "frame 0 of the fade is not frame 0 of the from-clip"
cmp <(frame fade.yuv $((n - 1))) <(frame b.yuv $((n - 1))) || fail "the last frame of the fade is not the to-clip's"
frame a.yuv 5 >a5.yuv
frame b.yuv 5 >b5.yuv
"${runner[@]}" "$reference" $w $h $n 5 25 1 a5.yuv b5.yuv direct5.yuv
cmp <(frame fade.yuv 5) direct5.yuv || fail "frame 5 differs from a direct call of the Fade routine"

# Through pipes on both ends: ffmpeg feeds the from-clip on stdin and
# encodes stdout losslessly into an ordinary video file.
ff -i a.y4m -f yuv4mpegpipe - | host render Fade --from - --to b.y4m -o - -j 2 |
    ff -f yuv4mpegpipe -i - -c:v ffv1 piped.mkv
[ "$(probe piped.mkv)" = "$w,$h,$n" ] || fail "piped.mkv is $(probe piped.mkv), expected $w,$h,$n"
raw piped.mkv piped.yuv
cmp fade.yuv piped.yuv || fail "the piped render differs from the file render"

# The to-clip on stdin with a frame count given: streamed without counting.
# The pipe carries exactly the frames taken: frames beyond would leave the
# writer's end to a race with transhost's exit (EPIPE, which pipefail sees).
head -c $(($(head -n 1 b.y4m | wc -c) + n * (6 + frame_bytes))) b.y4m |
    host render Fade --from a.y4m --to - --frames $n -o - -j 1 >streamed.y4m
raw streamed.y4m streamed.yuv
cmp fade.yuv streamed.yuv || fail "the streamed render differs from the file render"

# Every transition renders a stream that ffmpeg reads back whole.
for t in 0 1 2 3 4; do
    host render $t --from a.y4m --to b.y4m --duration 1.5 -o t$t.y4m
    [ "$(probe t$t.y4m)" = "$w,$h,$n" ] || fail "transition $t gave $(probe t$t.y4m)"
done

host preview Fade --from a.y4m --to b.y4m --at 0,0.5,1 -o sheet.png
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 sheet.png | grep -q png || fail "sheet.png is not a PNG"

# A module that prints two lines to stdout in every render call (printf,
# and the system's own write) and shows the from-frame: ffmpeg decodes
# every frame of the piped stream as the from-clip's, and the module's
# lines are on stderr, all of them.
host render Fade --module "$chatty_module" --from a.y4m --to b.y4m -o - -j 3 --no-progress 2>chatty.err |
    ff -f yuv4mpegpipe -i - -f rawvideo -pix_fmt yuv420p chatty.yuv ||
    fail "ffmpeg could not read the stream of a module printing to stdout"
cmp chatty.yuv a.yuv || fail "a module printing to stdout changed the piped stream"
# Counted as texts, not whole lines: the calls of three lanes print at
# once, and a C runtime whose stdout is unbuffered (Wine's) may write one
# line in pieces between another's.
count() { tr -d '\r' <chatty.err | grep -o "$1" | wc -l; }
[ "$(count 'printf at position [0-9]')" -eq $n ] && [ "$(count 'through the system call')" -eq $n ] ||
    fail "the module's $((2 * n)) lines are not all on stderr: $(head -c 300 chatty.err)"
# The same for a contact sheet on stdout: the bytes of the sheet that the
# quiet copy module draws.
host preview Fade --module "$copy_module" --from a.y4m --to b.y4m -o quiet.png
host preview Fade --module "$chatty_module" --from a.y4m --to b.y4m -o - 2>chatty-preview.err | cat >chatty.png
cmp quiet.png chatty.png || fail "a module printing to stdout changed the PNG written to stdout"
grep -q "chatty: printf" chatty-preview.err || fail "the module's lines of a preview are not on stderr"
echo "ffmpeg round trips passed"
