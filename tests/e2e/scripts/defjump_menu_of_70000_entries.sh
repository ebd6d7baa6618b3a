#!/usr/bin/env bash
# A menu of 70,000 entries: every entry can be chosen, the last one included
# (a number is never reduced to 16 bits), and a number past the last entry is
# an invalid choice. The whole menu is compared byte for byte.
set -u

# The shared helpers of the scripts (no terminal is needed here).
session_name=defjump-long-menu
required_tools=""
source "$(dirname "$0")/../tmux_session.sh" "$@"

# One section per 1000 entries, the names f1 to f70000 on lines 1 to 70000.
awk 'BEGIN { for (s = 0; s < 70; s++) {
                 print "src" s ".c:"
                 for (i = 1; i <= 1000; i++) print "f" (s * 1000 + i), s * 1000 + i } }' |
    "$make_index" >"$work/funcs.txt"
for s in $(seq 0 69); do
    : >"$work/src$s.c"
done
awk 'BEGIN { printf "which one? (CR to exit)\n"
             for (n = 1; n <= 70000; n++)
                 printf "\t%3d: %20s in %-30s\n", n, "f" n, "src" int((n - 1) / 1000) ".c"
             printf "\nenter number: " }' >"$work/menu"

run() { # answers
    rm -f "$work/editor-argv.txt"
    printf '%s' "$1" >"$work/stdin"
    # shellcheck disable=SC2086 # the runner may be several words
    (cd "$work" && DEFJUMPEDIT="$editor %s -l%d" $runner "$defjump" 'f*' \
        <stdin >stdout 2>stderr)
    echo $? >"$work/status"
}

run $'70000\n'
cmp -s "$work/menu" "$work/stdout" || fail "the menu differs from the expected one"
[ ! -s "$work/stderr" ] || fail "standard error: $(head -c 200 "$work/stderr")"
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status"), expected 0"
printf 'argv[0]=%s\nargv[1]=src69.c\nargv[2]=-l70000\n' "$editor" >"$work/expected-argv"
cmp -s "$work/expected-argv" "$work/editor-argv.txt" ||
    fail "the editor's arguments differ: $(cat "$work/editor-argv.txt" 2>/dev/null)"

run $'70001\n4465\n'
{ cat "$work/menu"; printf '\ninvalid choice\n'; cat "$work/menu"; } >"$work/expected-stdout"
cmp -s "$work/expected-stdout" "$work/stdout" || fail "70001 was not an invalid choice"
printf 'argv[0]=%s\nargv[1]=src4.c\nargv[2]=-l4465\n' "$editor" >"$work/expected-argv"
cmp -s "$work/expected-argv" "$work/editor-argv.txt" ||
    fail "the editor's arguments differ: $(cat "$work/editor-argv.txt" 2>/dev/null)"

echo "passed"
