#!/usr/bin/env bash
# transhost's render pipeline through the built binary: the same bytes for
# the same options on every run, -j 1 equal to a host that renders every
# frame on one thread, preview showing the frames render makes, clips read
# once from files, seekable stdin, pipes and process substitution, and
# render lanes that run at the same time, and frames viewed in their files
# that neither a module nor another program can turn into harm.
#   pipeline_test.sh WORKDIR TRANSHOST MODULE SERIAL_HOST COPY_MODULE SLEEPY_MODULE
#                    SCRIBBLE_MODULE SHRINK_MODULE|none SIGBUS_MODULE|none PIPES_MODULE|none [RUNNER...]
set -u
work=$1 transhost=$2 module=$3 serial=$4 copy_module=$5 sleepy_module=$6 scribble_module=$7 shrink_module=$8
sigbus_module=$9 pipes_module=${10}
shift 10
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
host() { "${runner[@]}" "$transhost" "$@"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
digest() { md5sum <"$1" | cut -d' ' -f1; }
render() { host render "$@" --no-progress 2>/dev/null; }

# Clips of random samples: every random line choice shows in the output.
w=64 h=36 n=24
frame_bytes=$((w * h + 2 * 32 * 18))
make_clip() {  # FILE FRAMES [FRAME LINE]
    { printf 'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' $w $h
      for ((k = 0; k < $2; ++k)); do printf '%s\n' "${3:-FRAME}"; head -c $frame_bytes /dev/urandom; done; } >"$1"
}
make_clip a.y4m $n
make_clip b.y4m $((n + 5))
header_bytes=$(($(head -n 1 a.y4m | wc -c)))

# 1. Reproducible bytes.  Fade, Wave and Drop_bounce give the same bytes for
# every -j; the random line dissolves the same bytes for one -j on every
# run, and for -j 1 those of a host rendering every frame on one thread.
for t in Fade Wave H_random_line V_random_line Drop_bounce; do
    render $t --from a.y4m --to b.y4m -o $t-1.y4m -j 1 || fail "$t -j 1 did not render"
    "${runner[@]}" "$serial" "$module" $t a.y4m b.y4m $n $t-serial.raw || fail "serial host on $t"
    cmp -s <(tail -n +2 $t-1.y4m) $t-serial.raw || fail "$t: -j 1 differs from a one-thread host"
    render $t --from a.y4m --to b.y4m -o $t-default.y4m
    render $t --from a.y4m --to b.y4m -o $t-4.y4m -j 4
    cmp -s $t-default.y4m $t-4.y4m || fail "$t: the default is not -j 4"
    for j in 3 7; do
        render $t --from a.y4m --to b.y4m -o $t-$j.y4m -j $j
        for run in 1 2 3; do
            render $t --from a.y4m --to b.y4m -o again.y4m -j $j
            cmp -s $t-$j.y4m again.y4m || fail "$t -j $j: run $run differs from the first"
        done
        case $t in
            *_random_line) cmp -s $t-1.y4m $t-$j.y4m && fail "$t: -j $j equals -j 1, the lanes made no difference" ;;
            *) cmp -s $t-1.y4m $t-$j.y4m || fail "$t: -j $j differs from -j 1" ;;
        esac
    done
done

# 2. preview shows render's frames: the sheet of a transition equals the
# sheet of its rendered clip drawn through a module that shows the
# from-frame as it is (same names, so the same title and labels).
mkdir -p rendered
for t in H_random_line V_random_line Drop_bounce; do
    for j in "" "-j 3"; do
        render $t --from a.y4m --to b.y4m -o rendered/a.y4m $j
        cp b.y4m rendered/b.y4m
        host preview $t --from a.y4m --to b.y4m --at 0.3,0.5,1 $j -o sheet.png 2>/dev/null || fail "preview $t"
        host preview $t --module "$copy_module" --from rendered/a.y4m --to rendered/b.y4m --at 0.3,0.5,1 $j \
            -o rendered.png 2>/dev/null || fail "preview through the copying module"
        cmp -s sheet.png rendered.png || fail "preview $t $j does not show the frames render makes"
    done
done

# 3. Inputs: every kind of stream gives the file's output.
expect_same() {  # WHAT FILE
    cmp -s "$2" H_random_line-default.y4m || fail "$1: the output differs from the render of files"
}
# A seekable stdin is read in place, and a pipe whose count is needed is
# copied to a temporary file.  On Linux that file is made in TMPDIR, so a
# TMPDIR where none can be made shows what is copied and what is not (a
# Windows build takes its folder from TMP; Wine itself needs TMPDIR).
if [ ${#runner[@]} -eq 0 ]; then none=$work/none spool=$work/spool; else none=${TMPDIR:-/tmp} spool=${TMPDIR:-/tmp}; fi
mkdir -p spool
TMPDIR=$none render H_random_line --from - --to b.y4m -o stdin.y4m <a.y4m || fail "seekable stdin"
expect_same "seekable stdin" stdin.y4m
cat a.y4m | TMPDIR=$spool render H_random_line --from - --to b.y4m -o piped.y4m || fail "piped stdin"
expect_same "piped stdin" piped.y4m
head -c $((header_bytes + 6 + frame_bytes + 100)) a.y4m | TMPDIR=$spool host render Fade --from - --to b.y4m -o x.y4m 2>err.txt
grep -q "^transhost: stdin: frame 1 is truncated" err.txt || fail "a truncated pipe while it is copied: $(cat err.txt)"
# The copy stops at the file's count: what follows in the pipe is never read.
{ head -c $((header_bytes + n * (6 + frame_bytes))) b.y4m; echo junk; } |
    TMPDIR=$spool render Fade --from a.y4m --to - -o limited.y4m || fail "a pipe longer than the file clip"
cmp -s limited.y4m <(render Fade --from a.y4m --to b.y4m -o -) || fail "a pipe longer than the file clip: other frames"
cat a.y4m | TMPDIR=$none render H_random_line --from - --to b.y4m --frames $n -o frames.y4m || fail "--frames"
expect_same "piped stdin with --frames" frames.y4m
if [ ${#runner[@]} -eq 0 ]; then
    render H_random_line --from <(cat a.y4m) --to b.y4m -o substituted.y4m || fail "process substitution"
    expect_same "process substitution" substituted.y4m
    cat a.y4m | render H_random_line --from /dev/stdin --to b.y4m -o devstdin.y4m || fail "/dev/stdin"
    expect_same "/dev/stdin" devstdin.y4m
    render H_random_line --from a.y4m --to <(cat b.y4m) -o substituted-to.y4m || fail "process substitution as --to"
    expect_same "process substitution as --to" substituted-to.y4m
    [ -z "$(ls spool)" ] || fail "the temporary copy of stdin was left in TMPDIR: $(ls spool)"
    cat a.y4m | TMPDIR=$work/none host render Fade --from - --to b.y4m -o x.y4m 2>err.txt
    rc=$?
    if [ $rc -ne 1 ] || [ "$(wc -l <err.txt)" -ne 1 ] || ! grep -q "^transhost: stdin: .*$work/none.*--frames" err.txt; then
        fail "an unusable TMPDIR: exit $rc, $(cat err.txt)"
    fi
fi

# Pipes in and out are widened to 1 MiB (where the system allows that much):
# stdin, and the stream's own descriptor; pipes the process inherited
# beside them are left alone.
if [ "$pipes_module" != none ] && [ "$(cat /proc/sys/fs/pipe-max-size 2>/dev/null || echo 0)" -ge 1048576 ]; then
    cat a.y4m | host render Fade --module "$pipes_module" --from - --to b.y4m --frames $n -o - --no-progress \
        2>pipes.txt | cat >/dev/null
    [ "$(grep -cx 'pipe 0: 1048576 bytes' pipes.txt)" = 1 ] && [ "$(grep -cx 'pipe [0-9]*: 1048576 bytes' pipes.txt)" = 2 ] ||
        fail "the pipes in and out: $(grep '^pipe' pipes.txt | tr '\n' ' ')"
fi

# 4. A file's count comes from its size: FRAME lines of one length (with
# parameters) count; lines of other lengths are caught and named.
make_clip params.y4m 3 "FRAME Ip"
render Fade --from params.y4m --to b.y4m -o params-out.y4m || fail "uniform FRAME parameters"
[ "$(wc -c <params-out.y4m)" -eq $((header_bytes + 3 * (6 + frame_bytes))) ] || fail "uniform FRAME parameters: not 3 frames"
{ head -n 1 a.y4m
  printf 'FRAME Ixy\n'; head -c $frame_bytes /dev/urandom
  printf 'FRAME\n'; head -c $frame_bytes /dev/urandom
  printf 'FRAME Ixyzwvu\n'; head -c $frame_bytes /dev/urandom; } >mixed.y4m  # 10 + 6 + 14 bytes of lines
host render Fade --from mixed.y4m --to b.y4m -o x.y4m 2>err.txt
grep -q "mixed.y4m: frame 1: its FRAME line has 6 bytes where frame 0's has 10.*--frames" err.txt ||
    fail "mixed FRAME lines: $(cat err.txt)"
render Fade --from mixed.y4m --to b.y4m --frames 3 -o x.y4m || fail "mixed FRAME lines with --frames"
cat mixed.y4m | render Fade --from - --to b.y4m --frames 3 -o - >piped.y4m
cmp -s x.y4m piped.y4m || fail "mixed FRAME lines with --frames: the file's frames differ from the stream's"
{ cat a.y4m; printf 'FRAME Ix\n'; head -c 100 /dev/urandom; } >ragged.y4m
host render Fade --from ragged.y4m --to b.y4m -o x.y4m 2>err.txt
grep -q "ragged.y4m: frame $n is truncated.*--frames" err.txt || fail "a ragged end: $(cat err.txt)"

# 5. Lanes run at the same time: a module that sleeps in every render
# call records its calls per thread and the most calls at once.  With four
# lanes its first call waits for a second one to start (SLEEPY_MEET), so
# the overlap does not depend on how the machine schedules the threads.
word() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' \r'; }
for j in 1 4; do
    meet=()
    [ $j = 4 ] && meet=(env SLEEPY_MEET=1)
    "${meet[@]}" "${runner[@]}" "$transhost" render Sleepy --module "$sleepy_module" --from a.y4m --to b.y4m \
        --frames 12 -j $j -o sleepy.y4m --no-progress 2>/dev/null ||
        fail "the sleeping module"
    peak=0
    for ((k = 0; k < 12; ++k)); do
        at=$((header_bytes + k * (6 + frame_bytes) + 6))
        [ "$(word sleepy.y4m $at)" = $((k / j + 1)) ] || fail "-j $j: frame $k was call $(word sleepy.y4m $at) of its thread"
        p=$(word sleepy.y4m $((at + 4)))
        [ "$p" -gt "$peak" ] && peak=$p
    done
    if [ $j = 1 ] && [ "$peak" -ne 1 ]; then fail "-j 1 ran $peak calls at once"; fi
    if [ $j = 4 ] && [ "$peak" -lt 2 ]; then fail "-j 4 never ran two calls at once"; fi
done

# 6. A module that writes into its source frames changes neither the clips
# nor the frames after (several frames share a page of the file), whether
# the frames are read from files or from a pipe's temporary copy.
cp a.y4m a-before.y4m
cp b.y4m b-before.y4m
render Fade --module "$copy_module" --from a.y4m --to b.y4m -o copied.y4m || fail "the copy module"
render Fade --module "$scribble_module" --from a.y4m --to b.y4m -o scribbled.y4m -j 3 ||
    fail "a module writing into its sources"
cmp -s a.y4m a-before.y4m && cmp -s b.y4m b-before.y4m || fail "a module's writes reached the clips"
cmp -s scribbled.y4m copied.y4m || fail "a module's writes into one frame reached another"
cat a.y4m | render Fade --module "$scribble_module" --from - --to b.y4m -o - >piped.y4m
cmp -s piped.y4m copied.y4m || fail "a module's writes into a pipe's frames reached another"

# 7. A clip that another program truncates while it is read ends the render
# with one line and leaves the earlier output as it was.
if [ "$shrink_module" != none ]; then
    w=256 h=144 frame_bytes=$((256 * 144 + 2 * 128 * 72))
    make_clip shrinking.y4m 4
    echo earlier >shrunk.y4m
    # (The exit from the signal handler joins no thread, which ThreadSanitizer
    # would report as leaked.)
    TSAN_OPTIONS=${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_thread_leaks=0 \
    SHRINK_FILE=shrinking.y4m host render Fade --module "$shrink_module" --from shrinking.y4m --to shrinking.y4m \
        -o shrunk.y4m --no-progress 2>err.txt
    status=$?
    [ $status = 1 ] || fail "a truncated clip: status $status"
    [ "$(wc -l <err.txt)" = 1 ] && { grep -qx "transhost: an input file became shorter while it was being read" err.txt ||
        grep -q "shrinking.y4m: frame .* is truncated" err.txt; } || fail "a truncated clip: $(cat err.txt)"
    [ "$(cat shrunk.y4m)" = earlier ] || fail "a truncated clip: the earlier output changed"
    ls transhost-*.tmp >/dev/null 2>&1 && fail "a truncated clip: a temporary file was left"
fi

# 8. A module's own SIGBUS, from a file of its own cut short under its
# mapping or sent to itself, is not blamed on the clips: the process ends
# by the signal (128 + 7 in the shell), saying nothing of shorter inputs,
# and leaves no temporary file.  (A sanitizer's own SIGBUS handler, which
# transhost hands such a signal on to, is turned off for this.)
if [ "$sigbus_module" != none ]; then
    w=256 h=144 frame_bytes=$((256 * 144 + 2 * 128 * 72))
    make_clip steady.y4m 4
    for by in mapping raise; do
        rm -f own.y4m
        (ulimit -c 0; export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_sigbus=0
         export TSAN_OPTIONS=${TSAN_OPTIONS:+$TSAN_OPTIONS:}handle_sigbus=0
         SIGBUS_BY=$by host render Fade --module "$sigbus_module" --from steady.y4m --to steady.y4m \
            -o own.y4m --no-progress 2>err.txt)
        status=$?
        [ $status = 135 ] || fail "a module's own SIGBUS ($by): status $status, not 135 (SIGBUS): $(cat err.txt)"
        grep -q "shorter" err.txt && fail "a module's own SIGBUS ($by) was reported as a shorter input"
        ls own.y4m transhost-*.tmp >/dev/null 2>&1 && fail "a module's own SIGBUS ($by): an output file was left"
    done
fi

[ $failures -eq 0 ] && echo "all pipeline checks passed"
exit $((failures > 0))
