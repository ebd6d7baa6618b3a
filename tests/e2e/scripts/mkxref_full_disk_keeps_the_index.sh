#!/usr/bin/env bash
# A full disk (a tmpfs of 64 KiB): the write fails with "can't write
# funcs.txt" and status 1, funcs.txt stays as it was and the temporary file is
# removed, with and without -a. A file system that has no room for one more
# file refuses the temporary file: "can't open funcs.txt", before any
# progress line.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

if [ "$(id -u)" != 0 ]; then
    echo "skipped: mounting a tmpfs needs root"
    exit 77
fi
disk=$work/disk
mkdir "$disk"
if ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>"$work/mount-error"; then
    echo "skipped: a tmpfs cannot be mounted here: $(cat "$work/mount-error")"
    exit 77
fi
cleanup_commands+=("umount '$disk'")

# The sources lie outside the small disk; 2000 of them give an index of
# about 114 KB (their names are ../project/f0001.c and so on).
make_sources "$work/project" 2000
mkdir "$work/whole"
cd "$work/whole" || fail "no directory for the whole index"
# Named one by one, in a fixed order (a wildcard would give the directory's
# order, which changes as files come and go).
sources=(../project/*.c)
run_mkxref "${sources[@]}" >"$work/whole-stdout" || fail "the whole index was not written"
run_mkxref "${sources[@]:0:700}" >/dev/null || fail "the index of 700 files was not written"
cp funcs.txt "$work/big-index"
run_mkxref "${sources[@]}" >/dev/null || fail "the whole index was not written again"
run_mkxref -a "${sources[@]}" >"$work/whole-append-stdout" || fail "the appended index failed"

cd "$disk" || fail "no disk"
run_mkxref ../project/f0001.c >/dev/null || fail "the small index was not written"
cp funcs.txt "$work/old-index"
expect_failure "new index" "can't write funcs.txt" "$work/whole-stdout" "${sources[@]}"
expect_failure "appended sections" "can't write funcs.txt" "$work/whole-append-stdout" \
    -a "${sources[@]}"

# An old index of 40 KB (700 sections) does not fit twice.
cp "$work/big-index" funcs.txt
cp funcs.txt "$work/old-index"
expect_failure "copy of the old index" "can't write funcs.txt" /dev/null -a ../project/f0001.c

# Every inode taken: no room for the temporary file.
cd "$work" && umount "$disk" || fail "the first tmpfs was not unmounted"
mount -t tmpfs -o size=64k,nr_inodes=2 tmpfs "$disk" || fail "the second tmpfs was not mounted"
cd "$disk" || fail "no disk"
cp "$work/old-index" funcs.txt
expect_failure "no new file" "can't open funcs.txt" /dev/null ../project/f0001.c
echo "passed"
