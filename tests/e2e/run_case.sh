#!/usr/bin/env bash
# Runs one end-to-end case directory and compares every output byte for byte.
#
# A case directory holds:
#   cmd              line 1: mkxref or defjump; each further line: one argument
#   in/              (optional) files copied into the fresh working directory
#   setup            (optional) bash script run in the working directory first,
#                    with CASE_DIR naming the case directory and MKXREF,
#                    DEFJUMP and EDITOR_PROGRAM commands that run the programs
#                    (through the runner, if any); files that several cases
#                    use stand in ../../fixtures
#   env              (optional) NAME=VALUE lines for the program's environment;
#                    @EDITOR@ stands for the fake editor's path, @WORK@ for the
#                    working directory (LANG, LC_ALL and LC_CTYPE are unset
#                    first, so the console is not UTF-8 unless env sets one)
#   stdin            (optional) the program's standard input (else /dev/null)
#   cwd              (optional) line 1: the subdirectory of the working
#                    directory that the program runs in (made if missing)
#   expected/stdout  expected standard output (missing: empty)
#   expected/stdout-text  (in place of expected/stdout) line 1: the name of a
#                    file in tests/e2e/texts, a text that several cases share
#                    (the usage and help texts), which is the expected stdout
#   expected/stderr  expected standard error (missing: empty)
#   expected/status  expected exit status (missing: 0)
#   expected/files/  each file compared with the same path in the working
#                    directory after the run; in editor-argv.txt the editor's
#                    path is written as @EDITOR@
#   expected/absent  (optional) paths that must not exist after the run
#                    (mkxref's temporary files, .funcs.txt.*, never may)
#   expected.win32/  (optional) replaces expected/ as a whole under
#                    --platform win32, for a case whose outcome differs there
#                    beyond the console's line ends
#   Expected console texts end their lines with LF, as the POSIX build writes
#   them. Under --platform win32 without expected.win32/, each LF of the
#   expected stdout and stderr stands for CR LF (the Windows console's line
#   end); the files are compared as they are. A shared text NAME in
#   tests/e2e/texts has its Windows form, when it differs, in NAME.win32.
#   skip-on          (optional) platform names (posix, win32) the case does not
#                    apply to
#
# Under --platform win32 the programs are Windows programs run by the runner
# (Wine): each is started through --starter with one command tail, the further
# lines of cmd joined by one blank, just as the POSIX build joins its argv (so
# the tail is the same on both; a program that takes its words from the C
# runtime gets them split at blanks by Windows' rules); the paths put in for
# @EDITOR@ and @WORK@ are Windows paths (Z:\ is /).
# Exit status: 0 passed, 1 failed, 2 a broken case, 77 the case does not
# apply to this platform (reported by CTest as skipped).
# Set XREF_UPDATE_GOLDEN=1 to write the actual outputs into expected/ instead
# of comparing (then check every byte of them by hand).
set -u

mkxref="" defjump="" editor="" runner="" starter="" platform=posix
while [ $# -gt 1 ]; do
    case "$1" in
    --mkxref) mkxref=$2; shift 2 ;;
    --defjump) defjump=$2; shift 2 ;;
    --editor) editor=$2; shift 2 ;;
    --runner) runner=$2; shift 2 ;;
    --platform) platform=$2; shift 2 ;;
    --starter) starter=$2; shift 2 ;;
    *) break ;;
    esac
done
case_dir=$(cd "$1" && pwd)
name=$(basename "$case_dir")

if [ -f "$case_dir/skip-on" ] && grep -qx "$platform" "$case_dir/skip-on"; then
    echo "$name: does not apply to $platform"
    exit 77
fi

expected_dir=$case_dir/expected
if [ "$platform" = win32 ] && [ -d "$case_dir/expected.win32" ]; then
    expected_dir=$case_dir/expected.win32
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

# The names a program of the tested build uses for the fake editor and the
# working directory.
editor_name=$editor work_name=$work
windows_path() { # absolute POSIX path
    printf 'Z:%s' "${1//\//\\}"
}
if [ "$platform" = win32 ]; then
    editor_name=$(windows_path "$editor")
    work_name=$(windows_path "$work")
fi

environment=(-u DEFJUMPEDIT -u FAKE_EDITOR_STATUS -u LC_ALL -u LC_CTYPE -u LANG)
if [ -f "$case_dir/env" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line//@EDITOR@/$editor_name}
        line=${line//@WORK@/$work_name}
        environment+=("$line")
    done <"$case_dir/env"
fi

stdin_file=/dev/null
[ -f "$case_dir/stdin" ] && stdin_file="$case_dir/stdin"

if [ -f "$case_dir/setup" ]; then
    # A setup script runs the programs by these names, the runner included.
    setup_mkxref=$mkxref setup_defjump=$defjump setup_editor=$editor
    if [ -n "$runner" ]; then
        mkdir "$out/bin"
        for tool in "mkxref=$mkxref" "defjump=$defjump" "editor=$editor"; do
            printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "${tool#*=}" >"$out/bin/${tool%%=*}"
            chmod +x "$out/bin/${tool%%=*}"
        done
        setup_mkxref=$out/bin/mkxref setup_defjump=$out/bin/defjump setup_editor=$out/bin/editor
    fi
    (cd "$work" && CASE_DIR=$case_dir MKXREF=$setup_mkxref DEFJUMP=$setup_defjump \
        EDITOR_PROGRAM=$setup_editor bash "$case_dir/setup") ||
        { echo "$name: setup failed"; exit 2; }
fi

run_dir=$work
if [ -f "$case_dir/cwd" ]; then
    run_dir=$work/$(head -n 1 "$case_dir/cwd")
    mkdir -p "$run_dir"
fi

# defjump looks for funcs.txt upwards from its directory: where the case
# has none on the way up to the working directory, one that lies above it
# (left in the temporary directory by someone) would be taken.
index_in_case() {
    local dir=$run_dir
    while :; do
        [ -e "$dir/funcs.txt" ] || [ -L "$dir/funcs.txt" ] && return 0
        [ "$dir" = "$work" ] && return 1
        dir=$(dirname "$dir")
    done
}
if [ "${cmd_lines[0]}" = defjump ] && ! index_in_case; then
    above=$(dirname "$work")
    while :; do
        if [ -e "$above/funcs.txt" ] || [ -L "$above/funcs.txt" ]; then
            echo "$name: skipped, $above/funcs.txt lies above the working directory"
            exit 77
        fi
        [ "$above" = / ] && break
        above=$(dirname "$above")
    done
fi

if [ "$platform" = win32 ]; then
    # One command tail, as typed after the program name at the prompt.
    tail_text=""
    [ ${#arguments[@]} -gt 0 ] && tail_text=$(IFS=' '; printf '%s' "${arguments[*]}")
    command=("$starter" "$(windows_path "$program")" "$tail_text")
else
    command=("$program" "${arguments[@]}")
fi
# shellcheck disable=SC2086 # the runner may be several words
(cd "$run_dir" && env "${environment[@]}" $runner "${command[@]}" \
    <"$stdin_file" >"$out/stdout" 2>"$out/stderr")
echo $? >"$out/status"

if [ "$run_dir" != "$work" ] && [ -f "$run_dir/editor-argv.txt" ]; then
    mv "$run_dir/editor-argv.txt" "$work/editor-argv.txt"
fi
if [ -f "$work/editor-argv.txt" ]; then
    argv_text=$(cat "$work/editor-argv.txt"; echo x)
    argv_text=${argv_text%x}
    printf '%s' "${argv_text//"$editor_name"/@EDITOR@}" >"$work/editor-argv.txt"
fi

texts_dir=$(cd "$(dirname "$0")/texts" && pwd)
expected_stdout=$expected_dir/stdout
expected_stderr=$expected_dir/stderr
if [ -f "$expected_dir/stdout-text" ]; then
    expected_stdout=$texts_dir/$(head -n 1 "$expected_dir/stdout-text")
fi
# The Windows console's line end is CR LF: the expected console texts of a
# case without expected.win32 are compared in that form.
if [ "$platform" = win32 ] && [ "$expected_dir" = "$case_dir/expected" ] &&
    [ "${XREF_UPDATE_GOLDEN:-0}" != 1 ]; then
    windows_form() { # expected-file converted-file
        if [ -f "$1.win32" ]; then
            cp "$1.win32" "$2"
        elif [ -f "$1" ]; then
            perl -pe 's/\n/\r\n/' "$1" >"$2"
        fi
    }
    windows_form "$expected_stdout" "$out/expected-stdout"
    windows_form "$expected_stderr" "$out/expected-stderr"
    expected_stdout=$out/expected-stdout expected_stderr=$out/expected-stderr
fi

if [ "${XREF_UPDATE_GOLDEN:-0}" = 1 ]; then
    mkdir -p "$expected_dir"
    for stream in stdout stderr; do
        # A shared text is not written over from one case.
        [ "$stream" = stdout ] && [ -f "$expected_dir/stdout-text" ] && continue
        if [ -s "$out/$stream" ]; then
            cp "$out/$stream" "$expected_dir/$stream"
        else
            rm -f "$expected_dir/$stream"
        fi
    done
    if [ "$(cat "$out/status")" = 0 ]; then
        rm -f "$expected_dir/status"
    else
        cp "$out/status" "$expected_dir/status"
    fi
    if [ -d "$expected_dir/files" ]; then
        (cd "$expected_dir/files" && find . -type f) | while read -r file; do
            if [ -f "$work/$file" ]; then cp "$work/$file" "$expected_dir/files/$file"; fi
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

compare "$expected_stdout" "$out/stdout" stdout
compare "$expected_stderr" "$out/stderr" stderr
expected_status=0
[ -f "$expected_dir/status" ] && expected_status=$(cat "$expected_dir/status")
actual_status=$(cat "$out/status")
if [ "$expected_status" != "$actual_status" ]; then
    echo "--- $name: exit status $actual_status, expected $expected_status"
    failed=1
fi
if [ -d "$expected_dir/files" ]; then
    while read -r file; do
        if [ ! -f "$work/$file" ]; then
            echo "--- $name: $file was not written"
            failed=1
        else
            cmp -s "$expected_dir/files/$file" "$work/$file" ||
                show_difference "$expected_dir/files/$file" "$work/$file" "$file"
        fi
    done < <(cd "$expected_dir/files" && find . -type f | sed 's|^\./||')
fi
if [ -f "$expected_dir/absent" ]; then
    while IFS= read -r file; do
        [ -z "$file" ] && continue
        if [ -e "$work/$file" ] || [ -L "$work/$file" ]; then
            echo "--- $name: $file exists but should not"
            failed=1
        fi
    done <"$expected_dir/absent"
fi

# mkxref leaves no temporary index or lock file behind, whatever the outcome.
left=$(cd "$work" && find . -maxdepth 1 -name '.funcs.txt.*' | sed 's|^\./||')
if [ -n "$left" ]; then
    echo "--- $name: left behind: $left"
    failed=1
fi

[ $failed = 0 ] && echo "$name: passed"
exit $failed
