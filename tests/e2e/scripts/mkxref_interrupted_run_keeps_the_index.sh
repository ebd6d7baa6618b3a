#!/usr/bin/env bash
# A run of mkxref killed in the middle leaves funcs.txt byte for byte as it
# was, with and without -a. The run is stopped while it is blocked writing a
# progress line into a full pipe (its temporary index half written): SIGTERM,
# SIGINT and SIGHUP remove the temporary file and end the run by the same
# signal; after SIGKILL a stray temporary file may remain, but funcs.txt is
# never torn.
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
    kill "-$signal" "$pid"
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

for signal in TERM INT HUP KILL; do
    interrupt_run "$signal"
    interrupt_run "$signal" -a
done

# After all that, a run that is left alone still replaces the index.
run_mkxref '*.c' >/dev/null || fail "the last run failed"
[ "$(grep -c '^f.*\.c:' funcs.txt)" = 2000 ] || fail "the last run did not index every file"
echo "passed"
