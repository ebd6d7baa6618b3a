// The entries of an index that a pattern matches, read in one pass: handed to
// the caller one by one, or written as the list of defjump -l, for editors
// and scripts, in pieces as the index is read, so that memory does not grow
// with the number of matches.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/byte_reader.h"
#include "index/index_reader.h"

// How a reading of the index ended.
enum class IndexScan { DONE, FORMAT_ERROR };

// Reads the index from stream and calls take for each entry whose function
// name the pattern matches (match_pattern; an empty name, the terminator of a
// section without entries, is no name and never matches), with its file name
// as the current directory sees it: directory (the index's own, "" or "../"
// for each level up) in front of a relative name.
IndexScan for_each_match(ByteReader& stream, const std::string& pattern,
                         const std::string& directory,
                         const std::function<void(const IndexEntry&, const std::string&)>& take);

// "defjump: no match for PATTERN in funcs.txt" and the line end that closes a
// message (the format error's is format_error_message of entry_check.h).
std::string no_match_message(const std::string& pattern);

// The list's lines are written in pieces of at most this many bytes.
constexpr std::size_t LIST_PIECE_SIZE = 64 * 1024;

// Where the list goes, and what it asks of the system.
struct ListOutput {
    std::function<void(std::string_view)> write_out;  // pieces of the list
    std::function<void(std::string_view)> write_err;  // messages
    // Standard output is a terminal: names are shown with their control
    // bytes as ^X (text::shown); elsewhere every byte goes out as it is.
    bool terminal = false;
    // Tells check_entry whether a name is that of an existing regular file.
    bool (*is_regular_file)(const std::string&) = nullptr;
};

// The list mode: one line FILE:LINE:NAME and the line end for each match in
// index order, FILE as the editor would get it (editor_file_name). An entry
// that check_entry refuses gets no line, and its message is written once
// for each name refused. The lines written before a format error stand.
// Returns the status: 0 when a line was written and the index read to its
// end; 1 after the message for a format error, for no match, and when every
// match was refused.
int list_matches(ByteReader& stream, const std::string& pattern, const std::string& directory,
                 const ListOutput& output);
