#!/usr/bin/env bash
# The MLT module in the real MLT (Debian's melt and libmlt): clips made by
# ffmpeg, read by MLT's own producers, mixed with the module's transitions.
#   mlt_test.sh CASE WORKDIR REPOSITORY MIX_HOST TRANSHOST MODULE BROKEN_MODULE CLASH_MODULE
# REPOSITORY is the build's MLT module folder (MLT's modules and this one);
# MIX_HOST is mlt_mix_host.  Exits 77 (skipped) without melt or ffmpeg.
set -euo pipefail
case_name=$1 work=$2 repository=$3 host=$4 transhost=$5 module=$6 broken_module=$7 clash_module=$8
here=$(cd "$(dirname "$0")" && pwd)
for tool in melt ffmpeg ffprobe; do
  command -v $tool >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export MLT_REPOSITORY=$repository
unset FADETYPE_MODULE

fail() { echo "FAIL: $*"; exit 1; }
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
mix_host() { "$host" "$@" 2>>host.log || { cat host.log; fail "mlt_mix_host $*"; }; }
raw() { ff -i "$1" -f rawvideo -pix_fmt yuv420p "$2"; }
frames() { dd if="$1" bs=$frame_bytes skip="$2" count="$3" status=none; }
render() { "$transhost" render "$@" -j 1 --no-progress 2>/dev/null; }

# Two clips of n frames, lossless (FFV1), so that MLT decodes what ffmpeg made.
w=160 h=90 n=24 m=10
frame_bytes=$((w * h * 3 / 2))
make_clips() {
  ff -f lavfi -i "testsrc2=size=${w}x$h:rate=25" -frames:v $n -pix_fmt yuv420p -c:v ffv1 a.mkv
  ff -f lavfi -i "smptehdbars=size=${w}x$h:rate=25,hue=H=2*PI*t" -frames:v $n -pix_fmt yuv420p -c:v ffv1 b.mkv
  mix_host clip a.mkv 0 $n a.y4m
  mix_host clip b.mkv 0 $n b.y4m
  mix_host clip a.mkv $((n - m)) $m a_tail.y4m
  mix_host clip b.mkv 0 $m b_head.y4m
  for f in a b a_tail b_head; do raw $f.y4m $f.yuv; done
  ff -i a.mkv -f rawvideo -pix_fmt yuv420p ffmpeg-a.yuv
  cmp a.yuv ffmpeg-a.yuv || fail "MLT decodes clip A otherwise than ffmpeg"
  cmp a_tail.yuv <(frames a.yuv $((n - m)) $m) || fail "MLT does not cut the A clip's last frames"
}

# A mix of the clips: before it clip A untouched, after it clip B untouched,
# and in it exactly the frames in REFERENCE.
check_mix() {
  local mix=$1 reference=$2 what=$3
  raw "$mix" mix.yuv
  raw "$reference" reference.yuv
  [ "$(stat -c %s mix.yuv)" -eq $(((2 * n - m) * frame_bytes)) ] || fail "$what: not $((2 * n - m)) frames"
  cmp <(frames mix.yuv 0 $((n - m))) <(frames a.yuv 0 $((n - m))) || fail "$what: the frames before the mix are not clip A's"
  cmp <(frames mix.yuv $((n - m)) $m) reference.yuv || fail "$what: the mix differs from transhost render's frames"
  cmp <(frames mix.yuv $n $((n - m))) <(frames b.yuv $m $((n - m))) || fail "$what: the frames after the mix are not clip B's"
}

transitions=(Fade Wave H_random_line V_random_line Drop_bounce)
lower() { echo "$1" | tr '[:upper:]' '[:lower:]'; }

case $case_name in
mlt_registration)
  melt -query transitions >list.txt 2>/dev/null
  for t in "${transitions[@]}"; do
    grep -qx "  - fadetype.$(lower $t)" list.txt || fail "melt does not list fadetype.$(lower $t)"
  done
  melt -query transition=fadetype.wave >wave.yml 2>/dev/null
  # What Kdenlive reads: the identifier, title and tags, and the reverse
  # parameter as a checkbox.
  for line in "type: transition" "identifier: fadetype.wave" "title: Wave" "  - Video" "  - identifier: reverse" \
              "    title: Reverse" "    type: boolean" "    default: 0" "    widget: checkbox"; do
    grep -qxF "$line" wave.yml || fail "the Wave metadata lacks '$line'"
  done
  grep -q "^description: .*Wave" wave.yml || fail "the Wave metadata has no description"
  # Made as services, the probe finds the two transitions that draw from
  # the thread's generator; listing them renders nothing, so probes nothing.
  ordered() { grep -o "fadetype\.[a-z_]* renders in frame order" | sort -u | tr '\n' ' '; }
  melt -verbose color:red out=1 -track color:blue out=1 \
       $(for t in "${transitions[@]}"; do echo -transition fadetype.$(lower $t); done) -consumer xml:services.mlt 2>made.log
  [ "$(ordered <made.log)" = "fadetype.h_random_line renders in frame order fadetype.v_random_line renders in frame order " ] ||
    { cat made.log; fail "not exactly the random line transitions are rendered in frame order"; }
  [ -z "$(melt -verbose -query transitions 2>&1 >/dev/null | ordered)" ] || fail "listing the transitions probed them"
  grep -q "^version: " wave.yml || fail "the Wave metadata has no version"
  # Another module file named by FADETYPE_MODULE is the one used.
  cp "$module" other-module.so
  FADETYPE_MODULE=$PWD/other-module.so melt -query transitions 2>/dev/null | grep -qx "  - fadetype.fade" ||
    fail "FADETYPE_MODULE naming a good module registers nothing"
  # A module that cannot be loaded, or one with a bad catalogue: nothing
  # registered, one line saying why, and MLT goes on.
  for bad in /nonexistent "$broken_module"; do
    FADETYPE_MODULE=$bad melt -query transitions >bad-list.txt 2>bad-log.txt || fail "melt fails with FADETYPE_MODULE=$bad"
    ! grep -q fadetype bad-list.txt || fail "transitions registered from $bad"
    [ "$(grep -c fadetype bad-log.txt)" -eq 1 ] || { cat bad-log.txt; fail "not one line about $bad"; }
    grep -q "no transitions registered: cannot use the module $bad" bad-log.txt || fail "the line does not name $bad"
    grep -q "fadetype.wave\|  - luma" bad-list.txt || fail "MLT's own transitions are gone with FADETYPE_MODULE=$bad"
  done
  # Two transitions under one MLT name: the first is registered, the
  # second left out with one warning that names it.
  FADETYPE_MODULE=$clash_module melt -query transitions >clash-list.txt 2>clash-log.txt || fail "melt with two transitions under one name"
  [ "$(grep fadetype clash-list.txt | sort | tr -d '\n')" = "  - fadetype.luma_only  - fadetype.mirror" ] ||
    { cat clash-list.txt; fail "not exactly fadetype.luma_only and fadetype.mirror registered"; }
  [ "$(grep -c fadetype clash-log.txt)" -eq 1 ] &&
    grep -qF "fadetype: transition \"LUMA_ONLY\" of $clash_module left out: its MLT name is taken" clash-log.txt ||
    { cat clash-log.txt; fail "not one warning about the transition left out"; }
  FADETYPE_MODULE=$clash_module melt -query transition=fadetype.luma_only 2>/dev/null | grep -qx "title: Luma_only" ||
    fail "fadetype.luma_only is not the first transition of that name"
  ;;
mlt_mix_exact)
  make_clips
  for t in "${transitions[@]}"; do
    mix_host mix a.mkv b.mkv $m fadetype.$(lower $t) mix-$t.y4m
    render $t --from a_tail.y4m --to b_head.y4m --frames $m -o ref-$t.y4m
    check_mix mix-$t.y4m ref-$t.y4m $t
  done
  ;;
mlt_mix_repeatable)
  # However often, in whatever order and on however many threads MLT
  # renders a frame, it is transhost render -j 1's: twice four frames at a
  # time, once on MLT's one read-ahead thread, then after seeks as a monitor
  # asks (forwards, back, one frame twice, out of the mix and back in).
  make_clips
  seeks=$(echo $(seq 17 23) 15 $(seq 22 -1 14) 20 20 0 $((2 * n - m - 1)) 16 | tr ' ' ,)
  for t in "${transitions[@]}"; do
    render $t --from a_tail.y4m --to b_head.y4m --frames $m -o ref-$t.y4m
    for real_time in -4 -4 1; do
      "$host" mix a.mkv b.mkv $m fadetype.$(lower $t) mix-$t.y4m --real-time $real_time 2>run.log ||
        { cat run.log; fail "mlt_mix_host with real_time=$real_time"; }
      [ $real_time -gt 0 ] || grep -Eq "rendered on [2-9] threads" run.log ||
        { cat run.log; fail "$t: MLT rendered the frames on one thread"; }
      check_mix mix-$t.y4m ref-$t.y4m "$t with real_time=$real_time"
    done
    mix_host mix a.mkv b.mkv $m fadetype.$(lower $t) seeks-$t.y4m --frames $seeks
    raw seeks-$t.y4m seeks.yuv
    for p in ${seeks//,/ }; do frames mix.yuv $p 1; done >expected.yuv
    cmp seeks.yuv expected.yuv || fail "$t: the frames fetched after seeks ($seeks) differ from the mix's"
  done
  # A transition that leaves the chroma unwritten gives the same bytes as
  # well, however the frames are fetched.
  partial() { FADETYPE_MODULE=$clash_module mix_host mix a.mkv b.mkv $m fadetype.luma_only "$@"; }
  partial partial.y4m
  partial partial-rt.y4m --real-time -4
  partial partial-seeks.y4m --frames $seeks
  raw partial.y4m partial.yuv
  raw partial-rt.y4m partial-rt.yuv
  cmp partial-rt.yuv partial.yuv || fail "a transition leaving samples unwritten: real_time=-4 differs from one thread"
  raw partial-seeks.y4m seeks.yuv
  for p in ${seeks//,/ }; do frames partial.yuv $p 1; done >expected.yuv
  cmp seeks.yuv expected.yuv || fail "a transition leaving samples unwritten: the frames after seeks differ"
  ;;
mlt_mix_edits)
  make_clips
  # reverse: from the B track to the A track.
  for t in Wave H_random_line; do
    mix_host mix a.mkv b.mkv $m fadetype.$(lower $t) reverse.y4m --reverse
    render $t --from b_head.y4m --to a_tail.y4m --frames $m -o ref-reverse.y4m
    check_mix reverse.y4m ref-reverse.y4m "$t reversed"
  done
  # A transition over frames 3..6 of the mix: those four frames are a
  # transition of four frames; around it MLT shows the B track.
  mix_host mix a.mkv b.mkv $m fadetype.fade short.y4m --in 3 --out 6
  raw short.y4m short.yuv
  frames a_tail.yuv 3 4 >a_part.yuv
  frames b_head.yuv 3 4 >b_part.yuv
  printf 'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n' $w $h >header
  for part in a_part b_part; do
    { cat header; for k in 0 1 2 3; do echo FRAME; frames $part.yuv $k 1; done; } >$part.y4m
  done
  render Fade --from a_part.y4m --to b_part.y4m --frames 4 -o ref-short.y4m
  raw ref-short.y4m ref-short.yuv
  cmp <(frames short.yuv $((n - m + 3)) 4) ref-short.yuv || fail "a transition shorter than the mix differs from transhost render"
  cmp <(frames short.yuv $((n - m)) 3) <(frames b_head.yuv 0 3) || fail "before the short transition the mix is not the B track"
  cmp <(frames short.yuv $((n - m + 7)) 3) <(frames b_head.yuv 7 3) || fail "after the short transition the mix is not the B track"
  # No out point: the transition runs over the clip the A frames come from.
  mix_host tracks a.mkv b.mkv fadetype.drop_bounce $n open.y4m
  render Drop_bounce --from a.y4m --to b.y4m --frames $n -o ref-open.y4m
  raw open.y4m open.yuv
  raw ref-open.y4m ref-open.yuv
  cmp open.yuv ref-open.yuv || fail "a transition without an out point differs from transhost render over the A clip"
  # An always active transition over frames 3..6 of the mix renders the
  # frames before its in point at its first position and those after its
  # out point at its last (a module's position stays within 0..duration):
  # the module writes the position it was given into the luma's first
  # eight bytes.
  FADETYPE_MODULE=$clash_module mix_host mix a.mkv b.mkv $m fadetype.luma_only active.y4m --in 3 --out 6 --always-active
  raw active.y4m active.yuv
  position() { frames active.yuv $((n - m + $1)) 1 | head -c 8 | od -An -tx1; }
  for k in 0 1 2; do [ "$(position $k)" = "$(position 3)" ] || fail "frame $k, before the in point, is not at the first position"; done
  for k in 7 8 9; do [ "$(position $k)" = "$(position 6)" ] || fail "frame $k, past the out point, is not at the last position"; done
  [ "$(position 3)" != "$(position 6)" ] || fail "the always active transition's first and last positions are one"
  ;;
mlt_kdenlive_drop)
  # A composition added as Kdenlive 22.12 adds one dropped on a clip (see
  # mlt_mix_host's drop mode): the frame at its start fetched while it
  # spans that one frame, then, in the same fresh process, others and the
  # first again, each after a seek as Kdenlive's monitor does.  The first
  # is transhost render -j 1's one-frame transition, every later one its
  # frame of the whole composition.
  make_clips
  first=6 last=17
  frames=$((last - first + 1))
  mix_host clip a.mkv $first $frames a_part.y4m
  mix_host clip b.mkv $first $frames b_part.y4m
  seeks=13,13,14,9,13,$last,$first,13
  for t in H_random_line V_random_line Wave; do
    render $t --from a_part.y4m --to b_part.y4m --frames 1 -o ref-one.y4m
    raw ref-one.y4m ref-one.yuv
    render $t --from a_part.y4m --to b_part.y4m --frames $frames -o ref-drop.y4m
    raw ref-drop.y4m ref-drop.yuv
    mix_host drop a.mkv b.mkv fadetype.$(lower $t) $first $last $seeks drop.y4m
    raw drop.y4m drop.yuv
    cmp <(frames drop.yuv 0 1) ref-one.yuv ||
      fail "$t: frame $first, fetched while the composition spans only it, differs from transhost render's"
    i=1
    for p in ${seeks//,/ }; do
      cmp <(frames drop.yuv $i 1) <(frames ref-drop.yuv $((p - first)) 1) ||
        fail "$t: frame $p, fetched at place $i after the drop (from 0), differs from transhost render's"
      i=$((i + 1))
    done
  done
  ;;
mlt_bad_input)
  "$host" bare fadetype.fade >bare.txt 2>bare-log.txt || { cat bare.txt bare-log.txt; fail "frames without usable images"; }
  ;;
mlt_mix_odd)
  # Odd sizes get the transition as the module renders it at that size:
  # its (W+1)/2 x (H+1)/2 chroma taken from MLT's (W/2) x (H/2), the last
  # column and row repeated (mlt_odd_layout.py), and given back in MLT's
  # layout; no warning.  The test module's Mirror shows the from-frame
  # mirrored, so MLT's first chroma column shows the repeated one.
  layout() { python3 "$here/mlt_odd_layout.py" "$@" || fail "mlt_odd_layout.py $*"; }
  for size in 65x49 81x48 80x49; do
    w=${size%x*} h=${size#*x}
    ff -f lavfi -i "testsrc2=size=80x60:rate=25,scale=$w:$h" -frames:v 12 -pix_fmt yuv420p -c:v ffv1 odd-a.mkv
    ff -f lavfi -i "smptehdbars=size=80x60:rate=25,scale=$w:$h" -frames:v 12 -pix_fmt yuv420p -c:v ffv1 odd-b.mkv
    mix_host clip odd-a.mkv 6 6 a-tail.mlt
    mix_host clip odd-b.mkv 0 6 b-head.mlt
    layout to-y4m a-tail.mlt a-tail.y4m
    layout to-y4m b-head.mlt b-head.y4m
    odd_bytes=$((w * h * 3 / 2 + 6))
    odd_frames() { tail -n +2 "$1" | tail -c +$(($2 * odd_bytes + 1)) | head -c $((6 * odd_bytes)); }
    for t in Wave V_random_line Drop_bounce Mirror; do
      use=$module
      [ $t != Mirror ] || use=$clash_module
      FADETYPE_MODULE=$use "$host" mix odd-a.mkv odd-b.mkv 6 fadetype.$(lower $t) odd-mix.y4m --real-time -3 2>odd-log.txt ||
        { cat odd-log.txt; fail "a $size mix"; }
      ! grep -q "shown unchanged" odd-log.txt || { cat odd-log.txt; fail "a warning for $size"; }
      render $t --module "$use" --from a-tail.y4m --to b-head.y4m --frames 6 -o ref.y4m
      layout to-mlt ref.y4m ref.mlt
      cmp <(odd_frames odd-mix.y4m 6) <(odd_frames ref.mlt 0) || fail "$t: the $size mix differs from transhost render's"
    done
  done
  # A 321x241 profile with 320x240 sources: MLT's scaler hands A as 320x241
  # and B as 320x240.  B is fitted to A and the transition runs, without a
  # warning.  Still sources, so that a cut shows one picture over the whole
  # mix: with the transition, the mix's last frame differs from the frame
  # before it in most bytes.
  printf '%s\n' description=odd width=321 height=241 frame_rate_num=25 frame_rate_den=1 progressive=1 \
    sample_aspect_num=1 sample_aspect_den=1 display_aspect_num=321 display_aspect_den=241 >odd.profile
  ff -f lavfi -i "color=c=0xC03020:size=320x240:rate=25" -frames:v 12 -pix_fmt yuv420p -c:v ffv1 still-a.mkv
  ff -f lavfi -i "color=c=0x2040E0:size=320x240:rate=25" -frames:v 12 -pix_fmt yuv420p -c:v ffv1 still-b.mkv
  melt -profile "$PWD/odd.profile" still-a.mkv out=11 still-b.mkv out=11 -mix 6 -mixer fadetype.fade \
       -consumer avformat:scaled-mix.mkv vcodec=ffv1 pix_fmt=rgb24 an=1 >scaled-log.txt 2>&1 ||
    { cat scaled-log.txt; fail "melt with the 321x241 profile"; }
  ! grep -q "shown unchanged" scaled-log.txt || { cat scaled-log.txt; fail "a warning for B in another size"; }
  rgb_frame() { ff -i scaled-mix.mkv -vf "select=eq(n\,$1)" -frames:v 1 -f rawvideo -pix_fmt rgb24 -; }
  changed=$({ cmp -l <(rgb_frame 5) <(rgb_frame 11) || true; } | wc -l)
  [ "$changed" -gt $((321 * 241 * 3 / 2)) ] || fail "the 321x241 mix changes $changed bytes of the picture: a cut"
  ;;
mlt_melt_command)
  # The everyday command, clips with sound, the avformat consumer: frame
  # count, size, and a luma close to the exact mix's.
  ff -f lavfi -i "testsrc2=size=${w}x$h:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
     -frames:v $n -t $((n / 25 + 1)) -pix_fmt yuv420p -c:v libx264 -c:a aac -shortest a.mp4
  ff -f lavfi -i "smptehdbars=size=${w}x$h:rate=25" -f lavfi -i "sine=frequency=660:sample_rate=48000" \
     -frames:v $n -t $((n / 25 + 1)) -pix_fmt yuv420p -c:v libx264 -c:a aac -shortest b.mp4
  melt -quiet a.mp4 out=$((n - 1)) b.mp4 out=$((n - 1)) -mix $m -mixer fadetype.wave -mixer mix:-1 \
       -consumer avformat:out.mp4 2>melt-log.txt || { cat melt-log.txt; fail "melt"; }
  probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 out.mp4)
  [ "$probe" = "$w,$h,$((2 * n - m))" ] || fail "out.mp4 is $probe, expected $w,$h,$((2 * n - m))"
  ffprobe -v error -select_streams a:0 -show_entries stream=codec_type -of csv=p=0 out.mp4 | grep -q audio ||
    fail "out.mp4 has no sound"
  mix_host mix a.mp4 b.mp4 $m fadetype.wave exact.y4m
  luma() { ffprobe -v error -f lavfi "movie=$1,signalstats" -show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0; }
  paste -d, <(luma out.mp4) <(luma exact.y4m) >luma.csv
  [ "$(wc -l <luma.csv)" -eq $((2 * n - m)) ] || fail "luma of $(wc -l <luma.csv) frames"
  awk -F, '{ d = $1 - $2; if (d < 0) d = -d; if (d > 3) { print "frame " NR - 1 ": luma " $1 " against " $2; bad = 1 } }
           END { exit bad }' luma.csv || fail "the melt render's luma is not the exact mix's"
  # The try-it command of docs/mlt.md renders a playable Wave mix.
  ff -i a.mp4 -vf loop=loop=2:size=$n -t 3 -c:v libx264 -c:a aac long-a.mp4
  ff -i b.mp4 -vf loop=loop=2:size=$n -t 3 -c:v libx264 -c:a aac long-b.mp4
  MLT_REPOSITORY=$repository melt -quiet long-a.mp4 out=49 long-b.mp4 -mix 25 -mixer fadetype.wave -mixer mix:-1 \
       -consumer avformat:wave.mp4 2>/dev/null || fail "the try-it command"
  frames_out=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 wave.mp4)
  [ "$frames_out" -gt 25 ] || fail "the try-it command wrote $frames_out frames"
  ;;
mlt_kdenlive)
  # The two projects of kdenlive/, saved by Kdenlive 22.12's GUI, rendered
  # by melt as Kdenlive renders them.  Their compositing (cairoblend,
  # qtblend) works in rgba, so the picture leaves yuv420p on the way out;
  # the reference takes the same way: transhost render -j 1 of the source
  # frames as MLT decodes them, turned into rgba by MLT itself.  Then every
  # frame of the composition is compared byte for byte.
  command -v xvfb-run >/dev/null || { echo "xvfb-run not found (qtblend needs a display): skipped"; exit 77; }
  ff -f lavfi -i smptehdbars=size=1280x720:rate=25:duration=4 -pix_fmt yuv420p -c:v libx264 bars.mp4
  ff -f lavfi -i testsrc2=size=1280x720:rate=25:duration=4 -pix_fmt yuv420p -c:v libx264 pattern.mp4
  cp "$here"/kdenlive/*.kdenlive .
  rgba_bytes=$((1280 * 720 * 4)) y4m_bytes=$((1280 * 720 * 3 / 2 + 6))
  # WHAT COUNT GOT WANT: COUNT rgba frames each, the same bytes (by checksum
  # and length: the streams are too long to keep).
  same_frames() {
    local got want
    got=$(cksum <"$3") want=$(cksum <"$4")
    [ "${want#* }" -eq $(($2 * rgba_bytes)) ] || fail "$1: not $2 frames of reference"
    [ "$got" = "$want" ] || fail "$1 differs from the reference (checksum and length $got, not $want)"
  }
  # project, transition, its first frame and length, where in bars (A) and
  # pattern (B) it starts, and how many frames of it have an A frame (the
  # Wave composition runs past the end of the V1 clip, as Kdenlive placed it)
  while read -r project t first count a_first b_first with_a; do
    xvfb-run -a melt $project.kdenlive out=$((first + count - 1)) \
      -consumer avformat:$project.mkv vcodec=ffv1 pix_fmt=bgr0 an=1 >melt.log 2>&1 || { cat melt.log; fail "melt $project"; }
    # Every service of the project, Kdenlive's compositing included
    # (frei0r-plugins, MLT's qt module), or the render is not Kdenlive's.
    ! grep -i "failed to load" melt.log || fail "melt cannot load all of $project"
    rendered() { ff -i $project.mkv -vf trim=start_frame=$1:end_frame=$(($1 + $2)) -f rawvideo -pix_fmt rgba -; }
    mix_host clip bars.mp4 $a_first $with_a a.y4m
    for _ in $(seq $((count - with_a))); do tail -c $y4m_bytes a.y4m; done >>a.y4m  # any picture: not compared
    mix_host clip pattern.mp4 $b_first $count b.y4m
    render $t --from a.y4m --to b.y4m --frames $count -o ref.y4m
    same_frames "$project: the $t composition" $with_a <(rendered $first $with_a) \
                <(mix_host clip ref.y4m 0 $with_a /dev/stdout --rgba)
    # Where its A clip has ended, MLT shows the B track.
    same_frames "$project: past the A clip's end, the B track" $((count - with_a)) \
                <(rendered $((first + with_a)) $((count - with_a))) \
                <(mix_host clip pattern.mp4 $((b_first + with_a)) $((count - with_a)) /dev/stdout --rgba)
  done <<'EOF'
gui-mix Fade 75 26 75 0 25
gui-wave Wave 67 75 57 25 43
EOF
  # Without the module: melt logs that it cannot make the service, renders
  # the same-track mix as a cut to the second clip at the mix's start, and
  # a project saved again through MLT has lost the composition.
  FADETYPE_MODULE=/nonexistent xvfb-run -a melt gui-mix.kdenlive out=100 \
    -consumer avformat:gui-mix.mkv vcodec=ffv1 pix_fmt=bgr0 an=1 >missing.log 2>&1 || { cat missing.log; fail "melt without the module"; }
  grep -q 'failed to load transition "fadetype.fade"' missing.log || { cat missing.log; fail "no line about the missing transition"; }
  project=gui-mix
  same_frames "gui-mix without the module: the mix" 26 <(rendered 75 26) <(mix_host clip pattern.mp4 0 26 /dev/stdout --rgba)
  FADETYPE_MODULE=/nonexistent xvfb-run -a melt gui-mix.kdenlive -consumer xml:resaved.mlt >/dev/null 2>&1 ||
    fail "melt cannot save gui-mix again without the module"
  ! grep -q "fadetype" resaved.mlt || fail "the project saved again without the module still names fadetype"
  ;;
mlt_install)
  # Installed under another prefix than the configured one: the installed
  # MLT module finds the installed module from where it lies.
  "$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$PWD/stage" --component mlt >/dev/null
  installed=stage/$MLT_MODULE_DIR/libmltfadetype.so
  [ -f "$installed" ] || fail "cmake --install put no MLT module at $installed"
  install -D "$module" "stage/$MODULE_INSTALL_DIR/$(basename "$module")"
  mkdir repository
  for system_module in "$repository"/*; do
    [ "$(basename "$system_module")" = libmltfadetype.so ] || ln -s "$(readlink -f "$system_module")" repository/
  done
  ln -s "$PWD/$installed" repository/
  MLT_REPOSITORY=$PWD/repository melt -query transitions 2>log.txt | grep -qx "  - fadetype.wave" ||
    { cat log.txt; fail "the installed MLT module registers nothing"; }
  ;;
*) fail "unknown case $case_name" ;;
esac
echo "$case_name passed"
