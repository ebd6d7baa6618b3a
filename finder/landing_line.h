// The landing line of a jump: the line on which a function's name stands,
// found near the line of its entry. An entry carries the line of the ')'
// that closes the parameter list, which is one to five lines below the name
// for a third of real functions; the editors land on the name instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/byte_reader.h"

// How many lines above the entry's line the name is looked for.
constexpr int LANDING_LINES_ABOVE = 10;

struct LandingPlace {
    int line = 0;            // counted from 1, as the entry's line
    std::size_t column = 0;  // of the name's first byte, counted from 0
};

// The landing line of name for an entry at entry_line: of the lines
// entry_line, entry_line - 1, ..., entry_line - LANDING_LINES_ABOVE, nearest
// first, the first on which name stands as a whole word (no identifier
// character on either side), followed by blanks, TABs or one CR only, then
// '(' or the line's end; the column is the name's. text holds the lines from
// first_line on, each ended by LF (the last one may lack it). Empty when no
// line qualifies, when name is empty or when entry_line is below 1.
std::optional<LandingPlace> find_landing_line(std::string_view text, std::string_view name,
                                              int entry_line, int first_line = 1);

// The lines that the landing line of an entry at entry_line can be on, read
// from stream: lines entry_line - LANDING_LINES_ABOVE (but at least 1) up to
// entry_line, with their line ends, as text for find_landing_line; first_line
// is set to the number of its first line. At most max_bytes are kept; a
// window that is larger is cut there.
std::string read_landing_lines(ByteReader& stream, int entry_line, int& first_line,
                               std::size_t max_bytes = 16 * 1024 * 1024);
