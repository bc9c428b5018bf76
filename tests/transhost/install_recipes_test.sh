#!/usr/bin/env bash
# The cmd recipes of INSTALL.txt ("Try the transitions on your own
# videos") run as written, but at 128x72 and with this transhost, on a
# full-range (JPEG) camera video of 4:3 and an ordinary 16:9 one, and every
# warning they raise, from ffmpeg or transhost, is quoted in INSTALL.txt,
# with the range conversion it promises.  Exits 77 (skipped) without
# ffmpeg or its libx264.
#   install_recipes_test.sh INSTALL.txt WORKDIR TRANSHOST
set -u
install=$1 work=$2 transhost=$3
command -v ffmpeg >/dev/null || { echo "ffmpeg not found: skipped"; exit 77; }
ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264 || { echo "ffmpeg has no libx264: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# A camera's full-range MJPEG of 4:3, black on the left and white on the
# right above a strip of test pattern (a picture of flat colour alone makes
# an MJPEG that ffmpeg's decoder warns about), 15 s: the recipe takes 10 s
# to 15 s; and a 16:9 H.264 video with its chroma sited left.
ffmpeg -v error -nostdin -f lavfi \
    -i "color=black:size=160x120:rate=25,drawbox=x=80:w=80:color=white:t=fill[bg];testsrc=size=160x16:rate=25[t];[bg][t]overlay=0:104" \
    -frames:v 375 -pix_fmt yuvj420p -c:v mjpeg holiday.mp4 &&
    ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 125 -pix_fmt yuv420p -c:v libx264 beach.mov ||
    fail "ffmpeg made no test videos"

# The cmd block, each command alone; ffmpeg shows only its warnings.
awk '/^In cmd:/ { inside = 1; next } /^In PowerShell/ { inside = 0 } inside && /^    [^ r]/' "$install" |
    sed -e 's/^    //' -e 's/scale=1280:720/scale=128:72/' -e 's/"C:\\Users\\me\\Videos\\beach.mov"/"beach.mov"/' \
        -e 's/\.\\transhost\.exe/transhost/g' -e 's/ffmpeg /ffmpeg -nostdin -v warning /g' >recipes.sh
[ "$(grep -c '^ffmpeg .*-vf scale=128:72' recipes.sh)" = 2 ] || fail "no recipe: $(cat recipes.sh)"
: >warnings.txt
while IFS= read -r command; do
    PATH="$(dirname "$transhost"):$PATH" bash -c "$command" </dev/null 2>>warnings.txt || fail "failed: $command: $(tail -3 warnings.txt)"
done <recipes.sh
for file in a.y4m b.y4m fade.png fade.y4m fade.mp4 wave.mp4; do [ -s "$file" ] || fail "no $file"; done

# Every line of a warning, without ffmpeg's [name @ address] prefixes (and
# not transhost's summaries, nor ffmpeg's "Last message repeated N times",
# which folds a warning its threads logged twice in a row), is one
# INSTALL.txt quotes.
sed -E 's/^(\[[^]]* @ 0x[0-9a-f]+\] )+//' warnings.txt | grep -vE '^ *Last message repeated [0-9]+ times$' |
    awk '!/^transhost: / || /^transhost: warning: /' |
    sort -u >distinct.txt
[ -s distinct.txt ] || fail "the recipes raised no warning: the test clips no longer show the cases explained"
while IFS= read -r line; do
    grep -qxF "    $line" "$install" || fail "INSTALL.txt does not explain: $line"
done <distinct.txt
grep -q 'chroma siting' distinct.txt && grep -q 'deprecated pixel format' distinct.txt || fail "warnings: $(cat distinct.txt)"

# The full-range video comes out in the video range, marked so: the
# middles of its black and its white half, the minimum and maximum luma.
head -n 1 a.y4m | grep -q ' XCOLORRANGE=LIMITED' || fail "a.y4m: $(head -n 1 a.y4m)"
range() {
    ffmpeg -nostdin -v error -i "$1" -vf "crop=iw/4:ih/2:$2,signalstats,metadata=print:file=-" -f null - |
        awk -F= 'BEGIN { min = 256; max = -1 } /YMIN/ { if ($2 < min) min = $2 } /YMAX/ { if ($2 > max) max = $2 } END { print min, max }'
}
[ "$(range holiday.mp4 iw/8:ih/4) $(range holiday.mp4 iw*5/8:ih/4)" = "0 0 255 255" ] ||
    fail "the camera video is not full range: $(range holiday.mp4 iw/8:ih/4) $(range holiday.mp4 iw*5/8:ih/4)"
[ "$(range a.y4m iw/8:ih/4) $(range a.y4m iw*5/8:ih/4)" = "16 16 235 235" ] ||
    fail "a.y4m is not in the video range: $(range a.y4m iw/8:ih/4) $(range a.y4m iw*5/8:ih/4)"
echo "the recipes of INSTALL.txt ran, and INSTALL.txt explains their $(wc -l <distinct.txt) warnings"
