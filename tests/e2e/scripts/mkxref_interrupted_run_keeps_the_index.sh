#!/usr/bin/env bash
# A run of mkxref killed in the middle leaves funcs.txt byte for byte as it
# was, with and without -a. The run is stopped while it is blocked writing a
# progress line into a full pipe (its temporary index half written): every
# signal whose default action ends the program (HUP, INT, QUIT, ILL, TRAP,
# ABRT, BUS, FPE, USR1, SEGV, USR2, ALRM, TERM, STKFLT, XCPU, VTALRM, PROF,
# POLL, PWR, SYS and the real-time signals) removes the temporary file and
# ends the run by the same signal; after SIGKILL a stray temporary file may
# remain, but funcs.txt is never torn. A signal that the run was started with
# ignored stays ignored: the run goes on to its end.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

# Job control: a background job of a script would otherwise start with
# SIGINT ignored, and an ignored SIGINT stays ignored in mkxref.
set -m

make_sources "$work/project" 2000
cd "$work/project" || fail "no project directory"
run_mkxref f0001.c f0002.c >/dev/null || fail "the first index was not written"
cp funcs.txt "$work/old-index"

interrupt_run() { # signal option...
    local signal=$1
    shift
    local label="kill -$signal: mkxref $* *.c"
    start_blocked_on_pipe "$label" "$@" '*.c'
    local pid=$blocked_pid
    [ -n "$(temporary_files .)" ] || fail "$label: no temporary file while the run is under way"
    kill "-$signal" "$pid" || fail "$label: the signal could not be sent"
    wait "$pid" 2>/dev/null
    local status=$?
    exec 3>&-
    local number
    number=$(kill -l "$signal")
    [ "$status" = $((128 + number)) ] || fail "$label: exit status $status, not the signal's"
    [ ! -s "$work/stderr" ] || fail "$label: wrote on standard error: $(cat "$work/stderr")"
    expect_same_bytes "$work/old-index" funcs.txt "$label: funcs.txt"
    if [ "$signal" = KILL ]; then
        rm -f .funcs.txt.*
    else
        expect_no_temporary_file . "$label"
    fi
}

# No core files from the signals that dump one.
ulimit -c 0
# (SIGPOLL is SIGIO on Linux, the name kill knows.)
signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 ALRM TERM STKFLT XCPU VTALRM PROF
    IO PWR SYS)
for number in $(seq "$(kill -l RTMIN)" "$(kill -l RTMAX)"); do
    signals+=("$(kill -l "$number")")
done
for signal in "${signals[@]}" KILL; do
    interrupt_run "$signal"
    interrupt_run "$signal" -a
done

# Started with SIGUSR1 and SIGTERM ignored (as nohup leaves SIGHUP), the run
# takes neither: once its output is read, it ends as usual.
(
    trap '' USR1 TERM
    start_blocked_on_pipe "ignored signals" '*.c'
    kill -USR1 "$blocked_pid"
    kill -TERM "$blocked_pid"
    release_blocked_pipe /dev/null
    wait "$blocked_pid"
    echo "$?" >"$work/ignored-status"
)
[ "$(cat "$work/ignored-status")" = 0 ] ||
    fail "started with USR1 and TERM ignored: exit status $(cat "$work/ignored-status")"
[ "$(grep -c '^f.*\.c:' funcs.txt)" = 2000 ] || fail "the run with ignored signals did not index every file"
expect_no_temporary_file . "ignored signals"

# After all that, a run that is left alone still replaces the index.
run_mkxref '*.c' >/dev/null || fail "the last run failed"
[ "$(grep -c '^f.*\.c:' funcs.txt)" = 2000 ] || fail "the last run did not index every file"
echo "passed"
