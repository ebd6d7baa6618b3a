#!/usr/bin/env bash
# File names that funcs.txt cannot hold (a blank, TAB, CR, LF or Ctrl-Z would
# not read back): typed as a word, such a name is "can't process NAME" after
# its progress line, status 1, the index as it was; matched by a wildcard it
# is left out with a warning on standard error, written before anything else;
# a wildcard whose every match is left out stays as the word. Other control
# bytes (ESC, DEL) are held: funcs.txt keeps them as they are, while the
# console shows every control byte as ^ and a letter, and pads by what it
# shows.
set -u
export LC_ALL=C
source "$(dirname "$0")/../index_checks.sh" "$@"

# A name as the console shows it.
shown() { # name
    local name=$1 out="" i character code
    for ((i = 0; i < ${#name}; i++)); do
        character=${name:i:1}
        code=$(printf '%d' "'$character")
        if [ "$code" -lt 32 ] || [ "$code" = 127 ]; then
            # shellcheck disable=SC2059 # the format is the octal escape
            out+="^$(printf "\\$(printf '%03o' $((code ^ 64)))")"
        else
            out+=$character
        fi
    done
    printf '%s' "$out"
}
progress() { # name i n
    printf '%30s: %3d of %3d files\n' "$(shown "$1")" "$2" "$3"
}
warning() { # name
    printf "%s: warning: left out; funcs.txt can't hold this file name\n" "$(shown "$1")"
}
section() { # name (defining setup on line 8)
    printf '\r\n%s:\r\n\tsetup                       8;\r\n' "$1"
}

source_text=$'\n\n\n\n\n\nvoid\nsetup(void)\n{\n}\n'
old_text=$'\r\nold.c:\r\n\told                         3;\r\n'

# Runs mkxref in a fresh directory holding good.c and a file of the name
# given, with an old index, and compares every output with the expected
# files in $work/expected-* (funcs.txt missing: the old index).
check() { # label name argument...
    local label=$1 name=$2
    shift 2
    local dir
    dir=$(mktemp -d "$work/case.XXXXXX")
    printf '%s' "$source_text" >"$dir/good.c"
    printf '%s' "$source_text" >"$dir/$name"
    printf '%s' "$old_text" >"$dir/funcs.txt"
    [ -f "$work/expected-index" ] || printf '%s' "$old_text" >"$work/expected-index"
    (cd "$dir" && run_mkxref "$@" >"$work/stdout" 2>"$work/stderr")
    local status=$?
    [ "$status" = "$(cat "$work/expected-status")" ] || fail "$label: exit status $status"
    expect_same_bytes "$work/expected-stdout" "$work/stdout" "$label: standard output"
    expect_same_bytes "$work/expected-stderr" "$work/stderr" "$label: standard error"
    expect_same_bytes "$work/expected-index" "$dir/funcs.txt" "$label: funcs.txt"
    expect_no_temporary_file "$dir" "$label"
    rm -f "$work"/expected-*
}

for byte in ' ' $'\t' $'\r' $'\n' $'\x1a'; do
    name="a${byte}b.c"
    label="a name with byte $(printf '%d' "'$byte")"

    # Typed (in quotes, as the shell hands them on).
    { printf 'Creating funcs.txt...\n'; progress good.c 1 2; progress "$name" 2 2; } \
        >"$work/expected-stdout"
    printf "can't process %s\n" "$(shown "$name")" >"$work/expected-stderr"
    echo 1 >"$work/expected-status"
    check "$label, typed" "$name" good.c "'$name'"

    # Matched by a wildcard with good.c: left out.
    { printf 'Creating funcs.txt...\n'; progress good.c 1 1; } >"$work/expected-stdout"
    warning "$name" >"$work/expected-stderr"
    echo 0 >"$work/expected-status"
    section good.c >"$work/expected-index"
    check "$label, matched by *.c" "$name" '*.c'

    # The only match of its wildcard: the word stays.
    { printf 'Creating funcs.txt...\n'; progress 'a*' 1 1; } >"$work/expected-stdout"
    { warning "$name"; printf "can't process a*\n"; } >"$work/expected-stderr"
    echo 1 >"$work/expected-status"
    check "$label, the only match of a*" "$name" 'a*'
done

# Held: shown with ^, written as they are.
for byte in $'\e' $'\x7f' $'\x01'; do
    name="e${byte}[31mred.c"
    label="a name with $(shown "$byte")"
    { printf 'Creating funcs.txt...\n'; progress "$name" 1 1; } >"$work/expected-stdout"
    : >"$work/expected-stderr"
    echo 0 >"$work/expected-status"
    section "$name" >"$work/expected-index"
    check "$label, typed" "$name" "$name"

    { printf 'Creating funcs.txt...\n'; progress "$name" 1 1; } >"$work/expected-stdout"
    : >"$work/expected-stderr"
    echo 0 >"$work/expected-status"
    section "$name" >"$work/expected-index"
    check "$label, matched by e*" "$name" 'e*'
done
echo "passed"
