// What an entry of the index must pass before its file is opened: the same
// checks for every way an entry leaves the tools (the editor that defjump
// starts, the list that the editor commands of editors/ read, and any later
// program that answers an editor), so that an index from elsewhere (one in a
// repository or a tarball, which belongs to whoever unpacked it) cannot make
// an editor run a command, fetch a file or open one outside the tree.
#pragma once

#include <string>
#include <string_view>

// The file name of an entry as the editor gets it: a relative name that
// begins with '-', '+' or '~' gets "./" (".\" on Windows) in front, so that it
// cannot be taken for an option, a command or the home directory. The
// caller has put the "../" of an index above in front already.
std::string editor_file_name(std::string_view file);

enum class EntryVerdict {
    OPEN,          // the file may be opened
    NOT_LOCAL,     // a component of the name holds ':'
    NO_SUCH_FILE,  // the name is not that of an existing regular file
    NOT_A_NAME,    // the function name is empty or holds other bytes than letters, digits, '_'
};

struct EntryCheck {
    EntryVerdict verdict = EntryVerdict::OPEN;
    // Why, as a log names it ("NAME: not a local file name", "NAME: no such
    // file", "NAME: not a function name", the name as the console shows it);
    // empty for OPEN.
    std::string reason;
    // What defjump tells the user, with its line end: "defjump: " and the
    // reason; for NOT_A_NAME the format error of the index. Empty for OPEN.
    std::string message;
};

// "defjump: incorrect file format in funcs.txt" and the line end that
// closes a message.
std::string format_error_message();

// Checks an entry before its file is opened. file is the name as the editor
// gets it (editor_file_name). A component that holds ':' (outside a drive
// in front, on Windows) is refused, whatever the file system holds: editors
// take such names for remote files, archives or addresses ("/ssh:host:x",
// "zipfile:a.zip::x.c", "scp://host/x"). A name that is not an existing
// regular file (links followed) is refused too. is_regular_file tells the
// latter; tests give their own. The function name must be letters, digits
// and '_' (is_function_name), and not empty: the empty name of a section
// without entries is no name.
EntryCheck check_entry(std::string_view file, std::string_view function_name,
                       bool (*is_regular_file)(const std::string&));
EntryCheck check_entry(std::string_view file, std::string_view function_name);
