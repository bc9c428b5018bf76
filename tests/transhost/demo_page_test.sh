#!/usr/bin/env bash
# The demo's index.html in a real browser: headless chromium opens the page
# from disk, waits until the page's own check has seen every image load and
# decode (<body data-images="ok">), and keeps a screenshot of the page.  A
# copy of the page with one animation cut short must be reported broken, so
# that the check is known to see a failed image.  Exit 77 (skipped) without
# chromium.
#   demo_page_test.sh TRANSHOST SCREENSHOT
set -u
transhost=$1 screenshot=$2
here=$(cd "$(dirname "$0")" && pwd)
chromium=$(command -v chromium) || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

"$transhost" demo -o "$work/demo" --size 160x90 --frames 6 --no-progress 2>"$work/demo.txt" ||
    { echo "FAIL: demo"; cat "$work/demo.txt"; exit 1; }
images=$(ls "$work/demo" | grep -cE '\.(png|webp)$')

browser=("$chromium" --headless --disable-gpu --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --window-size=1280,900)
[ "$(id -u)" -eq 0 ] && browser+=(--no-sandbox)  # chromium's sandbox refuses to run as root
check_page() {  # check_page PAGE SCREENSHOT|-: prints the page's verdict, in a fresh profile
    local profile
    profile=$(mktemp -d -p "$work") || return 1
    python3 "$here/page_check.py" "$1" "$2" "${browser[@]}" --user-data-dir="$profile" 2>>"$work/chromium.txt" </dev/null
}

failures=0
rm -f "$screenshot"
verdict=$(check_page "$work/demo/index.html" "$screenshot")
if [ "$verdict" != "ok: all $images images loaded" ]; then
    echo "FAIL: the page's $images images did not all load: $verdict"
    grep -v dbus "$work/chromium.txt" | tail -5
    failures=$((failures + 1))
fi
if [ "$(head -c 8 "$screenshot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "FAIL: no screenshot in $screenshot"
    failures=$((failures + 1))
fi
echo "screenshot: $screenshot"

cp -r "$work/demo" "$work/broken"
head -c 100 "$work/demo/Wave.webp" >"$work/broken/Wave.webp"
verdict=$(check_page "$work/broken/index.html" -)
if [ "$verdict" != "broken: images that did not load: Wave.webp" ]; then
    echo "FAIL: a cut-short animation was not reported: $verdict"
    failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "the demo page shows all $images images"
exit $((failures > 0))
