#!/usr/bin/env bash
# `transhost check` on one module:
#   check_test.sh WORKDIR EXPECT PATTERN TRANSHOST MODULE [RUNNER...]
# EXPECT "pass": exit 0, no FAIL or WARN line, every section reported, and
# the same as one JSON document (MODULE "-": the fadetype module beside
# transhost).  EXPECT a section name: exit 1 and FAIL lines in that section
# alone.  EXPECT "SECTION@WARNED": the same, and WARN lines in WARNED and
# SECTION alone.  EXPECT "SECTION+ALSO": FAIL lines in SECTION, and
# FAIL or WARN lines in ALSO may come too (a fault whose effect depends on
# the scheduler).  For a fault the render checks of later sections still
# see (output and after), every other render section has a PASS or INFO
# line.  EXPECT "warn": exit 0, WARN lines in sections safety and exports
# alone (the module's fourth export listed), and the determinism and speed
# checks still run.  EXPECT "warn-SECTION": exit 0, WARN lines in SECTION
# alone, every other section passed (speed: its figures noted).  EXPECT
# "usage": the usage errors exit 2.  Modules named *directory* are given
# as --module with a relative path; *locale* ones must leave the report's
# numbers with their decimal point.  Modules named *hangs* run under
# --timeout 2 and must be done within a bound; *lingering* ones must leave
# no process behind and give none of them the report channel; *escape*
# ones must show their name escaped in `check` and `list`.  PATTERN (or
# "-") is what a line of the expected status and section must say: FAIL in
# the failed section, WARN in the warned one for "warn" and "warn-SECTION".
set -u
work=$1 expect=$2 pattern=$3 transhost=$4 module=$5
shift 5
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
host() { "${runner[@]}" "$transhost" "$@"; }
# The time limit: the default, or CHECK_TIMEOUT (sanitizer builds, whose
# checker does its own work between the module's calls many times slower).
limit=()
[ -n "${CHECK_TIMEOUT:-}" ] && limit=(--timeout "$CHECK_TIMEOUT")
# The check's report: report.txt as written, text.txt without carriage
# returns (Windows' console ends lines with them); the exit code must be
# WANT.
run_check() {
    local want=$1 rc
    shift
    host check "${limit[@]}" "$@" >report.txt 2>err.txt
    rc=$?
    tr -d '\r' <report.txt >text.txt
    cat text.txt
    [ "$rc" -eq "$want" ] || fail "exit code $rc, expected $want"
}
modules=()
[ "$module" != - ] && modules=("$module")
# A module that moves the working directory is given as --module with a
# path relative to the working directory of the check.
case "$module" in *directory*) modules=(--module "$(realpath --relative-to=. "$module")") ;; esac

case "$expect" in
usage)
    for args in "check --bogus" "check a.so b.so" "check --timeout 0" "check --timeout nan" "check --timeout 1e300" "check -j 0"; do
        # shellcheck disable=SC2086
        host $args >out.txt 2>err.txt
        rc=$?
        [ "$rc" -eq 2 ] || fail "transhost $args exited $rc, expected 2"
    done
    # An empty module is a mistake, not the default module.
    empty_module() {
        host "$@" >out.txt 2>err.txt
        rc=$?
        [ "$rc" -eq 2 ] && grep -q "is empty" err.txt || fail "transhost $* (empty module) exited $rc: $(cat err.txt)"
    }
    empty_module check ""
    empty_module check --module ""
    # The module as a word or as --module, not both.
    host check a.so --module b.so >out.txt 2>err.txt
    rc=$?
    [ "$rc" -eq 2 ] || fail "transhost check a.so --module b.so exited $rc, expected 2"
    # The help names the module check uses by default as the other commands do.
    host help check >out.txt 2>err.txt
    grep -q -- "--module PATH" out.txt && grep -q "else the installed one" out.txt ||
        fail "check's help does not name --module and the module it uses: $(cat out.txt)"
    empty_module list --module ""
    empty_module render --module "" 0 --from a.y4m --to b.y4m
    empty_module preview --module "" 0 --from a.y4m --to b.y4m -o p.png
    empty_module demo --module ""
    ;;
pass)
    run_check 0 "${modules[@]}"
    # CHECK_SPEED_MAY_WARN (sanitizer builds, whose module is many times
    # slower): a speed WARN is no fault.
    speed_warn='^$'
    [ -n "${CHECK_SPEED_MAY_WARN:-}" ] && speed_warn='^WARN  speed '
    grep -E '^(FAIL|WARN) ' text.txt | grep -vE "$speed_warn" && fail "FAIL or WARN lines in the report"
    for section in exports catalogue safety output host-state determinism memory; do
        grep -qE "^PASS  $section " text.txt || fail "no PASS line in section $section"
    done
    grep -qE '^(INFO|WARN)  speed .* ms per 1920x1080 frame ' text.txt || fail "no speed figures"
    grep -q '^summary: .* 0 failed' text.txt || fail "the summary does not say 0 failed"
    host check --json "${limit[@]}" "${modules[@]}" >report.json 2>/dev/null
    rc=$?
    [ "$rc" -eq 0 ] || fail "--json: exit code $rc, expected 0"
    python3 - report.json <<'PY' || fail "--json is not one JSON document with the report"
import json, sys
doc = json.load(open(sys.argv[1]))
import os
speed_may_warn = bool(os.environ.get("CHECK_SPEED_MAY_WARN"))
warned = [c for c in doc["checks"] if c["status"] == "WARN" and not (speed_may_warn and c["section"] == "speed")]
assert doc["summary"]["fail"] == 0 and not warned, doc["summary"]
assert {c["section"] for c in doc["checks"]} == {"exports", "catalogue", "safety", "output", "host-state",
                                                 "determinism", "memory", "speed"}
assert all(c["status"] in ("PASS", "INFO") or (speed_may_warn and c["section"] == "speed") for c in doc["checks"])
# The summary counts the checks it sums up, status by status.
counted = {key: sum(c["status"] == status for c in doc["checks"])
           for key, status in (("pass", "PASS"), ("info", "INFO"), ("warn", "WARN"), ("fail", "FAIL"))}
assert {key: doc["summary"][key] for key in counted} == counted, (doc["summary"], counted)
PY
    ;;
warn)
    run_check 0 "${modules[@]}"
    grep -qE '^WARN  safety ' text.txt || fail "no WARN line in section safety"
    grep -qE '^WARN  exports +also exported: CutVersion$' text.txt || fail "the fourth export is not listed"
    grep -E '^(FAIL|WARN) ' text.txt | grep -vE '^WARN  (safety|exports) ' && fail "FAIL or WARN lines elsewhere"
    grep -qE '^PASS  determinism ' text.txt || fail "determinism not checked"
    grep -qE '^INFO  speed .* ms per 1920x1080 frame' text.txt || fail "speed not measured"
    ;;
warn-*)
    section=${expect#warn-}
    run_check 0 "${modules[@]}"
    grep -qE "^WARN  $section " text.txt || fail "no WARN line in section $section"
    grep -E '^(FAIL|WARN) ' text.txt | grep -vE "^WARN  $section " && fail "FAIL or WARN lines elsewhere"
    for other in exports catalogue safety output host-state determinism memory; do
        [ "$other" = "$section" ] || grep -qE "^PASS  $other " text.txt || fail "no PASS line in section $other"
    done
    [ "$section" = speed ] || grep -qE '^INFO  speed .* ms per 1920x1080 frame' text.txt || fail "speed not measured"
    ;;
*)
    failed=${expect%@*} warned= also=
    case "$expect" in *@*) warned=${expect#*@} ;; esac
    case "$failed" in *+*) also=${failed#*+} failed=${failed%%+*} ;; esac
    if [ "$failed" = exports ] && [ "${module##*.}" = sh ]; then
        # Not a module at all: this script.
        module_file=not-a-module.so
        cp "$module" "$module_file"
        modules=("$PWD/$module_file")
    fi
    # A short time limit for the module that hangs.
    case "$module" in *hangs*) limit=(--timeout 2) ;; esac
    started=$(date +%s)
    run_check 1 "${modules[@]}"
    elapsed=$(($(date +%s) - started))
    grep -qE "^FAIL  $failed " text.txt || fail "no FAIL line in section $failed"
    grep -E '^FAIL ' text.txt | grep -vE "^FAIL  ($failed${also:+|$also}) " && fail "FAIL lines outside section $failed"
    if [ -n "$warned" ]; then
        grep -qE "^WARN  $warned " text.txt || fail "no WARN line in section $warned"
    fi
    grep -q '^summary: ' text.txt || fail "no summary"
    [ "$failed" = exports ] || grep -q '^PASS  exports ' text.txt || fail "the exports did not pass"
    grep -E '^WARN ' text.txt | grep -vE "^WARN  ($failed|${warned:-$failed}${also:+|$also}) " && fail "WARN lines outside the expected sections"
    case "$failed" in
    exports | catalogue | safety) ;;
    *)
        for section in safety output host-state determinism memory speed; do
            [ "$section" = "$failed" ] || [ "$section" = "$warned" ] || grep -qE "^(PASS|INFO)  $section " text.txt ||
                fail "no PASS or INFO line in section $section"
        done
        ;;
    esac
    # A hang costs the time limit (2 s) and a start, whatever the module
    # closed before it: far less than this bound.
    case "$module" in *hangs*) [ "$elapsed" -lt 30 ] || fail "the check took $elapsed s under --timeout 2" ;; esac
    ;;
esac

case "$module" in
*row_past_frame*)
    # Every case's fault is the write past the plane, wherever the plane's
    # fence lies (also just below a thread's stack).
    grep -E '^(FAIL|WARN)  safety ' text.txt | grep -v 'more case' | grep -v "wrote byte 1 past the end of the destination's Y plane" &&
        fail "a case of the write past the plane names another cause"
    ;;
*lingering*)
    # The shell the module started noted its descriptors and its process
    # id; it must not have had the report channel (3), nor outlive the check.
    if [ -e helper.pid ]; then
        grep -qx 3 helper-fds.txt && fail "the module's helper inherited the report channel: $(tr '\n' ' ' <helper-fds.txt)"
        # Killed, it may stay a zombie for a moment.
        pid=$(cat helper.pid)
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$pid" 2>/dev/null && ! grep -q '^[^)]*) Z' "/proc/$pid/stat" 2>/dev/null || break
            sleep 0.2
        done
        kill -0 "$pid" 2>/dev/null && ! grep -q '^[^)]*) Z' "/proc/$pid/stat" 2>/dev/null &&
            fail "the module's helper $pid outlived the check"
    elif [ ${#runner[@]} -eq 0 ]; then
        fail "the module's helper did not start"
    else
        # Under Wine the helper is a ping of this Wine prefix, ended with the
        # job of the check process.
        sleep 1
        for pid in $(pgrep -f 'ping(\.exe)? -n 300 127\.0\.0\.1'); do
            prefix=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
            [ "$prefix" = "${WINEPREFIX:-}" ] && fail "the module's helper (ping, process $pid) outlived the check"
        done
    fi
    ;;
*locale*)
    # The report's numbers keep their decimal point whatever locale the
    # module set.
    grep -E '^INFO  speed ' text.txt | grep -qvE ' [0-9]+\.[0-9]{3} ms per ' &&
        fail "a speed figure without a decimal point: $(grep -E '^INFO  speed ' text.txt)"
    grep -qE '^INFO  speed .* [0-9]+\.[0-9]{3} ms per 1920x1080 frame' text.txt || fail "no speed figure"
    ;;
*escape*)
    # The name's escape sequence shown as text, never as the byte itself.
    esc=$(printf '\033')
    grep -qF 'Cut\x1b[2J' text.txt || fail "check does not show the name escaped"
    grep -q "$esc" report.txt && fail "check printed a raw escape byte"
    host list --module "$module" >list.txt 2>&1
    cat list.txt
    grep -qF 'Cut\x1b[2J' list.txt || fail "list does not show the name escaped"
    grep -q "$esc" list.txt && fail "list printed a raw escape byte"
    ;;
esac

# A transition's cases of one status in safety: the first six listed, each
# on its line, and only the rest counted ("Cut: 3 more cases like these").
while IFS= read -r counted; do
    status=${counted%%  *} name=$(sed -E 's/^[A-Z]+  safety +//; s/: [0-9]+ more cases? like these$//' <<<"$counted")
    listed=$(grep -cF -- "$(printf '%s  %-12s %s, ' "$status" safety "$name")" text.txt)
    [ "$listed" -eq 6 ] || fail "$listed $status lines of $name in safety before \"$counted\", expected 6"
done < <(grep -E '^(FAIL|WARN)  safety +.*: [0-9]+ more cases? like these$' text.txt)

# PATTERN is matched against the text of the lines whose status and section
# EXPECT names, never against the report as a whole.
case "$expect" in
pass | usage) status= ;;
warn) status=WARN section=safety ;;
warn-*) status=WARN section=${expect#warn-} ;;
*) status=FAIL section=${expect%@*} section=${section%%+*} ;;
esac
if [ "$pattern" != - ] && [ -n "$status" ] &&
    ! sed -nE "s/^$status  $section +//p" text.txt | grep -qE -- "$pattern"; then
    fail "no $status line in section $section says '$pattern'"
fi
[ "$failures" -eq 0 ] || exit 1
echo "transhost check ($expect): all checks passed"
