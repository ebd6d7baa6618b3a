" autoload/defjump.vim: the work behind plugin/defjump.vim (see :help defjump).
"
" defjump runs in the directory of the current file (Vim's current directory
" for a buffer without a name) and the names it lists are joined to the true
" name of that directory, so that Vim can be started anywhere. Its list is
" taken apart here and handed on as quickfix items or tags, never as lines
" for 'errorformat', which would expand $VARIABLES and ~ in a file name.
" defjump itself refuses the names that are no local regular files (a ':' in
" a component, as Vim's archive and network plugins match).

" How many lines above an entry's line its name is looked for.
let s:lines_above = 10

" The largest index read to decide whether a written file has a section in
" it, three times the Linux kernel's: a larger one is not read (a funcs.txt
" from elsewhere could be of any size), and no update runs.
let s:index_limit = 64 * 1024 * 1024

" The messages of defjump that say only that it has nothing for a name: the
" tag function then leaves the name to Vim's own tags.
let s:nothing_found = '\v^defjump: %(no match for .* in funcs\.txt|can''t open funcs\.txt)$'

function! s:program(name) abort
  " A relative path is taken from Vim's current directory, not from the
  " directory that the program runs in.
  return a:name =~# '/' ? fnamemodify(a:name, ':p') : a:name
endfunction

" The word as a pattern that matches only itself.
function! defjump#literal(word) abort
  return escape(a:word, '\*?[')
endfunction

" The directory defjump runs in: the current file's, or Vim's current
" directory for a buffer without a name (or one whose directory is gone).
function! s:directory() abort
  let name = expand('%:p')
  let directory = name ==# '' ? getcwd() : fnamemodify(name, ':h')
  return isdirectory(directory) ? directory : getcwd()
endfunction

" Runs defjump -l on pattern in the current file's directory:
" {'directory': its true name, 'lines': the list, 'messages': what it wrote
" on standard error, 'status': its exit status}.
function! s:run(pattern) abort
  let directory = s:directory()
  let errors = tempname()
  let command = 'cd ' . shellescape(directory) . ' && '
        \ . shellescape(s:program(g:defjump_program)) . ' -l ' . shellescape(a:pattern)
        \ . ' 2>' . shellescape(errors)
  let lines = systemlist(command)
  let status = v:shell_error
  let messages = filereadable(errors) ? readfile(errors) : []
  call delete(errors)
  return {'directory': resolve(directory), 'lines': lines, 'messages': messages,
        \ 'status': status}
endfunction

" The matches of a run: {'file': the name joined to the directory, 'line':
" the entry's line, 'name': the function}, for the lines of the form
" FILE:LINE:NAME.
function! s:matches(run) abort
  let matches = []
  for line in a:run.lines
    let parts = matchlist(line, '\v^(.+):(-?\d+):(\w+)$')
    if empty(parts)
      continue
    endif
    let file = parts[1] =~# '^/' ? parts[1] : a:run.directory . '/' . parts[1]
    call add(matches, {'file': simplify(file), 'line': str2nr(parts[2]), 'name': parts[3]})
  endfor
  return matches
endfunction

" The name Vim is given for a file: relative to Vim's current directory when
" the file is below it, with ./ in front of a name that then begins with '-',
" '+' or '~'. Vim would shorten an absolute name below its directory itself,
" in the quickfix window, and "~/x.c" or "-x.c" would then reach the commands
" that use % as the home directory's file or an option.
function! s:vim_name(file) abort
  let directory = getcwd()
  let directory .= directory =~# '/$' ? '' : '/'
  if stridx(a:file, directory) != 0
    return a:file
  endif
  let name = strpart(a:file, strlen(directory))
  return name =~# '^[-+~]' ? './' . name : name
endfunction

function! s:show(messages, highlight) abort
  if empty(a:messages)
    return
  endif
  execute 'echohl' a:highlight
  echomsg join(a:messages, ' ')
  echohl None
endfunction

" Where name stands on line as the name of a definition (as a whole word,
" then blanks and TABs, then '(' or the line's end, one CR in front of the
" end allowed): its byte index, or -1.
function! s:name_column(line, name) abort
  let at = stridx(a:line, a:name)
  while at >= 0
    let after = at + strlen(a:name)
    if (at == 0 || a:line[at - 1] !~# '\w') && strpart(a:line, after) =~# "^[ \t]*\\%((\\|\r\\=$\\)"
      return at
    endif
    let at = stridx(a:line, a:name, at + 1)
  endwhile
  return -1
endfunction

" The landing place of name for an entry at entry_line: of the lines
" entry_line, entry_line - 1, ..., entry_line - 10, nearest first, the first
" on which name stands as the name of a definition, as [line, column] (the
" column a byte index from 0), or [] for none. lines holds the text from line
" first_line on.
function! defjump#landing_place(lines, first_line, name, entry_line) abort
  if a:name ==# '' || a:entry_line < 1 || a:entry_line < a:first_line
    return []
  endif
  let lowest = max([a:first_line, a:entry_line - s:lines_above])
  let number = min([a:entry_line, a:first_line + len(a:lines) - 1])
  while number >= lowest
    let column = s:name_column(a:lines[number - a:first_line], a:name)
    if column >= 0
      return [number, column]
    endif
    let number -= 1
  endwhile
  return []
endfunction

" The number of the loaded buffer that holds file, or 0.
function! s:loaded_buffer(file) abort
  let file = resolve(a:file)
  for buffer in getbufinfo({'bufloaded': 1})
    if buffer.name !=# '' && resolve(buffer.name) ==# file
      return buffer.bufnr
    endif
  endfor
  return 0
endfunction

" Where a jump to a match lands, [line, column] (the column a byte index from
" 0): on the function's name near the entry's line, in the buffer when the
" file is loaded, else in the file; on the entry's line when the name is not
" found there (line 1 for an entry without a line).
function! s:landing(match) abort
  let first = max([1, a:match.line - s:lines_above])
  let lines = []
  let buffer = s:loaded_buffer(a:match.file)
  if buffer > 0
    let lines = getbufline(buffer, first, a:match.line)
  elseif getftype(resolve(a:match.file)) ==# 'file' && a:match.line >= 1
    let lines = readfile(a:match.file, 'b', a:match.line)[first - 1 :]
  endif
  let place = defjump#landing_place(lines, first, a:match.name, a:match.line)
  return empty(place) ? [max([1, a:match.line]), 0] : place
endfunction

" :Defjump {pattern}: the matches go to the quickfix list, the cursor to the
" first; the list opens when there are several.
function! defjump#jump(pattern) abort
  if a:pattern ==# ''
    call s:show(['defjump: no pattern'], 'ErrorMsg')
    return
  endif
  let run = s:run(a:pattern)
  if run.status != 0
    call s:show(empty(run.messages) ? ['defjump: exit status ' . run.status] : run.messages,
          \ 'ErrorMsg')
    return
  endif
  let items = []
  for match in s:matches(run)
    let [line, column] = s:landing(match)
    call add(items, {'filename': s:vim_name(match.file), 'lnum': line, 'col': column + 1,
          \ 'text': match.name})
  endfor
  call setqflist([], ' ', {'title': 'defjump ' . a:pattern, 'items': items})
  call s:show(run.messages, 'None')
  if empty(items)
    return
  endif
  cfirst
  if len(items) > 1
    copen
    wincmd p
  endif
endfunction

" The completion of :Defjump: the function names that the typed text, as a
" pattern with '*' behind it, matches.
function! defjump#complete(typed, command_line, cursor) abort
  let run = s:run(a:typed . '*')
  if run.status != 0
    return []
  endif
  return uniq(sort(map(s:matches(run), 'v:val.name')))
endfunction

" The tag function ('tagfunc'): the definitions of the function named, for
" CTRL-], :tag, :tjump and the tag stack. A regular expression (flag r) and
" insert mode's completion (flag i) are left to Vim's own tags (v:null), and
" so is a name that defjump finds no match or no index for (a macro, a type,
" a tree without funcs.txt); a name whose every match was refused is not.
" cmd is the landing line.
"
" Vim expands the file name of a tag as the shell would: $VARIABLES, ~,
" wildcards and `commands`. A name that holds one of * ? [ { ` ' $ ~ \ is
" therefore never given to it; :Defjump, whose quickfix list expands nothing,
" opens it.
function! defjump#tagfunc(pattern, flags, info) abort
  if a:flags =~# '[ri]'
    return v:null
  endif
  let run = s:run(defjump#literal(a:pattern))
  if run.status != 0
    let others = filter(copy(run.messages), 'v:val !~# s:nothing_found')
    call s:show(others, 'ErrorMsg')
    return len(others) < len(run.messages) ? v:null : []
  endif
  let tags = []
  for match in s:matches(run)
    let name = s:vim_name(match.file)
    if name =~# '[*?[{`''$~\\]'
      call add(run.messages, 'defjump: ' . name
            \ . ': a tag jump would expand this name (:Defjump opens it)')
      continue
    endif
    call add(tags, {'name': match.name, 'filename': name,
          \ 'cmd': string(s:landing(match)[0]), 'kind': 'f'})
  endfor
  call s:show(run.messages, 'WarningMsg')
  return tags
endfunction

" After a write: the index's section of the file brought up to date in the
" background (mkxref -u in the file's directory), when the nearest funcs.txt
" at or above that directory has a section for the file.

" The word that names file to mkxref -u, run in the file's directory: the
" file's name, with ./ in front of a name that begins with '-', quoted when it
" holds a character that mkxref's own command line takes for a wildcard or a
" quote; '' when no quote can hold it.
function! s:mkxref_word(name) abort
  let word = a:name =~# '^-' ? './' . a:name : a:name
  if word !~# '[*?[''"`]'
    return word
  endif
  for quote in ["'", '"', '`']
    if stridx(word, quote) < 0
      return quote . word . quote
    endif
  endfor
  return ''
endfunction

" A pattern for the heading lines of funcs.txt that name the path given (its
" components; absolute when it begins with '/'), spelled with '.' components
" and repeated '/' or not, as mkxref -u takes them.
function! s:heading_pattern(path) abort
  let components = map(filter(split(a:path, '/'), 'v:val !=# "." && v:val !=# ""'),
        \ 'escape(v:val, "\\")')
  let between = '/\+\%(./\+\)\*'
  let start = a:path =~# '^/' ? '/\+\%(./\+\)\*' : '\%(./\+\)\*'
  return "\\%#=1\\C\\V\\^\\[ \t]\\*" . start . join(components, between)
        \ . ":\\%(\\[ \t\r]\\.\\*\\)\\=\\$"
endfunction

" The nearest funcs.txt at or above the true directory directory, as
" {'index': NAME, 'below': [the components from its directory down]}, or {}
" when there is none or it is too large or not a readable regular file.
function! s:update_index(directory) abort
  let directory = a:directory
  let below = []
  while getftype(directory . '/funcs.txt') ==# ''
    let parent = fnamemodify(directory, ':h')
    if parent ==# directory
      return {}
    endif
    call insert(below, fnamemodify(directory, ':t'))
    let directory = parent
  endwhile
  let index = directory . '/funcs.txt'
  if getftype(resolve(index)) !=# 'file' || !filereadable(index)
        \ || getfsize(index) > s:index_limit
    return {}
  endif
  return {'index': index, 'below': below}
endfunction

" The lines of the index that may be the file's heading: those that hold its
" own name and a ':', which are few; each is looked at closely.
function! s:candidate(tail) abort
  return a:tail . ':'
endfunction

" The word for mkxref -u that names the file tail of the true directory
" directory, when one of the lines (of funcs.txt found as found) is its
" section's heading; '' when none is. A heading is relative to the index's
" directory, or absolute.
function! s:word_of_headings(found, directory, tail, lines) abort
  let relative = s:heading_pattern(join(a:found.below + [a:tail], '/'))
  let absolute = a:directory ==# '/' ? '/' . a:tail : a:directory . '/' . a:tail
  let absolute_pattern = s:heading_pattern(absolute)
  let candidate = '\%#=1\C\V' . escape(s:candidate(a:tail), '\')
  let at = match(a:lines, candidate)
  while at >= 0
    if a:lines[at] =~# relative
      return s:mkxref_word(a:tail)
    elseif a:lines[at] =~# absolute_pattern
      return s:mkxref_word(absolute)
    endif
    let at = match(a:lines, candidate, at + 1)
  endwhile
  return ''
endfunction

" The checks of the index under way (grep has not ended).
let s:checks = 0

" Starts mkxref -u for the file tail of the true directory directory when
" the nearest funcs.txt at or above it has a section for the file. grep
" takes the candidate lines out of the index in the background, so that a
" large index costs Vim nothing; without grep, Vim reads the index itself.
function! s:update_if_held(directory, tail) abort
  let found = s:update_index(a:directory)
  if empty(found)
    return
  endif
  if executable('grep')
    let lines = []
    let s:checks += 1
    let job = job_start(['grep', '-a', '-F', '-e', s:candidate(a:tail), '--', found.index], {
          \ 'env': {'LC_ALL': 'C'},
          \ 'in_io': 'null', 'err_io': 'null', 'out_mode': 'nl',
          \ 'out_cb': {channel, line -> add(lines, line)},
          \ 'close_cb': {channel -> s:checked(found, a:directory, a:tail, lines)}})
    if job_status(job) !=# 'fail'
      return
    endif
    let s:checks -= 1
  endif
  call s:start_update_for(found, a:directory, a:tail, readfile(found.index, 'b'))
endfunction

function! s:checked(found, directory, tail, lines) abort
  let s:checks -= 1
  call s:start_update_for(a:found, a:directory, a:tail, a:lines)
endfunction

function! s:start_update_for(found, directory, tail, lines) abort
  let word = s:word_of_headings(a:found, a:directory, a:tail, a:lines)
  if word !=# ''
    call s:start_update(a:directory, word)
  endif
endfunction

" The runs under way, by directory and word (whether they said anything),
" and those to run again when they end (a write while one was running).
let s:updates = {}
let s:again = {}

function! s:update_message(key, message) abort
  if a:message !=# '' && a:message !=# 'waiting for another mkxref in this directory'
    let s:updates[a:key] = 1
    call s:show(['mkxref: ' . a:message], 'WarningMsg')
  endif
endfunction

function! s:update_ended(key, directory, word, status) abort
  let said = remove(s:updates, a:key)
  if a:status != 0 && !said
    call s:show(['mkxref -u ' . a:word . ': exit status ' . a:status], 'WarningMsg')
  endif
  if has_key(s:again, a:key)
    call remove(s:again, a:key)
    call s:start_update(a:directory, a:word)
  endif
endfunction

function! s:start_update(directory, word) abort
  let key = a:directory . "\n" . a:word
  if has_key(s:updates, key)
    let s:again[key] = 1
    return
  endif
  let s:updates[key] = 0
  let job = job_start([s:program(g:defjump_mkxref), '-u', a:word], {
        \ 'cwd': a:directory,
        \ 'in_io': 'null', 'out_io': 'null',
        \ 'err_mode': 'nl', 'err_cb': {channel, message -> s:update_message(key, message)},
        \ 'exit_cb': {job, status -> s:update_ended(key, a:directory, a:word, status)}})
  if job_status(job) ==# 'fail'
    call remove(s:updates, key)
    call s:show(['defjump: ' . g:defjump_mkxref . ' cannot be started'], 'WarningMsg')
  endif
endfunction

" Whether an update after a write is under way: its check of the index or
" its run of mkxref.
function! defjump#updating() abort
  return s:checks > 0 || !empty(s:updates)
endfunction

" The autocommand's work after file was written.
function! defjump#after_write(file) abort
  if !g:defjump_update || !has('job')
    return
  endif
  call s:update_if_held(resolve(fnamemodify(a:file, ':p:h')), fnamemodify(a:file, ':t'))
endfunction
