# Shared by the scripts in scripts/ that check what becomes of funcs.txt when
# a run of mkxref fails, is interrupted or meets another one. Source it with
# the script's arguments (--mkxref PATH --defjump PATH --editor PATH --runner
# PREFIX). It sets mkxref, defjump, editor and runner, skips the test (status
# 77) for a Windows build, and gives a work directory ($work, removed at the
# end; a script may add to $cleanup_commands), failing with a message, polling
# with a time limit, source files and the checks that several scripts make.

source "$(dirname "${BASH_SOURCE[0]}")/script_support.sh" "$@"
case "$mkxref" in
*.exe)
    echo "skipped: the checks need a POSIX build"
    exit 77
    ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-index.XXXXXX")
cleanup_commands=()
cleanup() {
    local command job
    for job in $(jobs -p); do
        kill "$job" 2>/dev/null
    done
    cd / || return
    for command in "${cleanup_commands[@]}"; do
        eval "$command"
    done
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $1"
    exit 1
}

# Runs mkxref (through the runner) with the arguments given.
run_mkxref() {
    # shellcheck disable=SC2086 # the runner may be several words
    $runner "$mkxref" "$@"
}

# Writes count small C files f0001.c ... into the directory, each defining
# one function.
make_sources() { # directory count
    local i
    mkdir -p "$1"
    for i in $(seq -f '%04g' 1 "$2"); do
        printf 'int\nfunction_%s(void)\n{\n    return 0;\n}\n' "$i" >"$1/f$i.c"
    done
}

# The temporary files of mkxref in a directory (their names begin with
# ".funcs.txt.").
temporary_files() { # directory
    (cd "$1" && find . -maxdepth 1 -name '.funcs.txt.*' | sed 's|^\./||')
}

expect_no_temporary_file() { # directory label
    local left
    left=$(temporary_files "$1")
    [ -z "$left" ] || fail "$2: a temporary file was left behind: $left"
}

expect_same_bytes() { # expected actual label
    # The expected bytes may come from a pipe, which can be read only once.
    cat "$1" >"$work/expected-bytes"
    cmp -s "$work/expected-bytes" "$2" || {
        echo "--- $3 differs (expected, then actual, as od -c):"
        diff <(od -An -c "$work/expected-bytes") <(od -An -c "$2") | head -n 20
        fail "$3"
    }
}

# True while the process is blocked writing into a full pipe.
blocked_on_pipe() { # pid
    local wchan
    wchan=$(cat "/proc/$1/wchan" 2>/dev/null) || return 1
    case "$wchan" in
    *pipe_write*) return 0 ;;
    0 | "")
        # The kernel does not tell: a sleeping process that has created its
        # temporary file is taken as blocked.
        [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = S ]
        ;;
    *) return 1 ;;
    esac
}

# Runs mkxref in the current directory with the arguments given and expects
# it to fail with the message given (with its CR LF) and status 1, leaving
# funcs.txt byte for byte as $work/old-index and no temporary file. Its
# standard output must be the beginning of the file given: the progress lines
# of a whole run, up to the failure (or /dev/null when it fails before the
# first).
expect_failure() { # label message expected-stdout argument...
    local label=$1 message=$2 whole_stdout=$3
    shift 3
    run_mkxref "$@" >"$work/stdout" 2>"$work/stderr"
    local status=$?
    [ "$status" = 1 ] || fail "$label: exit status $status, expected 1"
    printf '%s\n' "$message" >"$work/expected-stderr"
    expect_same_bytes "$work/expected-stderr" "$work/stderr" "$label: standard error"
    if [ "$whole_stdout" != /dev/null ] && [ ! -s "$work/stdout" ]; then
        fail "$label: no progress line before the failure"
    fi
    local size
    size=$(stat -c %s "$work/stdout")
    head -c "$size" "$whole_stdout" >"$work/expected-stdout"
    expect_same_bytes "$work/expected-stdout" "$work/stdout" "$label: standard output"
    expect_same_bytes "$work/old-index" funcs.txt "$label: funcs.txt"
    expect_no_temporary_file . "$label"
}

# Starts mkxref in the background with the arguments given, its standard
# output a pipe that nobody reads ($work/pipe, held open for reading and
# writing on descriptor 3 of this shell, so that mkxref's writes fill it and
# then wait) and its standard error $work/stderr, and waits until it is
# blocked there. Sets blocked_pid. Job control (set -m) should be on, so that
# the run does not start with SIGINT ignored.
start_blocked_on_pipe() { # label argument...
    local label=$1
    shift
    rm -f "$work/pipe"
    mkfifo "$work/pipe"
    exec 3<>"$work/pipe"
    # shellcheck disable=SC2086 # the runner may be several words
    $runner "$mkxref" "$@" >"$work/pipe" 2>"$work/stderr" 3>&- &
    blocked_pid=$!
    wait_until "$label to fill the pipe" blocked_on_pipe "$blocked_pid"
}

# Lets the run that start_blocked_on_pipe started go on: a reader in the
# background copies the pipe to the file given, and this shell lets go of
# descriptor 3. The reader opens the pipe before the shell lets go of it:
# in between, a pipe with no reader would fail mkxref's write, and a reader
# opening it after mkxref had ended would wait in open() for ever. Sets
# reader_pid.
release_blocked_pipe() { # output file
    exec 4<"$work/pipe"
    cat <&4 >"$1" 3>&- 4<&- &
    reader_pid=$!
    exec 3>&- 4<&-
}
