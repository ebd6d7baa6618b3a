#!/usr/bin/env bash
# On a file system that gives short reads (a FUSE pass-through whose reads
# return 1 to 4,096 bytes, tests/e2e/short_read_fs.cpp) nothing is lost: a
# read ends only where the system says the file ends. mkxref indexes sources
# read through it exactly as it indexes them read directly, and defjump reads
# an index of 60,000 entries through it whole. Needs the pass-through (built
# where FUSE 3 is installed) and a FUSE mount (/dev/fuse, root or fusermount3).
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

short_read_fs=${XREF_SHORT_READ_FS:-}
if [ -z "$short_read_fs" ] || [ ! -x "$short_read_fs" ]; then
    echo "skipped: the FUSE pass-through was not built (FUSE 3 and pkg-config, Debian packages" \
        "libfuse3-dev, fuse3 and pkg-config)"
    exit 77
fi
if [ ! -c /dev/fuse ] || ! command -v fusermount3 >/dev/null 2>&1; then
    echo "skipped: no FUSE here (/dev/fuse and fusermount3)"
    exit 77
fi

# The sources: 60 files of 1,000 definitions each (about 40 KB a file), and
# their index, written from the files read directly.
plain=$work/plain
mkdir -p "$plain/src"
for f in $(seq -f '%02g' 1 60); do
    awk -v f="$f" 'BEGIN { for (i = 1; i <= 1000; i++)
                               printf "int\nfunction_%s_%04d(int x)\n{\n    return x;\n}\n", f, i }' \
        >"$plain/src/file$f.c"
done
names=()
for f in $(seq -f '%02g' 1 60); do
    names+=("src/file$f.c")
done
(cd "$plain" && run_mkxref "${names[@]}" >/dev/null) || fail "the index of the plain files failed"
[ "$(tr -d '\r' <"$plain/funcs.txt" | grep -c '^	function_')" = 60000 ] ||
    fail "the plain index does not hold 60,000 entries"

fuse=$work/fuse
mkdir "$fuse"
"$short_read_fs" "$plain" "$fuse" -f 2>"$work/fuse-errors" &
fuse_pid=$!
cleanup_commands+=("fusermount3 -u '$fuse' 2>/dev/null || umount '$fuse' 2>/dev/null; kill $fuse_pid 2>/dev/null")
fuse_is_mounted() {
    [ -f "$fuse/funcs.txt" ] || ! kill -0 "$fuse_pid" 2>/dev/null
}
wait_until "the pass-through to be mounted" fuse_is_mounted
if ! kill -0 "$fuse_pid" 2>/dev/null; then
    echo "skipped: the pass-through could not mount: $(cat "$work/fuse-errors")"
    exit 77
fi
cmp -s "$plain/funcs.txt" "$fuse/funcs.txt" || fail "the pass-through gives other bytes than the files"

# mkxref over the sources read through it, in a directory of its own.
mkdir "$work/through" "$work/direct"
through_names=()
direct_names=()
for name in "${names[@]}"; do
    through_names+=("../fuse/$name")
    direct_names+=("../plain/$name")
done
(cd "$work/through" && run_mkxref "${through_names[@]}" >/dev/null) || fail "mkxref through FUSE failed"
(cd "$work/direct" && run_mkxref "${direct_names[@]}" >/dev/null) || fail "mkxref on the files failed"
expect_same_bytes <(sed 's|\.\./plain/|../fuse/|' "$work/direct/funcs.txt") "$work/through/funcs.txt" \
    "mkxref through short reads: funcs.txt"

# defjump in the mounted directory: the index and the files it names are read
# through it.
# shellcheck disable=SC2086 # the runner may be several words
(cd "$plain" && $runner "$defjump" -l '*' >"$work/direct-list" 2>"$work/direct-errors") ||
    fail "defjump -l on the files failed"
# shellcheck disable=SC2086 # the runner may be several words
(cd "$fuse" && $runner "$defjump" -l '*' >"$work/through-list" 2>"$work/through-errors")
status=$?
[ "$status" = 0 ] || fail "defjump -l through short reads: exit status $status: $(cat "$work/through-errors")"
[ "$(wc -l <"$work/direct-list")" = 60000 ] || fail "defjump -l on the files: not 60,000 lines"
expect_same_bytes "$work/direct-list" "$work/through-list" "defjump -l through short reads"
expect_same_bytes /dev/null "$work/through-errors" "defjump -l through short reads: standard error"
# shellcheck disable=SC2086 # the runner may be several words
(cd "$fuse" && DEFJUMPEDIT="/bin/true %s -l%d" $runner "$defjump" function_60_1000 \
    >/dev/null 2>"$work/through-errors")
status=$?
[ "$status" = 0 ] || fail "defjump through short reads: exit status $status: $(cat "$work/through-errors")"
echo "passed"
