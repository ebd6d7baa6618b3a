#!/usr/bin/env bash
# The option words of both programs, as a table: each row runs one program on
# its words in a directory holding a.c and funcs.txt, and compares the whole
# standard output, standard error and exit status. USAGE and HELP stand for
# the shared texts of tests/e2e/texts.
set -u

source "$(dirname "$0")/../script_support.sh" "$@"
case "$mkxref" in
*.exe) echo "skipped: the table runs the POSIX programs"; exit 77 ;;
esac
texts=$(cd "$(dirname "$0")/../texts" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/option-words.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expand_text() { # USAGE, HELP or a printf text
    case "$1" in
    USAGE) cat "$texts/mkxref-usage.txt" ;;
    HELP) cat "$texts/defjump-help.txt" ;;
    *) printf '%b' "$1" ;;
    esac
}

# program | words (separated by '|') | status | stdout | stderr
rows=(
    "mkxref|-h|0|USAGE|"
    "mkxref|--help|0|USAGE|"
    "mkxref|a.c|-x|--help|0|USAGE|"
    "mkxref|--version|0|mkxref 2.0.0\n|"
    "mkxref|-j|--version|0|mkxref 2.0.0\n|"
    "mkxref|-ah|a.c|1|USAGE|"
    "mkxref|--|a.c|1|USAGE|"
    "mkxref|-x|a.c|1|USAGE|"
    "mkxref|-j0|a.c|1|USAGE|"
    "mkxref|-j|a.c|1|USAGE|"
    "mkxref|a.c|-j|1|USAGE|"
    "mkxref|-j8a|a.c|1|USAGE|"
    "mkxref|-j8|a.c|0|Creating funcs.txt...\n                           a.c:   1 of   1 files\n|"
    "mkxref|-j|8|a.c|0|Creating funcs.txt...\n                           a.c:   1 of   1 files\n|"
    "mkxref|-aj99|a.c|0|Appending to funcs.txt...\n                           a.c:   1 of   1 files\n|"
    "mkxref|-a|1|USAGE|"
    "mkxref|-au|a.c|1|USAGE|"
    "mkxref|-u|a.c|-a|1|USAGE|"
    "mkxref|-uj|2|a.c|0|Updating funcs.txt...\n                           a.c:   1 of   1 files\n|"
    "mkxref|-u|0|Updating funcs.txt...\n                           a.c:   1 of   1 files\n|"
    "mkxref|-u|--help|0|USAGE|"
    "defjump|-?|0|HELP|"
    "defjump|-h|0|HELP|"
    "defjump|--help|0|HELP|"
    "defjump|--version|0|defjump 2.0.0\n|"
    "defjump|-h|x|0|HELP|defjump: wrong number of arguments\n"
    "defjump|-l|f|0|a.c:1:f\n|"
    "defjump|-l|-h|1||defjump: no match for -h in funcs.txt\n"
    "defjump|-help|1||defjump: missing environment variable DEFJUMPEDIT\n"
)
for row in "${rows[@]}"; do
    IFS='|' read -r -a fields <<<"$row|END"
    program=${fields[0]}
    count=${#fields[@]}
    stderr_text=${fields[count - 2]}
    stdout_text=${fields[count - 3]}
    status=${fields[count - 4]}
    words=("${fields[@]:1:count-5}")
    printf 'int f(void) {}\n' >a.c
    printf '\r\na.c:\r\n\tf                           1;\r\n' >funcs.txt
    case "$program" in
    mkxref) binary=$mkxref ;;
    defjump) binary=$defjump ;;
    esac
    # shellcheck disable=SC2086 # the runner may be several words
    env -u DEFJUMPEDIT $runner "$binary" "${words[@]}" >stdout 2>stderr
    actual=$?
    label="$program ${words[*]}"
    [ "$actual" = "$status" ] || fail "$label: exit status $actual, expected $status"
    expand_text "$stdout_text" >expected-stdout
    expand_text "$stderr_text" >expected-stderr
    cmp -s expected-stdout stdout || fail "$label: standard output: $(od -c stdout | head -n 5)"
    cmp -s expected-stderr stderr || fail "$label: standard error: $(od -c stderr | head -n 5)"
done
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "passed: ${#rows[@]} rows"
