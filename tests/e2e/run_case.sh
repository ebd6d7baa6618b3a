#!/usr/bin/env bash
# Runs one end-to-end case directory and compares every output byte for byte.
#
# A case directory holds:
#   cmd              line 1: mkxref or defjump; each further line: one argument
#   in/              (optional) files copied into the fresh working directory
#   setup            (optional) bash script run in the working directory first,
#                    with CASE_DIR naming the case directory
#   env              (optional) NAME=VALUE lines for the program's environment;
#                    @EDITOR@ stands for the fake editor's path, @WORK@ for the
#                    working directory
#   stdin            (optional) the program's standard input (else /dev/null)
#   expected/stdout  expected standard output (missing: empty)
#   expected/stderr  expected standard error (missing: empty)
#   expected/status  expected exit status (missing: 0)
#   expected/files/  each file compared with the same path in the working
#                    directory after the run; in editor-argv.txt the editor's
#                    path is written as @EDITOR@
#   expected/absent  (optional) paths that must not exist after the run
#   skip-on          (optional) platform names (posix, win32) the case does not
#                    apply to
# Set XREF_UPDATE_GOLDEN=1 to write the actual outputs into expected/ instead
# of comparing (then check every byte of them by hand).
set -u

mkxref="" defjump="" editor="" runner="" platform=posix
while [ $# -gt 1 ]; do
    case "$1" in
    --mkxref) mkxref=$2; shift 2 ;;
    --defjump) defjump=$2; shift 2 ;;
    --editor) editor=$2; shift 2 ;;
    --runner) runner=$2; shift 2 ;;
    --platform) platform=$2; shift 2 ;;
    *) break ;;
    esac
done
case_dir=$(cd "$1" && pwd)
name=$(basename "$case_dir")

if [ -f "$case_dir/skip-on" ] && grep -qx "$platform" "$case_dir/skip-on"; then
    echo "$name: does not apply to $platform"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-e2e.XXXXXX")
out=$(mktemp -d "${TMPDIR:-/tmp}/xref-out.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$out"' EXIT

if [ -d "$case_dir/in" ]; then
    cp -a "$case_dir/in/." "$work/"
fi

mapfile -t cmd_lines <"$case_dir/cmd"
case "${cmd_lines[0]}" in
mkxref) program=$mkxref ;;
defjump) program=$defjump ;;
*) echo "$name: unknown program '${cmd_lines[0]}'"; exit 2 ;;
esac
arguments=("${cmd_lines[@]:1}")

environment=(-u DEFJUMPEDIT -u FAKE_EDITOR_STATUS)
if [ -f "$case_dir/env" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line//@EDITOR@/$editor}
        line=${line//@WORK@/$work}
        environment+=("$line")
    done <"$case_dir/env"
fi

stdin_file=/dev/null
[ -f "$case_dir/stdin" ] && stdin_file="$case_dir/stdin"

if [ -f "$case_dir/setup" ]; then
    (cd "$work" && CASE_DIR=$case_dir MKXREF=$mkxref DEFJUMP=$defjump EDITOR_PROGRAM=$editor \
        bash "$case_dir/setup") ||
        { echo "$name: setup failed"; exit 2; }
fi

# shellcheck disable=SC2086 # the runner may be several words
(cd "$work" && env "${environment[@]}" $runner "$program" "${arguments[@]}" \
    <"$stdin_file" >"$out/stdout" 2>"$out/stderr")
echo $? >"$out/status"

if [ -f "$work/editor-argv.txt" ]; then
    argv_text=$(cat "$work/editor-argv.txt"; echo x)
    argv_text=${argv_text%x}
    printf '%s' "${argv_text//"$editor"/@EDITOR@}" >"$work/editor-argv.txt"
fi

if [ "${XREF_UPDATE_GOLDEN:-0}" = 1 ]; then
    mkdir -p "$case_dir/expected"
    for stream in stdout stderr; do
        if [ -s "$out/$stream" ]; then
            cp "$out/$stream" "$case_dir/expected/$stream"
        else
            rm -f "$case_dir/expected/$stream"
        fi
    done
    if [ "$(cat "$out/status")" = 0 ]; then
        rm -f "$case_dir/expected/status"
    else
        cp "$out/status" "$case_dir/expected/status"
    fi
    if [ -d "$case_dir/expected/files" ]; then
        (cd "$case_dir/expected/files" && find . -type f) | while read -r file; do
            if [ -f "$work/$file" ]; then cp "$work/$file" "$case_dir/expected/files/$file"; fi
        done
    fi
    echo "$name: updated"
    exit 0
fi

failed=0
show_difference() { # expected actual label
    echo "--- $name: $3 differs (expected, then actual, as od -c):"
    diff <(od -An -c "$1") <(od -An -c "$2") | head -n 40
    failed=1
}

compare() { # expected-or-missing actual label
    local expected=$1 actual=$2 label=$3
    if [ -f "$expected" ]; then
        cmp -s "$expected" "$actual" || show_difference "$expected" "$actual" "$label"
    elif [ -s "$actual" ]; then
        show_difference /dev/null "$actual" "$label"
    fi
}

compare "$case_dir/expected/stdout" "$out/stdout" stdout
compare "$case_dir/expected/stderr" "$out/stderr" stderr
expected_status=0
[ -f "$case_dir/expected/status" ] && expected_status=$(cat "$case_dir/expected/status")
actual_status=$(cat "$out/status")
if [ "$expected_status" != "$actual_status" ]; then
    echo "--- $name: exit status $actual_status, expected $expected_status"
    failed=1
fi
if [ -d "$case_dir/expected/files" ]; then
    while read -r file; do
        if [ ! -f "$work/$file" ]; then
            echo "--- $name: $file was not written"
            failed=1
        else
            cmp -s "$case_dir/expected/files/$file" "$work/$file" ||
                show_difference "$case_dir/expected/files/$file" "$work/$file" "$file"
        fi
    done < <(cd "$case_dir/expected/files" && find . -type f | sed 's|^\./||')
fi
if [ -f "$case_dir/expected/absent" ]; then
    while IFS= read -r file; do
        [ -z "$file" ] && continue
        if [ -e "$work/$file" ] || [ -L "$work/$file" ]; then
            echo "--- $name: $file exists but should not"
            failed=1
        fi
    done <"$case_dir/expected/absent"
fi

[ $failed = 0 ] && echo "$name: passed"
exit $failed
