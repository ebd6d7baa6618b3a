#!/usr/bin/env bash
# The new index is on the disk before it takes the name funcs.txt, so that a
# crash right after a run leaves the old index or the whole new one, never an
# empty file. Two checks, each run where it can be:
#   - strace: the temporary file is fsync'ed, and only then renamed over
#     funcs.txt (with and without -a);
#   - an XFS image on a loop device (root, mkfs.xfs, xfs_io): right after a
#     run the file system is shut down as a crash would leave it (xfs_io
#     shutdown -f: the log is written, data the program did not sync is
#     not), mounted again, and funcs.txt must be the new index. The same
#     replacement made by cat and mv, without a sync, is tried first to show
#     what a crash does to it on this machine.
# A check that cannot run here says so; with neither, the script is skipped.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

ran=0
make_sources "$work/project" 300
cd "$work/project" || fail "no project directory"

if command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null; then
    run_mkxref f0001.c >/dev/null || fail "the old index was not written"
    for option in "" -a; do
        label="strace, mkxref${option:+ $option} f*.c"
        # LeakSanitizer (in a sanitizer build) cannot run under ptrace.
        # shellcheck disable=SC2086 # no option is no argument; the runner may be several words
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
            strace -f -y -qq -o "$work/trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 \
            $runner "$mkxref" $option f*.c >/dev/null || fail "$label: the run failed"
        # The calls on the temporary file and the rename, in their order.
        grep -E 'funcs\.txt' "$work/trace" | sed -E 's/^[0-9]+ +//' >"$work/calls"
        sync_line=$(grep -n -E '^f(data)?sync\([0-9]+<[^>]*/\.funcs\.txt\.[A-Za-z0-9]{6}>\) += 0' \
            "$work/calls" | head -n 1 | cut -d: -f1)
        rename_line=$(grep -n -E '^rename(at2?)?\(.*"\.funcs\.txt\.[A-Za-z0-9]{6}".*"funcs\.txt".*= 0' \
            "$work/calls" | head -n 1 | cut -d: -f1)
        [ -n "$rename_line" ] || fail "$label: no rename over funcs.txt in: $(cat "$work/calls")"
        [ -n "$sync_line" ] || fail "$label: the temporary file was not synced: $(cat "$work/calls")"
        [ "$sync_line" -lt "$rename_line" ] || fail "$label: synced only after the rename"
    done
    echo "strace: the temporary file is synced before the rename"
    ran=1
else
    echo "not tried: strace (missing, or not allowed to trace here)"
fi

xfs_skip() {
    echo "not tried: the XFS image ($1)"
}
if [ "$(id -u)" != 0 ]; then
    xfs_skip "needs root"
elif ! command -v mkfs.xfs >/dev/null 2>&1 || ! command -v xfs_io >/dev/null 2>&1; then
    xfs_skip "needs mkfs.xfs and xfs_io, Debian package xfsprogs"
else
    image=$work/xfs.img
    disk=$work/xfs
    mkdir "$disk"
    truncate -s 300M "$image"
    if ! mkfs.xfs -q "$image" 2>"$work/mkfs-error"; then
        xfs_skip "mkfs.xfs failed: $(cat "$work/mkfs-error")"
    elif ! mount -o loop "$image" "$disk" 2>"$work/mount-error"; then
        xfs_skip "no loop mount here: $(cat "$work/mount-error")"
    else
        cleanup_commands+=("umount '$disk' 2>/dev/null")
        cp -r "$work/project" "$disk/project"
        cd "$disk/project" || fail "no project on the image"
        # crash: the file system stops as a crash would stop it; then it is
        # mounted again.
        crash() {
            cd "$work" || fail "no work directory"
            xfs_io -x -c 'shutdown -f' "$disk" || fail "xfs_io shutdown failed"
            umount "$disk" || fail "the crashed image could not be unmounted"
            mount -o loop "$image" "$disk" || fail "the crashed image could not be mounted again"
            cd "$disk/project" || fail "no project after the crash"
        }

        # What a crash does to a replacement that is not synced.
        run_mkxref f0001.c >/dev/null || fail "xfs: the old index was not written"
        run_mkxref f*.c >/dev/null || fail "xfs: the new index was not written"
        cp funcs.txt "$work/new-index"
        run_mkxref f0001.c >/dev/null || fail "xfs: the old index was not written again"
        sync
        cat "$work/new-index" >.replacement && mv .replacement funcs.txt
        crash
        if cmp -s "$work/new-index" funcs.txt; then
            echo "xfs: on this machine a crash spared even the replacement that was not synced"
        else
            echo "xfs: a crash right after a replacement that was not synced left funcs.txt" \
                "$(stat -c %s funcs.txt) bytes long instead of $(stat -c %s "$work/new-index")"
        fi

        for option in "" -a; do
            label="xfs, crash right after mkxref${option:+ $option} f*.c"
            run_mkxref f0001.c >/dev/null || fail "$label: the old index was not written"
            cp funcs.txt "$work/old-index"
            sync
            if [ "$option" = -a ]; then
                run_mkxref -a f*.c >/dev/null || fail "$label: the run failed"
                cp funcs.txt "$work/expected"
            else
                run_mkxref f*.c >/dev/null || fail "$label: the run failed"
                cp "$work/new-index" "$work/expected"
            fi
            crash
            expect_same_bytes "$work/expected" funcs.txt "$label: funcs.txt"
            expect_no_temporary_file . "$label"
        done
        echo "xfs: after a crash right after each run funcs.txt is the whole new index"
        cd "$work" || fail "no work directory"
        umount "$disk"
        ran=1
    fi
fi

[ $ran = 1 ] || exit 77
echo "passed"
