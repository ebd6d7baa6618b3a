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
