#!/usr/bin/env bash
# What mkxref does with each kind of thing named funcs.txt, with and without
# -a: a symbolic link is replaced by the new index and never written through
# (whatever it leads to, or when it leads nowhere); a named pipe and a device
# are replaced, and with -a refused at once, as is a link to a directory; a
# directory itself is refused. "Refused" is "can't open funcs.txt" before any
# progress line, status 1, with everything as it was. Then the permission
# bits: with -a the new index has those of the file it copies (the one a link
# leads to), otherwise 0666 less the umask.
set -u
source "$(dirname "$0")/../index_checks.sh" "$@"

source_text=$'\n\n\n\n\n\nvoid\nsetup(void)\n{\n}\n'
# The file outside/keys: an index of the user's own kept elsewhere.
keys_text=$'\r\nkeys.c:\r\n\tkey                         1;\r\n'

# The new section of extra.c, and the console texts, as a plain run gives them.
mkdir "$work/plain"
printf '%s' "$source_text" >"$work/plain/extra.c"
(cd "$work/plain" && run_mkxref extra.c >"$work/creating-stdout") || fail "the plain run failed"
cp "$work/plain/funcs.txt" "$work/section"
rm "$work/plain/funcs.txt"
(cd "$work/plain" && run_mkxref -a extra.c >"$work/appending-stdout") || fail "the -a run failed"
printf "can't open funcs.txt\n" >"$work/refused-stderr"

# Each row: a label; the option (- for none); the outcome (replaced or
# refused); and the setup, run in a fresh directory that holds extra.c and
# beside it the directory outside/ with the file keys.
rows=(
    "link to a file|-|replaced|ln -s ../outside/keys funcs.txt"
    "link to a file|-a|replaced|ln -s ../outside/keys funcs.txt"
    "dangling link|-|replaced|ln -s ../outside/new-keys funcs.txt"
    "dangling link|-a|replaced|ln -s ../outside/new-keys funcs.txt"
    "named pipe|-|replaced|mkfifo funcs.txt"
    "named pipe|-a|refused|mkfifo funcs.txt"
    "link to a named pipe|-a|refused|mkfifo ../outside/pipe && ln -s ../outside/pipe funcs.txt"
    "link to a device|-|replaced|ln -s /dev/null funcs.txt"
    "link to a device|-a|refused|ln -s /dev/null funcs.txt"
    "link to a directory|-|replaced|ln -s ../outside funcs.txt"
    "link to a directory|-a|refused|ln -s ../outside funcs.txt"
    "directory|-|refused|mkdir funcs.txt"
    "directory|-a|refused|mkdir funcs.txt"
)

row_number=0
for row in "${rows[@]}"; do
    IFS='|' read -r what option outcome setup <<<"$row"
    row_number=$((row_number + 1))
    options=()
    [ "$option" != - ] && options=("$option")
    label="funcs.txt a $what, mkxref ${options[*]:+${options[*]} }extra.c"
    dir=$work/row$row_number/project
    mkdir -p "$dir" "$work/row$row_number/outside"
    printf '%s' "$keys_text" >"$work/row$row_number/outside/keys"
    cp "$work/row$row_number/outside/keys" "$work/keys-before"
    printf '%s' "$source_text" >"$dir/extra.c"
    (cd "$dir" && eval "$setup") || fail "$label: setup failed"

    # A run that waited for a pipe's writer would hang: give it 20 seconds.
    # shellcheck disable=SC2086 # the runner may be several words
    (cd "$dir" && timeout 20 $runner "$mkxref" "${options[@]}" extra.c \
        >"$work/stdout" 2>"$work/stderr")
    status=$?
    if [ "$outcome" = refused ]; then
        [ "$status" = 1 ] || fail "$label: exit status $status, expected 1"
        expect_same_bytes /dev/null "$work/stdout" "$label: standard output"
        expect_same_bytes "$work/refused-stderr" "$work/stderr" "$label: standard error"
        case "$what" in
        "named pipe") [ -p "$dir/funcs.txt" ] || fail "$label: the pipe is gone" ;;
        directory) [ -d "$dir/funcs.txt" ] && [ ! -L "$dir/funcs.txt" ] ||
            fail "$label: the directory is gone" ;;
        *) [ -L "$dir/funcs.txt" ] || fail "$label: the link is gone" ;;
        esac
    else
        [ "$status" = 0 ] || fail "$label: exit status $status, expected 0"
        expected_stdout=$work/creating-stdout
        expected_index=$work/section
        if [ "$option" = -a ]; then
            expected_stdout=$work/appending-stdout
            if [ "$what" = "link to a file" ]; then
                cat "$work/keys-before" "$work/section" >"$work/expected-index"
                expected_index=$work/expected-index
            fi
        fi
        expect_same_bytes "$expected_stdout" "$work/stdout" "$label: standard output"
        expect_same_bytes /dev/null "$work/stderr" "$label: standard error"
        [ -f "$dir/funcs.txt" ] && [ ! -L "$dir/funcs.txt" ] ||
            fail "$label: funcs.txt is not a regular file of its own"
        expect_same_bytes "$expected_index" "$dir/funcs.txt" "$label: funcs.txt"
    fi
    expect_same_bytes "$work/keys-before" "$work/row$row_number/outside/keys" \
        "$label: the file the link leads to"
    [ ! -e "$work/row$row_number/outside/new-keys" ] ||
        fail "$label: the file behind the dangling link was created"
    [ "$(cd "$work/row$row_number/outside" && find . -mindepth 1 ! -name pipe)" = ./keys ] ||
        fail "$label: something was written beside the file the link leads to"
    expect_no_temporary_file "$dir" "$label"
done

# Permission bits.
bits_of() { # path
    stat -c %a "$1"
}
dir=$work/bits
mkdir "$dir"
printf '%s' "$source_text" >"$dir/extra.c"
cd "$dir" || fail "no directory for the permission bits"
from_umask=$(printf '%o' $((0666 & ~0$(umask))))
for bits in 640 600 664 751; do
    for option in "" -a; do
        run_mkxref extra.c >/dev/null || fail "the index was not written"
        chmod "$bits" funcs.txt
        # shellcheck disable=SC2086 # no option is no argument
        run_mkxref $option extra.c >/dev/null || fail "mkxref $option with bits $bits failed"
        expected=$from_umask
        [ "$option" = -a ] && expected=$bits
        [ "$(bits_of funcs.txt)" = "$expected" ] ||
            fail "mkxref $option: funcs.txt with bits $bits has $(bits_of funcs.txt) now"
    done
done
for option in "" -a; do
    printf '%s' "$keys_text" >"$work/owner-only"
    chmod 600 "$work/owner-only"
    rm -f funcs.txt
    ln -s "$work/owner-only" funcs.txt
    # shellcheck disable=SC2086 # no option is no argument
    run_mkxref $option extra.c >/dev/null || fail "mkxref $option over a link was not written"
    expected=$from_umask
    [ "$option" = -a ] && expected=600
    [ "$(bits_of funcs.txt)" = "$expected" ] ||
        fail "mkxref $option: the link's file had bits 600, the new index $(bits_of funcs.txt)"
done
for mask in 022 027 002 077; do
    for option in "" -a; do
        rm -f funcs.txt
        # shellcheck disable=SC2086 # no option is no argument
        (umask "$mask" && run_mkxref $option extra.c >/dev/null) || fail "umask $mask: run failed"
        expected=$(printf '%o' $((0666 & ~0$mask)))
        [ "$(bits_of funcs.txt)" = "$expected" ] ||
            fail "umask $mask, mkxref $option: a new index has bits $(bits_of funcs.txt)"
    done
done
echo "passed"
