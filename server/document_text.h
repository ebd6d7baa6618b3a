// Positions in a document's text as the client counts them: lines ended by
// LF (a CR in front of it belongs to the line), columns in UTF-16 code units
// or, when the client agreed to it, in bytes of UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class PositionEncoding { UTF16, UTF8 };

// The text of line number line (from 0), without its LF; empty past the end.
std::string_view line_of(std::string_view text, std::size_t line);

// The byte offset in line of the column the client means; past the line's
// end, the line's end. A byte that is no part of a valid UTF-8 sequence
// counts as one unit, a character beyond U+FFFF as two.
std::size_t byte_offset(std::string_view line, std::size_t column, PositionEncoding encoding);

// The client's column of the byte offset in line.
std::size_t column_of(std::string_view line, std::size_t offset, PositionEncoding encoding);

// The identifier at a position: the run of identifier characters (letters,
// digits, '_') that holds the character at the column, or that ends right
// before it. Empty when there is none.
std::string identifier_at(std::string_view text, std::size_t line, std::size_t column,
                          PositionEncoding encoding);
