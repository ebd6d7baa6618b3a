# Shared by the terminal tests in scripts/: a private tmux server, a work
# directory, polling with a time limit, and the screen as text. Source it
# after setting session_name (a word) and, if wanted, capture_options (for
# example -N to keep trailing blanks).
: "${capture_options:=}"

work=$(mktemp -d "${TMPDIR:-/tmp}/$session_name.XXXXXX")
server="$session_name-$$"
cleanup() {
    tmux -L "$server" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

screen() {
    # shellcheck disable=SC2086 # the options may be several words or none
    tmux -L "$server" capture-pane -p $capture_options
}

fail() {
    echo "FAILED: $1"
    echo "--- screen:"
    screen 2>/dev/null
    exit 1
}

# Polls until the command succeeds; fails after about 30 seconds.
wait_until() { # description command...
    local description=$1
    shift
    for _ in $(seq 1 300); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    fail "timed out waiting for $description"
}
