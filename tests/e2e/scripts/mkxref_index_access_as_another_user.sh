#!/usr/bin/env bash
# funcs.txt that the user may not read or write, run as the user nobody (the
# suite runs as root, who may do anything). Each case but the last two stands
# in a directory that nobody may write, so that it reaches the rule it is
# about: with -a an index that cannot be read, and in either mode one that
# cannot be written (also through a link), is "can't open funcs.txt" before
# any progress line, status 1, the index untouched (today's fallback emptied
# the unreadable one). A directory that takes no new file is refused too,
# even when funcs.txt itself could be written. An index that can be written
# but not read is replaced without -a.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1; then
    echo "skipped: running as another user needs root and setpriv"
    exit 77
fi
nobody=$(id -u nobody 2>/dev/null) || { echo "skipped: no user nobody"; exit 77; }
nobody_group=$(id -g nobody)

# The program, where nobody may run it.
chmod 755 "$work"
mkdir "$work/bin"
cp "$mkxref" "$work/bin/mkxref"
chmod 755 "$work/bin" "$work/bin/mkxref"
as_nobody() {
    # shellcheck disable=SC2086 # the runner may be several words
    setpriv --reuid="$nobody" --regid="$nobody_group" --clear-groups -- \
        $runner "$work/bin/mkxref" "$@"
}

source_text=$'\n\n\n\n\n\nvoid\nsetup(void)\n{\n}\n'
old_text=$'\r\nold.c:\r\n\told                         3;\r\n'
printf "can't open funcs.txt\n" >"$work/refused-stderr"
printf 'x\n' >"$work/roots-file"

# Each row: a label; the option (- for none); the owner of the directory
# (nobody or root); and the setup, run as root in it.
rows=(
    "an index that cannot be read|-a|nobody|chown nobody funcs.txt; chmod 200 funcs.txt"
    "an index that cannot be written|-|nobody|chown nobody funcs.txt; chmod 444 funcs.txt"
    "an index that cannot be written|-a|nobody|chmod 644 funcs.txt"
    "a link to a file that cannot be written|-|nobody|rm funcs.txt; ln -s ../roots-file funcs.txt"
    "a directory that takes no new file|-|root|rm funcs.txt"
    "a directory that takes no new file|-|root|chown nobody funcs.txt"
    "a directory that takes no new file|-a|root|chown nobody funcs.txt"
)
row_number=0
for row in "${rows[@]}"; do
    IFS='|' read -r what option owner setup <<<"$row"
    row_number=$((row_number + 1))
    options=()
    [ "$option" != - ] && options=("$option")
    label="$what, mkxref ${options[*]:+${options[*]} }extra.c"
    dir=$work/row$row_number
    mkdir "$dir"
    printf '%s' "$source_text" >"$dir/extra.c"
    printf '%s' "$old_text" >"$dir/funcs.txt"
    (cd "$dir" && eval "$setup") || fail "$label: setup failed"
    chown "$owner" "$dir"
    chmod 755 "$dir"
    had_index=no
    if [ -e "$dir/funcs.txt" ]; then
        had_index=yes
        cat "$dir/funcs.txt" >"$work/before"
    fi

    (cd "$dir" && as_nobody "${options[@]}" extra.c >"$work/stdout" 2>"$work/stderr")
    status=$?
    [ "$status" = 1 ] || fail "$label: exit status $status, expected 1"
    expect_same_bytes /dev/null "$work/stdout" "$label: standard output"
    expect_same_bytes "$work/refused-stderr" "$work/stderr" "$label: standard error"
    if [ "$had_index" = yes ]; then
        expect_same_bytes "$work/before" "$dir/funcs.txt" "$label: funcs.txt"
    else
        [ ! -e "$dir/funcs.txt" ] || fail "$label: funcs.txt was created"
    fi
    expect_same_bytes <(printf 'x\n') "$work/roots-file" "$label: the file the link leads to"
    expect_no_temporary_file "$dir" "$label"
done

# Written but never read: replaced; the new index has the bits that the
# umask leaves of 0666, since no file was read.
dir=$work/write-only
mkdir "$dir"
printf '%s' "$source_text" >"$dir/extra.c"
printf '%s' "$old_text" >"$dir/funcs.txt"
chown nobody "$dir" "$dir/funcs.txt"
chmod 200 "$dir/funcs.txt"
(cd "$dir" && as_nobody extra.c >/dev/null) || fail "an index that cannot be read was not replaced"
[ "$(stat -c '%a %u' "$dir/funcs.txt")" = "$(printf '%o' $((0666 & ~0$(umask)))) $nobody" ] ||
    fail "the replaced index has the bits and owner $(stat -c '%a %u' "$dir/funcs.txt")"
expect_same_bytes <(printf '\r\nextra.c:\r\n\tsetup                       8;\r\n') "$dir/funcs.txt" \
    "the replaced index"

# Read and written: -a appends.
chmod 600 "$dir/funcs.txt"
(cd "$dir" && as_nobody -a extra.c >/dev/null) || fail "-a on a readable index failed"
expect_same_bytes \
    <(printf '\r\nextra.c:\r\n\tsetup                       8;\r\n\r\nextra.c:\r\n\tsetup                       8;\r\n') \
    "$dir/funcs.txt" "the appended index"
echo "passed"
