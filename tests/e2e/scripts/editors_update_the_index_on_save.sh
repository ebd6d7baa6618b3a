#!/usr/bin/env bash
# After a write of a .c or .h file, Vim (editors/vim) and Emacs (editors/emacs)
# run mkxref -u NAME in the background in the file's true directory, when
# the nearest funcs.txt at or above it has a section for the file. The mkxref
# here is a stand-in that records its directory and arguments, once the
# editor has gone on past the write (it waits for a file that the editor
# writes after the write: an editor that waited for it would hang). The
# writes, in one session of each editor:
#   - src/a.c, indexed as src/a.c: a.c, in src/;
#   - src/b.c, indexed as ./src//b.c: the same spelling mkxref -u takes;
#   - src/abs.c, indexed by its absolute name: that name;
#   - src/-dash.c and src/br[1].c: ./-dash.c, and 'br[1].c' quoted (mkxref's
#     own command line takes a word beginning with - for options and one
#     with [ ] for a wildcard);
#   - src/a.c through a linked directory: in the true directory;
#   - lib/c.c, indexed in the top's funcs.txt but not in the nearer
#     lib/funcs.txt; src/new.c, not indexed; src/notes.txt; a file outside
#     the tree; a file whose index is larger than 64 MiB (it is not read);
#     src/a.c with the update turned off: nothing.
# Then what mkxref says: its messages are shown (its wait for another run
# is not), and a failure that it says nothing of is told with its status.
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
source "$(dirname "$0")/../editor_support.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/defjump-update.XXXXXX")
work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $1"
    exit 1
}

tree=$work/tree
mkdir -p "$tree/src" "$tree/lib" "$work/outside" "$work/bin"
for name in a b abs -dash 'br[1]' new; do
    printf 'int f(void)\n{\n}\n' >"$tree/src/$name.c"
done
printf 'notes\n' >"$tree/src/notes.txt"
printf 'int g(void)\n{\n}\n' >"$tree/lib/c.c"
printf 'int h(void)\n{\n}\n' >"$work/outside/x.c"
ln -s "$tree/src" "$work/link"
# Each section holds one entry, f at line 1.
sections() { # heading...
    for heading in "$@"; do
        printf '%s:\nf 1\n' "$heading"
    done | "$make_index"
}
sections src/a.c ./src//b.c "$tree/src/abs.c" src/-dash.c 'src/br[1].c' lib/c.c src/notes.txt \
    >"$tree/funcs.txt"
sections lib/other.c >"$tree/lib/funcs.txt"
mkdir "$work/big"
printf 'int f(void)\n{\n}\n' >"$work/big/x.c"
sections x.c >"$work/big/funcs.txt"
truncate -s 65M "$work/big/funcs.txt"

# The stand-in mkxref: once the editor has written the file "released", a
# line: its directory and each argument, behind a '|'.
cat >"$work/bin/mkxref-stand-in" <<EOF
#!/bin/sh
for _ in \$(seq 1 300); do
    [ -e "$work/released" ] && break
    sleep 0.1
done
printf '%s' "\$PWD" >>"$work/runs"
printf '|%s' "\$@" >>"$work/runs"
printf '\n' >>"$work/runs"
EOF
chmod +x "$work/bin/mkxref-stand-in"
# A stand-in that complains of a.c and fails on b.c without a word.
cat >"$work/bin/mkxref-complains" <<'EOF'
#!/bin/sh
if [ "$2" = a.c ]; then
    echo 'waiting for another mkxref in this directory' >&2
    echo "a.c:1: warning: unclosed '{'; the rest of the file is not indexed" >&2
    exit 1
fi
exit 2
EOF
chmod +x "$work/bin/mkxref-complains"
printf '%s\n' "mkxref: a.c:1: warning: unclosed '{'; the rest of the file is not indexed" \
    "mkxref -u b.c: exit status 2" >"$work/said.expected"

# The files written, in order; the update turned off before the last.
writes=("$tree/src/a.c" "$tree/src/b.c" "$tree/src/abs.c" "$tree/src/-dash.c"
    "$tree/src/br[1].c" "$work/link/a.c" "$tree/lib/c.c" "$tree/src/new.c"
    "$tree/src/notes.txt" "$work/outside/x.c" "$work/big/x.c" "$tree/src/a.c")
printf '%s\n' "${writes[@]}" >"$work/writes"
printf '%s\n' "$tree/src|-u|a.c" "$tree/src|-u|b.c" "$tree/src|-u|$tree/src/abs.c" \
    "$tree/src|-u|./-dash.c" "$tree/src|-u|'br[1].c'" "$tree/src|-u|a.c" >"$work/runs.expected"

# expect_runs LABEL: the runs recorded are the expected ones, and the editor
# went on past each write.
expect_runs() {
    if ! diff "$work/runs.expected" "$work/runs"; then
        fail "$1: mkxref -u ran otherwise"
    fi
    [ "$(cat "$work/told")" = "went on after every write" ] || fail "$1: $(cat "$work/told")"
    diff "$work/said.expected" "$work/said" || fail "$1: mkxref's messages were shown otherwise"
    rm -f "$work/runs" "$work/told" "$work/released" "$work/said"
}

if [ $have_vim = 1 ]; then
    cat >"$work/writes.vim" <<VIM
let g:defjump_mkxref = '$work/bin/mkxref-stand-in'
runtime plugin/defjump.vim
" Waits until no update is under way, for at most 30 seconds.
function! s:wait() abort
  for i in range(600)
    if !defjump#updating()
      return 1
    endif
    sleep 50m
  endfor
  return 0
endfunction
let s:told = 'went on after every write'
let s:writes = readfile('$work/writes')
for s:i in range(len(s:writes))
  let s:file = s:writes[s:i]
  if s:i == len(s:writes) - 1
    let g:defjump_update = 0
  endif
  execute 'edit' fnameescape(s:file)
  call setline(1, 'int f(int a)')
  write
  call writefile([], '$work/released')
  if !s:wait()
    let s:told = 'a run did not end after writing ' . s:file
  endif
  call delete('$work/released')
endfor
call writefile([s:told], '$work/told')
let g:defjump_update = 1
let g:defjump_mkxref = '$work/bin/mkxref-complains'
messages clear
for s:file in ['$tree/src/a.c', '$tree/src/b.c']
  execute 'edit' s:file
  write
  call s:wait()
endfor
sleep 100m
call writefile(filter(split(execute('messages'), "\n"), 'v:val =~# "^mkxref"'), '$work/said')
qall!
VIM
    (cd "$work" && vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$editors_dir/vim" \
        -S "$work/writes.vim" </dev/null)
    expect_runs "vim"
fi

if [ $have_emacs = 1 ]; then
    cat >"$work/writes.el" <<EL
(setq defjump-mkxref-program "$work/bin/mkxref-stand-in")
(defun wait-for-runs ()
  "Waits until no process runs, for at most 30 seconds."
  (let ((tries 600))
    (while (and (> tries 0) (seq-some #'process-live-p (process-list)))
      (accept-process-output nil 0.05)
      (setq tries (1- tries)))
    (> tries 0)))
(let* ((told "went on after every write")
       (writes (with-temp-buffer
                 (insert-file-contents "$work/writes")
                 (split-string (buffer-string) "\n" t)))
       (count 0))
  (dolist (file writes)
    (setq count (1+ count))
    (when (= count (length writes))
      (setq defjump-update-on-save nil))
    (find-file file)
    (insert "/* edited */\n")
    (save-buffer)
    (write-region "" nil "$work/released")
    (unless (wait-for-runs)
      (setq told (concat "a run did not end after writing " file)))
    (delete-file "$work/released"))
  (write-region told nil "$work/told"))
(setq defjump-update-on-save t
      defjump-mkxref-program "$work/bin/mkxref-complains")
(with-current-buffer "*Messages*" (let ((inhibit-read-only t)) (erase-buffer)))
(dolist (file '("$tree/src/a.c" "$tree/src/b.c"))
  (find-file file)
  (insert "/* edited */\n")
  (save-buffer)
  (wait-for-runs))
(with-current-buffer "*Messages*"
  (write-region (concat (mapconcat #'identity
                                   (seq-filter (lambda (line) (string-prefix-p "mkxref" line))
                                               (split-string (buffer-string) "\n"))
                                   "\n")
                        "\n")
                nil "$work/said"))
EL
    (cd "$work" && emacs -Q --batch -l "$editors_dir/emacs/defjump.el" -l "$work/writes.el") ||
        fail "emacs could not write the files"
    expect_runs "emacs"
fi
echo "passed (vim: $have_vim, emacs: $have_emacs)"
