#!/usr/bin/env bash
# What a tree wildcard cannot take is told, never lost without a word: a
# directory that cannot be opened or read ("DIR: warning: left out; can't
# read this directory"), run as the user nobody, for whom the mode bits count;
# and a name of PATH_MAX (4096) bytes or more, a directory that is then not
# entered or a matching file ("NAME: warning: left out; the name is too long",
# NAME cut to its first 200 bytes). The warnings come before the progress
# lines, on standard error; the status stays 0 and every other file is
# indexed.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

source_text=$'int\nf(void)\n{\n    return 0;\n}\n'

# A deep tree: 17 levels of directories named by 250 letters, each holding
# x.c. The path of the 17th, 16 * 251 + 250 bytes, is over 4096: it is not
# entered. In the 16th level (a path of 4016 bytes) a file of a 102-byte name
# is too long too.
component=$(head -c 250 /dev/zero | tr '\0' d)
mkdir "$work/deep"
(
    cd "$work/deep" || exit 1
    for level in $(seq 1 17); do
        printf '%s' "$source_text" >x.c
        mkdir "$component" && cd "$component" || exit 1
        if [ "$level" = 16 ]; then
            printf '%s' "$source_text" >"$(head -c 100 /dev/zero | tr '\0' f).c"
        fi
    done
    printf '%s' "$source_text" >x.c
) || fail "the deep tree could not be made"
cleanup_commands+=("rm -rf '$work/deep'")

prefix=""
for _ in $(seq 1 16); do
    prefix+=$component/
done
long_file=${prefix}$(head -c 100 /dev/zero | tr '\0' f).c
long_directory=${prefix}$component
expected_stderr=$work/expected-stderr
{
    printf '%s: warning: left out; the name is too long\n' "${long_file:0:200}"
    printf '%s: warning: left out; the name is too long\n' "${long_directory:0:200}"
} >"$expected_stderr"

cd "$work/deep" || fail "no deep tree"
run_mkxref '**/*.c' >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "deep tree: exit status $status"
# The order of the two warnings is the directory's own: compare them sorted.
expect_same_bytes <(sort "$expected_stderr") <(sort "$work/stderr") "deep tree: standard error"
[ "$(grep -c '^.*x\.c:$' <(tr -d '\r' <funcs.txt))" = 17 ] ||
    fail "deep tree: not the 17 files x.c of the levels that can be opened"
[ "$(grep -c ' of  17 files' "$work/stdout")" = 17 ] || fail "deep tree: not 17 progress lines"
cd "$work" || fail "no work directory"

# Directories that nobody may not open: one that may be entered but not
# listed, one that may not even be entered.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "passed (directories that cannot be read not tried: needs root, setpriv and a user nobody)"
    exit 0
fi
mkdir -p "$work/tree/src/open" "$work/tree/src/secret" "$work/tree/src/locked/inner"
printf '%s' "$source_text" >"$work/tree/src/open/a.c"
printf '%s' "$source_text" >"$work/tree/src/secret/b.c"
printf '%s' "$source_text" >"$work/tree/src/locked/inner/c.c"
chmod 755 "$work"
chown -R nobody "$work/tree"
chmod 0311 "$work/tree/src/secret"
chmod 0000 "$work/tree/src/locked"
as_nobody() {
    # shellcheck disable=SC2086 # the runner may be several words
    (cd "$work/tree" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- \
        $runner "$mkxref" "$@" >"$work/stdout" 2>"$work/stderr")
}
cp "$mkxref" "$work/mkxref"
chmod 755 "$work/mkxref"
mkxref=$work/mkxref

as_nobody 'src/**/*.c'
status=$?
[ "$status" = 0 ] || fail "unreadable directories: exit status $status"
expect_same_bytes <(printf "src/locked: warning: left out; can't read this directory\nsrc/secret: warning: left out; can't read this directory\n") \
    <(sort "$work/stderr") "unreadable directories: standard error"
expect_same_bytes <(printf 'Creating funcs.txt...\n%30s:   1 of   1 files\n' src/open/a.c) \
    "$work/stdout" "unreadable directories: standard output"

# The top of the search itself: its warning, and then no match, so the word
# stays as it was and cannot be opened.
as_nobody 'src/secret/**/*.c'
status=$?
[ "$status" = 1 ] || fail "an unreadable top: exit status $status, expected 1"
expect_same_bytes <(printf "src/secret: warning: left out; can't read this directory\ncan't process src/secret/**/*.c\n") \
    "$work/stderr" "an unreadable top: standard error"
echo "passed"
