#!/usr/bin/env bash
# Checks what a user gets from an install: the manual pages render without
# warnings, `cmake --install` puts exactly the programs, their compressed
# pages, the documents and the editor files under the prefix, and the Debian
# package that CPack makes holds exactly those files under /usr and passes
# lintian with no error. A check whose tool is missing is skipped with a
# message; the others still run.
#
# Usage: install_and_package.sh --source-dir DIR --build-dir DIR
#            [--cxx-runtime static|shared]
# (static: the programs have the C++ runtime linked in, so the package
# depends on the C library alone).
set -u

source_dir="" build_dir="" cxx_runtime=shared
while [ $# -gt 0 ]; do
    case "$1" in
    --source-dir) source_dir=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --cxx-runtime) cxx_runtime=$2; shift 2 ;;
    *) echo "unknown argument: $1"; exit 2 ;;
    esac
done
if [ -z "$source_dir" ] || [ -z "$build_dir" ]; then
    echo "usage: $0 --source-dir DIR --build-dir DIR"
    exit 2
fi

pages=(mkxref.1 defjump.1)
# The language server is built on POSIX systems only.
have_server=0
if [ -x "$build_dir/defjump-lsp" ]; then
    have_server=1
    pages+=(defjump-lsp.1)
fi
required_sections=(NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS
    EXAMPLES LIMITS SECURITY "WINDOWS BUILD")
required_pattern=$(IFS='|'; echo "${required_sections[*]}")
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/xref-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Compares the sorted lines of file actual with the expected lines given as
# arguments; prints both lists on a difference.
expect_list() {
    local what=$1 actual=$2
    shift 2
    printf '%s\n' "$@" | LC_ALL=C sort >"$work/expected.list"
    LC_ALL=C sort "$actual" >"$work/actual.list"
    if ! cmp -s "$work/expected.list" "$work/actual.list"; then
        fail "$what differs from the expected list"
        diff -u "$work/expected.list" "$work/actual.list"
    fi
}

# Runs a program in the work directory with no input; writes its output and
# its exit status into the file out.
answer() {
    local out=$1
    shift
    (cd "$work" && "$@" </dev/null >"$out" 2>&1)
    echo "status $?" >>"$out"
}

# 1. The manual pages render without a single warning, through groff and
# through man as a user reads them.
if command -v groff >/dev/null; then
    for page in "${pages[@]}"; do
        if ! groff -man -ww -z "$build_dir/man/$page" >"$work/groff.out" 2>&1 ||
            [ -s "$work/groff.out" ]; then
            fail "groff -man -ww -z $page"
            cat "$work/groff.out"
        fi
    done
else
    echo "SKIP: groff is not installed; the pages were not rendered by groff"
fi
if command -v man >/dev/null; then
    for page in "${pages[@]}"; do
        if ! MANWIDTH=80 man --warnings -l "$build_dir/man/$page" >"$work/page.txt" \
            2>"$work/man.err" || [ -s "$work/man.err" ]; then
            fail "man --warnings -l $page"
            cat "$work/man.err"
        else
            # The sections every page must have, in this order.
            grep -x -E "$required_pattern" "$work/page.txt" >"$work/sections"
            printf '%s\n' "${required_sections[@]}" >"$work/sections.expected"
            if ! cmp -s "$work/sections.expected" "$work/sections"; then
                fail "the sections of $page are not the required ones"
                diff -u "$work/sections.expected" "$work/sections"
            fi
        fi
    done
else
    echo "SKIP: man is not installed; the pages were not rendered by man"
fi

# 2. The install tree: exactly the programs, the compressed pages, the
# documents and the editor files, each as it was built or as it stands in
# the sources, the programs the ones that were built, and the editor files
# loaded by Vim and Emacs from there.
prefix="$work/prefix"
if ! cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    fail "cmake --install"
    cat "$work/install.log"
else
    (cd "$prefix" && find . ! -type d | sed 's|^\./||') >"$work/installed.list"
    server_files=()
    if [ $have_server = 1 ]; then
        server_files=(bin/defjump-lsp share/man/man1/defjump-lsp.1.gz)
    fi
    expect_list "installed file list" "$work/installed.list" "${server_files[@]}" \
        bin/defjump bin/mkxref share/man/man1/defjump.1.gz share/man/man1/mkxref.1.gz \
        share/vim/vimfiles/plugin/defjump.vim share/vim/vimfiles/autoload/defjump.vim \
        share/vim/vimfiles/doc/defjump.txt \
        share/vim/vimfiles/doc/tags share/emacs/site-lisp/defjump.el \
        share/doc/defjump-tools/README.md share/doc/defjump-tools/copyright \
        share/doc/defjump-tools/changelog.gz
    for page in "${pages[@]}"; do
        gzip -dc "$prefix/share/man/man1/$page.gz" | cmp -s "$build_dir/man/$page" - ||
            fail "installed $page.gz differs from the built man/$page"
    done
    gzip -dc "$prefix/share/doc/defjump-tools/changelog.gz" |
        cmp -s "$source_dir/packaging/changelog" - ||
        fail "installed changelog.gz differs from packaging/changelog"
    for pair in editors/vim/plugin/defjump.vim:share/vim/vimfiles/plugin/defjump.vim \
        editors/vim/autoload/defjump.vim:share/vim/vimfiles/autoload/defjump.vim \
        editors/vim/doc/defjump.txt:share/vim/vimfiles/doc/defjump.txt \
        editors/vim/doc/tags:share/vim/vimfiles/doc/tags \
        editors/emacs/defjump.el:share/emacs/site-lisp/defjump.el \
        README.md:share/doc/defjump-tools/README.md \
        packaging/copyright:share/doc/defjump-tools/copyright; do
        cmp -s "$source_dir/${pair%%:*}" "$prefix/${pair#*:}" ||
            fail "installed ${pair#*:} differs from ${pair%%:*}"
    done
    if command -v vim >/dev/null; then
        vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$prefix/share/vim/vimfiles" \
            '+runtime plugin/defjump.vim' '+if exists(":Defjump") == 2 | qall! | else | cquit | endif' \
            </dev/null >/dev/null 2>&1 || fail "vim does not take :Defjump from the installed plugin"
        # The functions come from the installed autoload file.
        vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$prefix/share/vim/vimfiles" \
            '+if defjump#literal("a*") ==# "a\\*" | qall! | else | cquit | endif' \
            </dev/null >/dev/null 2>&1 || fail "vim does not load defjump#tagfunc's autoload file"
        # The help file is found by its tags, as :help defjump finds it.
        vim -N -u NONE -i NONE -es --cmd "set runtimepath^=$prefix/share/vim/vimfiles" \
            '+help defjump' '+if expand("%:t") ==# "defjump.txt" | qall! | else | cquit | endif' \
            </dev/null >/dev/null 2>&1 || fail "vim's :help defjump does not open the installed help"
        # The tags shipped are the ones helptags makes of the help file.
        mkdir -p "$work/helptags" && cp "$source_dir/editors/vim/doc/defjump.txt" "$work/helptags/"
        vim -N -u NONE -i NONE -es "+helptags $work/helptags" '+qall!' </dev/null >/dev/null 2>&1
        cmp -s "$work/helptags/tags" "$source_dir/editors/vim/doc/tags" ||
            fail "editors/vim/doc/tags is not what :helptags makes of defjump.txt"
    else
        echo "SKIP: vim is not installed; the plugin was not loaded"
    fi
    if command -v emacs >/dev/null; then
        emacs --batch -Q -L "$prefix/share/emacs/site-lisp" \
            --eval "(progn (require 'defjump) (unless (and (commandp 'defjump) (fboundp 'defjump-xref-backend)) (kill-emacs 1)))" \
            </dev/null >/dev/null 2>&1 || fail "emacs does not take defjump from the installed file"
    else
        echo "SKIP: emacs is not installed; defjump.el was not loaded"
    fi
    # The installed programs are the built ones: each answers exactly as the
    # built one does (mkxref without arguments with its usage text, defjump
    # -? with its help text).
    answer "$work/built.mkxref" "$build_dir/mkxref"
    answer "$work/installed.mkxref" "$prefix/bin/mkxref"
    answer "$work/built.defjump" "$build_dir/defjump" '-?'
    answer "$work/installed.defjump" "$prefix/bin/defjump" '-?'
    programs=(mkxref defjump)
    if [ $have_server = 1 ]; then
        answer "$work/built.defjump-lsp" "$build_dir/defjump-lsp" --version
        answer "$work/installed.defjump-lsp" "$prefix/bin/defjump-lsp" --version
        programs+=(defjump-lsp)
    fi
    for program in "${programs[@]}"; do
        cmp -s "$work/built.$program" "$work/installed.$program" ||
            fail "installed bin/$program answers otherwise than the built one"
    done
fi

# 3. The Debian package: its name, version and maintainer, and exactly the
# install tree's files under /usr (with the directories that hold them).
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "SKIP: cpack or dpkg-deb is not installed; no package was built"
elif [ ! -f "$build_dir/CPackConfig.cmake" ]; then
    echo "SKIP: the build has no CPack configuration (a cross build); no package was built"
else
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
    if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" \
        >"$work/cpack.log" 2>&1; then
        fail "cpack -G DEB"
        cat "$work/cpack.log"
    else
        shopt -s nullglob
        debs=("$work/package"/*.deb)
        shopt -u nullglob
        if [ ${#debs[@]} -ne 1 ]; then
            fail "cpack made ${#debs[@]} .deb files instead of one"
            cat "$work/cpack.log"
        else
            deb=${debs[0]}
            arch=$(dpkg-deb -f "$deb" Architecture)
            [ "$(basename "$deb")" = "defjump-tools_${version}_${arch}.deb" ] ||
                fail "package file name $(basename "$deb")"
            [ "$(dpkg-deb -f "$deb" Package)" = defjump-tools ] ||
                fail "Package field: $(dpkg-deb -f "$deb" Package)"
            [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
                fail "Version field: $(dpkg-deb -f "$deb" Version), project version $version"
            [[ "$(dpkg-deb -f "$deb" Maintainer)" =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] ||
                fail "Maintainer field is not of the form 'Name <address>': $(dpkg-deb -f "$deb" Maintainer)"
            # The dependencies come from dpkg-shlibdeps, when it is there.
            if command -v dpkg-shlibdeps >/dev/null; then
                depends=$(dpkg-deb -f "$deb" Depends)
                case "$cxx_runtime:$depends" in
                static:*libstdc++*) fail "Depends field names the C++ runtime: $depends" ;;
                static:*libc6*) ;;
                shared:*libc6*libstdc++6*) ;;
                *) fail "Depends field lacks libc6 or, with a shared C++ runtime, libstdc++6: $depends" ;;
                esac
            else
                echo "SKIP: dpkg-shlibdeps is not installed; the package has no Depends field"
            fi
            # The path is the last field of each line of the listing.
            dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/package.list"
            server_files=()
            if [ $have_server = 1 ]; then
                server_files=(./usr/bin/defjump-lsp ./usr/share/man/man1/defjump-lsp.1.gz)
            fi
            expect_list "package file list" "$work/package.list" "${server_files[@]}" \
                ./usr/ ./usr/bin/ ./usr/bin/defjump ./usr/bin/mkxref \
                ./usr/share/ ./usr/share/man/ ./usr/share/man/man1/ \
                ./usr/share/man/man1/defjump.1.gz ./usr/share/man/man1/mkxref.1.gz \
                ./usr/share/vim/ ./usr/share/vim/vimfiles/ ./usr/share/vim/vimfiles/plugin/ \
                ./usr/share/vim/vimfiles/plugin/defjump.vim ./usr/share/vim/vimfiles/autoload/ \
                ./usr/share/vim/vimfiles/autoload/defjump.vim ./usr/share/vim/vimfiles/doc/ \
                ./usr/share/vim/vimfiles/doc/defjump.txt ./usr/share/vim/vimfiles/doc/tags \
                ./usr/share/emacs/ ./usr/share/emacs/site-lisp/ ./usr/share/emacs/site-lisp/defjump.el \
                ./usr/share/doc/ ./usr/share/doc/defjump-tools/ ./usr/share/doc/defjump-tools/README.md \
                ./usr/share/doc/defjump-tools/copyright ./usr/share/doc/defjump-tools/changelog.gz
            # lintian, Debian's own check of a package: no error.
            if command -v lintian >/dev/null; then
                lintian --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1
                if grep -q '^E: ' "$work/lintian.out"; then
                    fail "lintian reports errors"
                    grep '^E: ' "$work/lintian.out"
                fi
            else
                echo "SKIP: lintian is not installed; the package was not checked by it"
            fi
        fi
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install and package checks passed"
