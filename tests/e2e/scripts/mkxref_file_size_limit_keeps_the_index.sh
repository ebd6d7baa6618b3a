#!/usr/bin/env bash
# A file size limit (ulimit -f) that the new index outgrows: the write fails
# with "can't write funcs.txt" and status 1 instead of a SIGXFSZ, and funcs.txt
# stays as it was, with and without -a (also when the copy of the old index
# that -a begins with is what outgrows the limit).
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

# 2000 files give an index of about 92 KB; the limit is 32 KB.
make_sources "$work/project" 2000
cd "$work/project" || fail "no project directory"
# Named one by one, in a fixed order (a wildcard would give the directory's
# order, which changes as files come and go).
sources=(f*.c)
run_mkxref "${sources[@]}" >"$work/whole-stdout" || fail "the whole index was not written"
cp funcs.txt "$work/whole-index"
run_mkxref -a "${sources[@]}" >"$work/whole-append-stdout" || fail "the appended index was not written"

limited() {
    (ulimit -f 32 && "$@")
}

run_mkxref f0001.c >/dev/null || fail "the small index was not written"
cp funcs.txt "$work/old-index"
limited expect_failure "new index" "can't write funcs.txt" "$work/whole-stdout" "${sources[@]}"
limited expect_failure "appended sections" "can't write funcs.txt" "$work/whole-append-stdout" \
    -a "${sources[@]}"

cp "$work/whole-index" funcs.txt
cp funcs.txt "$work/old-index"
limited expect_failure "copy of the old index" "can't write funcs.txt" /dev/null -a f0001.c
echo "passed"
