#!/usr/bin/env bash
# Runs a Windows program under Wine:  wine-run.sh STATE_DIR PROGRAM [ARGUMENT...]
#                   or only prepares:  wine-run.sh STATE_DIR --prepare
#       or stops the kept wineserver:  wine-run.sh STATE_DIR --stop
#
# STATE_DIR holds the Wine prefix and the home directory that Wine writes
# into. The prefix is made on first use, once: tests start in parallel, and
# parallel first runs in a fresh prefix race and write notices. A wineserver
# is kept running, since starting one with Wine's own services costs seconds
# per run: after --prepare until --stop, else until 60 seconds after its last
# client. The server and those services are started here with their standard
# streams on /dev/null, so that they never hold a test's output pipe open.
set -u
if [ $# -lt 2 ] || ! mkdir -p "$1" || ! state=$(cd "$1" && pwd) || [ -z "$state" ]; then
    echo "usage: wine-run.sh STATE_DIR PROGRAM [ARGUMENT...] | --prepare | --stop" >&2
    exit 125
fi
shift

# Debian's wine64 package alone: no wine, wineboot or wineserver on the PATH.
wine=${XREF_WINE:-/usr/lib/wine/wine64}
wineserver=${XREF_WINESERVER:-/usr/lib/wine/wineserver64}
export WINEPREFIX=$state/prefix
export HOME=$state/home
export WINEDEBUG=-all
# No menu entries for the desktop, no offer to install Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

if [ "${1:-}" = --stop ]; then
    "$wineserver" -k 2>/dev/null
    exit 0
fi

mkdir -p "$HOME"
exec 9>"$state/lock"
flock 9
if [ ! -f "$state/ready" ]; then
    rm -rf "$WINEPREFIX"
    if ! "$wine" wineboot.exe --init </dev/null >"$state/wineboot.log" 2>&1 9>&-; then
        echo "wine-run.sh: wineboot --init failed, see $state/wineboot.log" >&2
        exit 125
    fi
    "$wineserver" -w 9>&-
    touch "$state/ready"
fi
persistence=-p60
if [ "${1:-}" = --prepare ]; then
    # A server left from an earlier run may end at any time: start afresh.
    "$wineserver" -k 2>/dev/null 9>&- && "$wineserver" -w 9>&-
    persistence=-p
fi
# wineserver exits at once with status 2 when a server for the prefix runs.
# (Nothing started here keeps the lock's descriptor.)
if "$wineserver" "$persistence" </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&-
fi
flock -u 9
exec 9>&-

if [ "${1:-}" = --prepare ]; then
    exit 0
fi
exec "$wine" "$@"
