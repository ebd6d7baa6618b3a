# Shared by the scripts that drive Vim and Emacs (scripts/editors_*.sh).
# Source it after script_support.sh or tmux_session.sh. It sets have_vim and
# have_emacs (1 when the editor is installed) and editors_dir (the editor
# files under test), and skips the test (status 77) for a Windows build of
# the programs or when neither editor is installed.
case "$defjump" in
*.exe) echo "skipped: the editors here are POSIX programs"; exit 77 ;;
esac
have_vim=0 have_emacs=0
command -v vim >/dev/null 2>&1 && have_vim=1
command -v emacs >/dev/null 2>&1 && have_emacs=1
if [ $have_vim = 0 ] && [ $have_emacs = 0 ]; then
    echo "skipped: neither vim nor emacs is installed"
    exit 77
fi
editors_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../editors" && pwd)
