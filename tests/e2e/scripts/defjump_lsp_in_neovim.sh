#!/usr/bin/env bash
# defjump-lsp driven by a real Neovim, headless, through its own client
# (vim.lsp.start_client, which Debian's Neovim 0.7 has): from a file two
# directories below funcs.txt, the definition of a name with one definition
# (the jump lands on the name's line, above the entry's), of one with two
# and of one with none; workspace symbols; a save that moves a function five
# lines down, then the definition at its new line; and a hostile index whose
# "/ssh:..." and "zipfile:" names never reach the client. Every answer is
# written by the Lua script into a file that is compared whole.
set -u
source "$(dirname "$0")/../script_support.sh" "$@"
server="$(dirname "$defjump")/defjump-lsp"

if ! command -v nvim >/dev/null 2>&1; then
    echo "skipped: nvim is not installed (Debian package neovim)"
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
    return parse_args(1, 2) + parse_line(0) + nowhere();
}
EOF
cat >"$tree/lib/args.c" <<'EOF'
static int
parse_args(int a,
           int b)
{
    return a + b;
}
EOF
printf 'int parse_line(char *s)\n{\n    return 0;\n}\n' >"$tree/lib/one.c"
printf '\n\nint\nparse_line(int n) { return n; }\n' >"$tree/lib/two.c"
# shellcheck disable=SC2086 # the runner may be several words
(cd "$tree" && $runner "$mkxref" src/deep/main.c lib/args.c lib/one.c lib/two.c >/dev/null) ||
    fail "mkxref failed"

# The hostile tree: its index names files that editors read as remote files
# and archive members; only ok.c is a local file.
hostile=$work/hostile
mkdir -p "$hostile"
printf 'int main(void) { return parse(); }\n' >"$hostile/main.c"
printf 'int parse(void) { return 0; }\n' >"$hostile/ok.c"
printf '\r\n/ssh:$(cd;touch${IFS}X)@h:/src/parse.c:\r\n\tparse                       1;\r\n' >"$hostile/funcs.txt"
printf '\r\nzipfile:a.zip::x.c:\r\n\tparse                       1;\r\n' >>"$hostile/funcs.txt"
printf '\r\nok.c:\r\n\tparse                       1;\r\n' >>"$hostile/funcs.txt"

cat >"$work/test.lua" <<'EOF'
local out = {}
local function say(line) table.insert(out, line) end
local tree = os.getenv('TREE')
local hostile = os.getenv('HOSTILE')

local function relative(name, top)
  if name:sub(1, #top + 1) == top .. '/' then return name:sub(#top + 2) end
  return name
end

local function start(root, first_file)
  vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/' .. first_file))
  local id = vim.lsp.start_client({cmd = {os.getenv('SERVER')}, root_dir = root, name = 'defjump-lsp'})
  assert(id, 'the client did not start')
  vim.lsp.buf_attach_client(0, id)
  local client = vim.lsp.get_client_by_id(id)
  assert(vim.wait(10000, function() return client.initialized end), 'no answer to initialize')
  return client, id
end

local function request(client, method, params)
  local answer, err = client.request_sync(method, params, 10000, 0)
  assert(answer and not answer.err, method .. ' failed: ' .. vim.inspect(err or answer))
  return answer.result
end

local function place(loc, top)
  local r = loc.range
  return relative(vim.uri_to_fname(loc.uri), top) .. ':' .. (r.start.line + 1) .. ':' ..
         r.start.character .. '-' .. r['end'].character
end

-- The definition of the identifier at line, column (both from 1) of the
-- current buffer; the editor then jumps to the first place.
local function definition(client, top, label, line, column)
  vim.api.nvim_win_set_cursor(0, {line, column - 1})
  local params = vim.lsp.util.make_position_params()
  local result = request(client, 'textDocument/definition', params)
  if result == nil or vim.tbl_isempty(result) then
    say(label .. ': none')
    return
  end
  local places = {}
  for _, loc in ipairs(result) do table.insert(places, place(loc, top)) end
  say(label .. ': ' .. table.concat(places, ' '))
  local from = vim.api.nvim_get_current_buf()
  vim.lsp.util.jump_to_location(result[1], client.offset_encoding)
  local cursor = vim.api.nvim_win_get_cursor(0)
  say(label .. ' jumps to ' .. relative(vim.api.nvim_buf_get_name(0), top) .. ':' .. cursor[1] ..
      ':' .. (cursor[2] + 1))
  vim.api.nvim_set_current_buf(from)
end

local function symbols(client, top, query)
  local result = request(client, 'workspace/symbol', {query = query})
  local names = {}
  for _, symbol in ipairs(result or {}) do
    table.insert(names, symbol.name .. '@' .. place(symbol.location, top))
  end
  say('symbols ' .. query .. ': ' .. table.concat(names, ' '))
end

local ok, problem = pcall(function()
  local client, id = start(tree, 'src/deep/main.c')
  local main = vim.api.nvim_get_current_buf()
  definition(client, tree, 'parse_args', 3, 12)
  definition(client, tree, 'parse_line', 3, 31)
  definition(client, tree, 'nowhere', 3, 48)
  symbols(client, tree, 'parse')
  symbols(client, tree, 'prsl')

  -- Five lines above parse_args, saved: the server rescans the file.
  vim.cmd('edit ' .. vim.fn.fnameescape(tree .. '/lib/args.c'))
  vim.lsp.buf_attach_client(0, id)
  vim.api.nvim_buf_set_lines(0, 0, 0, false, {'', '', '', '', '/* moved */'})
  vim.cmd('write')
  vim.api.nvim_set_current_buf(main)
  definition(client, tree, 'parse_args after the save', 3, 12)
  client.stop()

  local other = start(hostile, 'main.c')
  definition(other, hostile, 'hostile parse', 1, 26)
  symbols(other, hostile, 'parse')
  other.stop()
end)
if not ok then say('error: ' .. tostring(problem)) end
local file = io.open(os.getenv('OUT'), 'w')
file:write(table.concat(out, '\n') .. '\n')
file:close()
vim.cmd(ok and 'qall!' or 'cquit!')
EOF

TREE=$tree HOSTILE=$hostile SERVER=$server OUT=$work/answers.txt HOME=$work/home \
    timeout 120 nvim --headless -u NONE -i NONE -n --cmd 'set shortmess+=F' \
    -c "luafile $work/test.lua" >"$work/nvim.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "nvim ended with status $status: $(cat "$work/nvim.log" 2>/dev/null)"

cat >"$work/expected.txt" <<'EOF'
parse_args: lib/args.c:2:0-10
parse_args jumps to lib/args.c:2:1
parse_line: lib/one.c:1:4-14 lib/two.c:4:0-10
parse_line jumps to lib/one.c:1:5
nowhere: none
symbols parse: parse_args@lib/args.c:3:0-0 parse_line@lib/one.c:1:0-0 parse_line@lib/two.c:4:0-0
symbols prsl: parse_line@lib/one.c:1:0-0 parse_line@lib/two.c:4:0-0
parse_args after the save: lib/args.c:7:0-10
parse_args after the save jumps to lib/args.c:7:1
hostile parse: ok.c:1:4-9
hostile parse jumps to ok.c:1:5
symbols parse: parse@ok.c:1:0-0
EOF
if ! diff -u "$work/expected.txt" "$work/answers.txt"; then
    fail "Neovim's answers differ from the expected ones"
fi
[ ! -e "$work/home/X" ] || fail "the hostile index ran a command"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "defjump-lsp answers Neovim as expected"
