// The index file "funcs.txt": one section per source file, a heading line,
// an entry line per function definition and a terminator, CR LF line ends.
// index_writer.h writes it, index_reader.h reads it.
#pragma once

#include <string_view>

constexpr const char* INDEX_FILE_NAME = "funcs.txt";

// Whether a heading line can carry file_name so that the reader gets it back
// as it was: a blank or a TAB would split it, a CR would be dropped, and a LF
// or a Ctrl-Z would end the line.
inline bool index_can_hold(std::string_view file_name) {
    return file_name.find_first_of(std::string_view(" \t\r\n\x1a", 5)) == std::string_view::npos;
}

// Whether name can be the function name of an entry: letters, digits and
// '_' only, as the builder takes a name from the source (an empty name, the
// terminator of a section without entries, too). Anything else in an entry
// line's name is no index the builder wrote, and it could make an editor act
// when it is passed on (a command behind "+/", a range, a shell escape).
inline bool is_function_name(std::string_view name) {
    for (char c : name) {
        bool identifier =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!identifier) {
            return false;
        }
    }
    return true;
}
