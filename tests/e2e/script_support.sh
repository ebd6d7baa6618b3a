# Shared by the scripted checks: the arguments that CTest gives them
# (--mkxref PATH --defjump PATH --editor PATH --runner PREFIX, and
# --make-index PATH) into the variables mkxref, defjump, editor, runner and
# make_index, and polling with a time limit (wait_until, which calls the
# script's own fail). Source it with the script's arguments. make_index lays
# out an index from lines "FILE:" and "NAME LINE" on its standard input (see
# tests/reference/make_index.cpp).
mkxref="" defjump="" editor="" runner="" make_index=""
while [ $# -gt 0 ]; do
    case "$1" in
    --mkxref) mkxref=$2; shift 2 ;;
    --defjump) defjump=$2; shift 2 ;;
    --editor) editor=$2; shift 2 ;;
    --runner) runner=$2; shift 2 ;;
    --make-index) make_index=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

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
