#!/usr/bin/env bash
# transhost's command line: exit codes 0/1/2, one-line errors that name the
# file (or the argument) and say what to do, warnings and summaries.
#   cli_test.sh WORKDIR HAVE_WEBP BROKEN_MODULE MISSING_EXPORTS_MODULE TRANSHOST [RUNNER...]
set -u
work=$1 have_webp=$2 broken=$3 missing=$4 transhost=$5
shift 5
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
host() { "${runner[@]}" "$transhost" "$@"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE PATTERN ARGS...: exit code CODE; for a failure, stderr is
# exactly one line and matches PATTERN (for success, stdout does).  stdin
# is $stdin, /dev/null unless set.
expect() {
    local code=$1 pattern=$2
    shift 2
    host "$@" >out.txt 2>err.txt <"${stdin:-/dev/null}"
    local rc=$?
    local stream=err.txt
    [ "$code" -eq 0 ] && stream=out.txt
    tr -d '\r' <"$stream" >text.txt
    if [ "$rc" -ne "$code" ]; then
        echo "FAIL: transhost $* exited $rc, expected $code: $(head -c 300 text.txt)"
        failures=$((failures + 1))
    elif ! grep -qE -- "$pattern" text.txt; then
        echo "FAIL: transhost $*: output does not match '$pattern': $(head -c 300 text.txt)"
        failures=$((failures + 1))
    elif [ "$code" -ne 0 ] && [ "$(wc -l <text.txt)" -ne 1 ]; then
        echo "FAIL: transhost $*: the error is not one line:"; cat text.txt
        failures=$((failures + 1))
    fi
}

# Small clips from the demo itself.
host demo -o clips --size 17x9 --frames 4 --y4m --no-progress 2>/dev/null || { echo "FAIL: demo"; exit 1; }
host demo -o short --size 17x9 --frames 2 --y4m --no-progress 2>/dev/null || { echo "FAIL: demo"; exit 1; }
host demo -o other --size 16x8 --frames 4 --y4m --no-progress 2>/dev/null || { echo "FAIL: demo"; exit 1; }
host demo -o single --size 17x9 --frames 1 --y4m --no-progress 2>/dev/null || { echo "FAIL: demo"; exit 1; }
a=clips/clip-a.y4m b=clips/clip-b.y4m
frame_bytes=$((17 * 9 + 2 * 9 * 5))
header_bytes=$(($(head -n 1 "$a" | wc -c)))
head -c $((header_bytes + 2 * (6 + frame_bytes) + 100)) "$a" >truncated.y4m
: >empty.y4m
printf 'YUV4MPEG2 W17 H9 C422\nFRAME\n' >c422.y4m
printf 'YUV4MPEG2 W17 H9\n' >frameless.y4m
printf 'YUV4MPEG2 W16384 H16384\nFRAME\n' >huge.y4m
head -c 5000 /dev/zero | tr '\0' '\377' >garbage.y4m
printf 'YUV4MPEG2 W17 H9 F25:1 Ip\r\nFRAME\r\n' >crlf.y4m
printf 'YUV4MPEG2 W17 H9 F25:1 It\nFRAME\n' >interlaced.y4m
# The to-clip under another header: other rate, aspect, siting and range.
{ printf 'YUV4MPEG2 W17 H9 F30:1 Ip A4:3 C420mpeg2 XCOLORRANGE=FULL\n'; tail -c +$((header_bytes + 1)) "$b"; } >odd.y4m

# Usage errors: 2.
expect 2 'a command is required'
expect 2 "unknown command 'rendr'" rendr Fade --from "$a" --to "$b"
expect 2 "unknown option '--bogus'" --bogus
expect 2 "unknown option '--bogus'" render Fade --from "$a" --to "$b" --bogus=1
expect 2 "unknown option '-x'" render -x
expect 2 "unexpected argument 'extra'" render Fade extra --from "$a" --to "$b"
expect 2 "unknown command 'nope'" help nope
expect 2 'area, more than the 67108864' demo --size 16384x16384
expect 2 'TRANSITION' render
expect 2 '--from' render Fade --to "$b"
expect 2 'both be stdin' render Fade --from - --to -
expect 2 'jobs' render Fade --from "$a" --to "$b" -j 0
expect 2 'duration' render Fade --from "$a" --to "$b" --duration 0
expect 2 'duration' render Fade --from "$a" --to "$b" --duration nan
expect 2 'frames' render Fade --from "$a" --to "$b" --frames 0
expect 2 'progress' render Fade --from "$a" --to "$b" --progress --no-progress
expect 2 'at' preview Fade --from "$a" --to "$b" --at 0,1.5 -o x.png
expect 2 'size' demo --size 0x10
expect 2 'size' demo --size 20000x10
expect 2 '--size 640x360junk is not WxH' demo --size 640x360junk
expect 2 'frames: the demo renders 1 to 1000 frames' demo --frames 1001
expect 2 'frames: must be a whole number' demo --frames many
expect 2 '--at chooses the frames of a contact sheet' preview Fade --from "$a" --to "$b" --at 0.5 -o x.webp
expect 2 "unknown option '--bogus'" list --bogus
expect 2 "--module: the module's name is empty" list --module ""
expect 2 "MODULE: the module's name is empty" check ""

# Help and version: 0.
expect 0 'render' --help
for command in list render preview demo check; do
    expect 0 "^Usage: transhost $command " $command --help
done
expect 0 '^transhost [0-9]+\.[0-9]+\.[0-9]+$' --version
expect 0 '^transhost [0-9]+\.[0-9]+\.[0-9]+$' -V
expect 0 'Usage: transhost \[OPTIONS\] SUBCOMMAND' help
expect 0 'Usage: transhost render \[OPTIONS\] TRANSITION' help render
expect 0 '^category: fade type' list
expect 0 '"count": 5' list --json
python3 -c 'import json, sys; d = json.load(open("out.txt")); assert d["category"] == "fade type" and d["count"] == 5 and [t["index"] for t in d["transitions"]] == list(range(5)) and {t["name"]: t["id"] for t in d["transitions"]}["Drop_bounce"] == "8EF84F2E-C203-4f98-84D1-959EF228456D"' ||
    { echo "FAIL: list --json is not the catalogue as one JSON document"; failures=$((failures + 1)); }
expect 0 'Drop_bounce +8EF84F2E-C203-4f98-84D1-959EF228456D' list

# Failures: 1, naming the file.
expect 1 '^transhost: nope\.so: ' list --module nope.so
[ "$(grep -o 'nope\.so' text.txt | wc -l)" -eq 1 ] || fail "the module error names the path twice: $(cat text.txt)"
expect 1 "$(basename "$broken").*GetTransInfo\(0\) returned null" list --module "$broken"
expect 1 "$(basename "$missing").*does not export GetTransCount" list --module "$missing"
# An empty category is no catalogue: list and render refuse it.
empty_category=$(dirname "$broken")/broken_empty_category.${broken##*.}
expect 1 "broken_empty_category.*: the category text is empty" list --module "$empty_category"
expect 1 "broken_empty_category.*: the category text is empty" render Fade --from "$a" --to "$b" -o x.y4m --module "$empty_category"
expect 1 "no transition named or numbered 'Nope'" render Nope --from "$a" --to "$b" -o x.y4m
expect 1 "no transition named or numbered '5'" render 5 --from "$a" --to "$b" -o x.y4m
expect 1 'missing.y4m: cannot open' render Fade --from missing.y4m --to "$b" -o x.y4m
expect 1 'empty.y4m: empty stream' render Fade --from "$a" --to empty.y4m -o x.y4m
expect 1 "garbage.y4m: not a YUV4MPEG2 stream; transhost reads y4m clips .*, which ffmpeg makes: ffmpeg -i garbage.y4m -pix_fmt yuv420p garbage-converted.y4m$" \
    render Fade --from garbage.y4m --to "$b" -o x.y4m
stdin=garbage.y4m expect 1 'stdin: not a YUV4MPEG2 stream; .*ffmpeg writes to a pipe: ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe -$' \
    render Fade --from - --to "$b" -o x.y4m
expect 1 'c422.y4m: chroma format C422 is not supported' render Fade --from c422.y4m --to "$b" -o x.y4m
expect 1 'crlf.y4m: the header line ends in CR LF.*binary mode' render Fade --from "$a" --to crlf.y4m -o x.y4m
expect 1 'interlaced.y4m: interlaced scan It .*-vf setfield=prog.*-vf yadif' render Fade --from interlaced.y4m --to "$b" -o x.y4m
expect 1 'huge.y4m: picture size 16384x16384 exceeds' render Fade --from "$a" --to huge.y4m -o x.y4m
expect 1 'truncated.y4m: frame 2 is truncated' render Fade --from truncated.y4m --to "$b" -o x.y4m
expect 1 'truncated.y4m: frame 2 is truncated' render Fade --from truncated.y4m --to "$b" -o x.y4m --frames 4
# Counts agree in number with their nouns (and verbs), one and more.
expect 1 'clip-b.y4m: has only 2 frames, 3 are needed' render Fade --from "$a" --to short/clip-b.y4m --frames 3 -o x.y4m
expect 1 'clip-b.y4m: has only 1 frame, 2 are needed' render Fade --from "$a" --to single/clip-b.y4m --frames 2 -o x.y4m
expect 1 'frameless.y4m: has only 0 frames, 1 is needed' render Fade --from "$a" --to frameless.y4m --frames 1 -o x.y4m
expect 1 'clip-b.y4m: is 16x8 but .*clip-a.y4m is 17x9' render Fade --from "$a" --to other/clip-b.y4m -o x.y4m
expect 1 'nodir/x.y4m: cannot create' render Fade --from "$a" --to "$b" -o nodir/x.y4m
expect 1 'big: 8192x8192 with 50 frames would write 10.1 GB .*--allow-large' demo -o big --size 8192x8192
[ -e big ] && { echo "FAIL: a refused demo created its directory"; failures=$((failures + 1)); }
if [ "$have_webp" = 1 ]; then
    expect 1 'nodir/x.webp: cannot create' preview Fade --from "$a" --to "$b" -o nodir/x.webp
else
    expect 1 'X.WebP: this transhost makes no animations \(the Windows build has no WebP encoder\); write a contact sheet instead \(-o X.png\), or render the transition as y4m .* with ffmpeg$' \
        preview Fade --from "$a" --to "$b" -o X.WebP
fi
expect 1 'nodir/x.png: cannot create' preview Fade --from "$a" --to "$b" -o nodir/x.png
if ls x.y4m* transhost-*.tmp >/dev/null 2>&1; then
    echo "FAIL: a failed render left output behind: $(ls x.y4m* transhost-*.tmp)"
    failures=$((failures + 1))
fi

# Success: the output appears whole, with a summary on stderr.
host render 2 --from "$a" --to "$b" -o good.y4m -j 2 2>err.txt
rc=$?
if [ $rc -ne 0 ] || ! tr -d '\r' <err.txt | grep -qE '^transhost: H_random_line: 4 frames of 17x9 in .* -> good.y4m$'; then
    echo "FAIL: render exited $rc: $(cat err.txt)"
    failures=$((failures + 1))
fi
if [ "$(wc -c <good.y4m)" -ne $((header_bytes + 4 * (6 + frame_bytes))) ]; then
    echo "FAIL: good.y4m has $(wc -c <good.y4m) bytes"
    failures=$((failures + 1))
fi

# The demo by default: an animation and a contact sheet for each transition
# this build can write, the page, and no y4m (its clips are removed).
host demo -o small --size 32x18 --frames 3 --no-progress 2>err.txt
rc=$?
expected="index.html"
for name in Drop_bounce Fade H_random_line V_random_line Wave; do
    [ "$have_webp" = 1 ] && expected+=" $name.webp"
    expected+=" $name.png"
done
expected=$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ')
listing=$(ls -A small | sort | tr '\n' ' ')
skipped=$(tr -d '\r' <err.txt | grep -c 'animations skipped: this transhost makes no animations (the Windows build has no WebP encoder); the contact sheets show every transition, and --y4m keeps every render as y4m for ffmpeg to make videos of$')
if [ $rc -ne 0 ] || [ "$listing" != "$expected" ] || [ "$skipped" -ne $((1 - have_webp)) ]; then
    echo "FAIL: demo exited $rc and wrote '$listing', expected '$expected': $(cat err.txt)"
    failures=$((failures + 1))
fi

# summary ARGS...: the command succeeds; its stderr, CRs dropped, in text.txt.
summary() {
    host "$@" 2>err.txt >/dev/null </dev/null || fail "transhost $*: exit $?: $(cat err.txt)"
    tr -d '\r' <err.txt >text.txt
}

# One frame: no rate, one thread, "frame" in the singular.
summary render 0 --from "$a" --to "$b" --frames 1 -j 15 -o one.y4m
grep -qxE 'transhost: Fade: 1 frame of 17x9 in [0-9.]+ s \(1 thread\) -> one.y4m' text.txt || fail "one-frame summary: $(cat text.txt)"
summary render 0 --from "$a" --to "$b" --frames 2 -j 2 -o two.y4m
grep -qxE 'transhost: Fade: 2 frames of 17x9 in [0-9.]+ s \([0-9.]+ fps, 2 threads\) -> two.y4m' text.txt || fail "two-frame summary: $(cat text.txt)"
stdin=single/clip-a.y4m expect 1 'stdin: has only 1 frame, 2 are needed' render Fade --from - --to "$b" --frames 2 -o x.y4m
for frames in 1 2; do
    noun=frame && [ $frames -gt 1 ] && noun=frames
    summary demo -o "demo$frames" --size 17x9 --frames $frames --no-progress
    grep -qx "transhost: demo: 17x9, $frames $noun at 25 fps" text.txt && grep -q "^transhost: demo: Fade: $frames $noun in " text.txt &&
        grep -qx "transhost: demo: 5 transitions, [0-9]* files and index.html in demo$frames" text.txt ||
        fail "demo of $frames $noun: $(cat text.txt)"
    grep -q "render: $frames $noun in .* fps, [0-9]* threads\?)" "demo$frames/index.html" &&
        grep -q "From colour bars to a moving pattern: $frames $noun of 17x9" "demo$frames/index.html" ||
        fail "the page of $frames $noun: $(grep -E 'render:|pattern:' "demo$frames/index.html")"
done
summary preview Fade --from "$a" --to "$b" --at 0,0.5,1 -o sheet.png
grep -qx 'transhost: Fade: contact sheet of frames 0, 2, 3 of 4 (17x9) -> sheet.png' text.txt ||
    fail "preview summary: $(cat text.txt)"
# Progress into a file: plain lines, no terminal control.
summary render 0 --from "$a" --to "$b" --progress -o progress.y4m
grep -q $'\e' err.txt && fail "--progress wrote terminal control into a file: $(od -c err.txt | head -3)"

# An unknown pixel aspect (A0:0) agrees with any other, whichever clip has it.
{ head -n 1 "$b" | sed 's/ A[0-9]*:[0-9]*//; s/$/ A0:0/'; tail -c +$((header_bytes + 1)) "$b"; } >unknown-aspect.y4m
summary render 0 --from "$a" --to unknown-aspect.y4m -o unknown-aspect-out.y4m
grep -q warning text.txt && fail "A0:0 against A1:1: $(cat text.txt)"
summary render 0 --from unknown-aspect.y4m --to "$a" -o unknown-aspect-out.y4m
grep -q warning text.txt && fail "A1:1 against A0:0: $(cat text.txt)"
# Clips that disagree: one warning line each; the from-clip's header wins.
summary render 0 --from "$a" --to odd.y4m -o odd-out.y4m
for what in 'frame rate 30:1, .*clip-a.y4m 25:1' 'pixel aspect 4:3, .*clip-a.y4m 1:1' \
    'chroma siting left \(C420mpeg2\), .*clip-a.y4m centre \(C420jpeg\)' 'colour range FULL, .*clip-a.y4m LIMITED \(no XCOLORRANGE tag\)'; do
    [ "$(grep -cE "^transhost: warning: odd.y4m has $what; the output is marked as .*clip-a.y4m is$" text.txt)" = 1 ] ||
        fail "no one warning for '$what': $(cat text.txt)"
done
[ "$(grep -c warning text.txt)" = 4 ] || fail "warnings: $(cat text.txt)"
# The from-clip's colour range stays in the output.
summary render 0 --from odd.y4m --to "$a" -o full.y4m
head -n 1 full.y4m | tr -d '\r' | grep -q ' XCOLORRANGE=FULL$' || fail "XCOLORRANGE lost: $(head -n 1 full.y4m)"

# A full stdout is a failure with its one line.
if [ ${#runner[@]} -eq 0 ]; then
    host list >/dev/full 2>err.txt
    rc=$?
    [ $rc -eq 1 ] && grep -qx 'transhost: stdout: write failed: No space left on device' err.txt ||
        fail "list >/dev/full: exit $rc, '$(cat err.txt)'"
fi

[ $failures -eq 0 ] && echo "all command-line checks passed"
exit $((failures > 0))
