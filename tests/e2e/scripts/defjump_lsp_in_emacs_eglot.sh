#!/usr/bin/env bash
# defjump-lsp driven by a real Emacs with eglot, in batch mode, set up as the
# README says (eglot-server-programs): from a file two directories below
# funcs.txt, xref's definitions of a name with one definition and of one with
# two, and its apropos (workspace symbols: at the entry's line, whose text
# xref shows as the summary). What xref gets is written into a file that is
# compared whole.
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
server="$(dirname "$defjump")/defjump-lsp"

if ! command -v emacs >/dev/null 2>&1; then
    echo "skipped: emacs is not installed (Debian package emacs-nox)"
    exit 77
fi
# -q, not -Q: Debian's site start-up puts its elpa packages (eglot) on the
# load-path.
if ! HOME=/nonexistent emacs --batch -q --eval "(require 'eglot)" >/dev/null 2>&1; then
    echo "skipped: eglot is not installed (Debian package elpa-eglot)"
    exit 77
fi
if [ ! -x "$server" ]; then
    echo "skipped: no defjump-lsp beside defjump (the server is built for POSIX systems only)"
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree/src/deep" "$tree/lib" "$work/home"
cat >"$tree/src/deep/main.c" <<'EOF'
int main(void)
{
    return parse_args(1, 2) + parse_line(0);
}
EOF
printf 'static int\nparse_args(int a,\n           int b)\n{\n    return a + b;\n}\n' >"$tree/lib/args.c"
printf 'int parse_line(char *s)\n{\n    return 0;\n}\n' >"$tree/lib/one.c"
printf '\n\nint\nparse_line(int n) { return n; }\n' >"$tree/lib/two.c"
# shellcheck disable=SC2086 # the runner may be several words
(cd "$tree" && $runner "$mkxref" src/deep/main.c lib/args.c lib/one.c lib/two.c >/dev/null) ||
    fail "mkxref failed"

cat >"$work/test.el" <<'EOF'
(require 'eglot)
(require 'xref)
(require 'project)
(setq tree (file-name-as-directory (getenv "TREE")))
(setq out nil)
(defun say (text) (push text out))
(defun finish (status)
  (with-temp-file (getenv "OUT") (insert (mapconcat #'identity (reverse out) "\n") "\n"))
  (kill-emacs status))
;; The tree is the project, with no version control behind it.
(add-hook 'project-find-functions (lambda (_dir) (cons 'transient tree)))
;; As the README sets it up.
(add-to-list 'eglot-server-programs `(c-mode . (,(getenv "SERVER"))))
(defun place (item)
  (let ((location (xref-item-location item)))
    (format "%s:%d:%d" (file-relative-name (xref-location-group location) tree)
            (xref-location-line location) (xref-file-location-column location))))
(condition-case problem
    (progn
      (find-file (concat tree "src/deep/main.c"))
      (apply #'eglot (eglot--guess-contact))
      (let ((tries 0))
        (while (and (not (eglot-current-server)) (< tries 100))
          (accept-process-output nil 0.1)
          (setq tries (1+ tries))))
      (unless (eglot-current-server) (error "eglot did not connect"))
      (dolist (spot '(("parse_args" 3 15) ("parse_line" 3 34)))
        (goto-char (point-min))
        (forward-line (1- (nth 1 spot)))
        (move-to-column (nth 2 spot))
        (say (format "%s: %s" (car spot)
                     (mapconcat #'place
                                (xref-backend-definitions
                                 'eglot (xref-backend-identifier-at-point 'eglot))
                                " "))))
      (say (format "apropos prs: %s"
                   (mapconcat (lambda (item) (concat (string-trim (xref-item-summary item)) "@" (place item)))
                              (xref-backend-apropos 'eglot "prs") " ")))
      (eglot-shutdown (eglot-current-server))
      (finish 0))
  (error (say (format "error: %S" problem)) (finish 1)))
EOF

TREE=$tree SERVER=$server OUT=$work/answers.txt HOME=$work/home \
    timeout 120 emacs --batch -q -l "$work/test.el" >"$work/emacs.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "emacs ended with status $status: $(tail -n 20 "$work/emacs.log")"

cat >"$work/expected.txt" <<'EOF'
parse_args: lib/args.c:2:0
parse_line: lib/one.c:1:4 lib/two.c:4:0
apropos prs: int b)@lib/args.c:3:0 int parse_line(char *s)@lib/one.c:1:0 parse_line(int n) { return n; }@lib/two.c:4:0
EOF
if ! diff -u "$work/expected.txt" "$work/answers.txt"; then
    fail "eglot's answers differ from the expected ones"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "defjump-lsp answers Emacs's eglot as expected"
