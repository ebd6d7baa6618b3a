# Shared by the terminal tests in scripts/. Source it with the script's
# arguments (--mkxref PATH --defjump PATH --editor PATH --runner PREFIX) after
# setting session_name (a word), required_tools (the commands the test needs)
# and, if wanted, capture_options (for example -N to keep trailing blanks).
# It sets mkxref, defjump, editor and runner, skips the test (status 77) when
# it cannot run here, and gives a private tmux server, a work directory,
# polling with a time limit, and the screen as text.
: "${capture_options:=}"

source "$(dirname "${BASH_SOURCE[0]}")/script_support.sh" "$@"

case "$defjump" in
*.exe)
    echo "skipped: a Windows build of defjump runs in no POSIX terminal"
    exit 77
    ;;
esac
for tool in $required_tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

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
