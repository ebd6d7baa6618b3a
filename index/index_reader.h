// The reader of the index file. It accepts more than the writer writes:
// LF-only line ends, extra empty lines and lines of blanks, a missing
// terminator at the end. Lines are read by read_line with a room of
// LINE_ROOM; tokens are split at LF, TAB and blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/byte_reader.h"
#include "index/index_format.h"

// The decimal value of a line-number token: '+' signs passed over, one
// optional '-', digits up to the first other character (none gives 0),
// reduced to its low 32 bits taken as a signed integer.
std::int32_t decimal_value(const char* token);

struct IndexEntry {
    const char* name;   // function name, possibly empty
    const char* file;   // file name of the section
    std::int32_t line;  // -1 when the entry line has none
};

// Reads the index file section by section. The entry's texts point into the
// reader's line buffers: the name is valid until the next call, the file name
// while the section's entries are read. A line that has not ended within the
// LINE_ROOM - 1 bytes that read_line takes is a format error: a line is never
// read in pieces. So is an entry line whose function name holds a byte other
// than a letter, a digit or '_' (is_function_name), whatever names are kept:
// the builder never writes one, and a heading read as an entry after a
// missing terminator ends there.
class SectionReader {
  public:
    enum Result { ENTRY, END, FORMAT_ERROR };
    static constexpr int LINE_ROOM = 65536;

    // The two line buffers are taken from the heap: 128 KiB would crowd a
    // small stack. Another line_room (at least 2) is for tests that reach the
    // end of the room with short lines; the buffers keep room for the 64
    // bytes that an entry line is copied in when it is found in them.
    explicit SectionReader(ByteReader& stream, int line_room = LINE_ROOM)
        : stream(stream),
          line_room(line_room),
          heading_line(new char[buffer_size(line_room)]),
          entry_line(new char[buffer_size(line_room)]) {}
    Result next_entry(IndexEntry& entry);

    // From here on, entries whose names do not begin with prefix are passed
    // over; every line is still read and checked. The text must outlive the
    // reader.
    void keep_names_beginning_with(std::string_view prefix) { name_prefix = prefix; }

    // Whether the last entry handed on left its section open (no ';' ended
    // it), or the reading ended inside one.
    bool section_open() const { return in_section; }

  private:
    // An entry line found whole in the reader's buffer: where it begins and
    // where its LF stands, how many bytes to copy of it, and its first two
    // tokens (how many it holds, each as offsets from its start). When its
    // bytes were classified 16 at a time, identifier_bytes has a bit for
    // each of them that is a letter, a digit or '_'.
    struct LineInBuffer {
        const unsigned char* start = nullptr;
        const unsigned char* line_feed = nullptr;
        std::size_t copied = 0;
        int tokens = 0;
        std::size_t token_begin[2] = {};
        std::size_t token_end[2] = {};
        bool classified = false;
        std::uint64_t identifier_bytes = 0;
    };
    // Whether the length bytes of line from its offset begin are a function
    // name (is_function_name).
    static bool holds_a_function_name(const LineInBuffer& line, std::size_t begin,
                                      std::size_t length) {
        if (!line.classified) {
            return is_function_name(
                std::string_view(reinterpret_cast<const char*>(line.start) + begin, length));
        }
        // Within the 64 bytes classified: begin + length is at most 63.
        const std::uint64_t name = length == 0 ? 0 : (~std::uint64_t{0} >> (64 - length)) << begin;
        return (name & ~line.identifier_bytes) == 0;
    }
    enum Located { FOUND, NOT_FOUND, LEFT_TO_READ_LINE };
    Located locate_line(LineInBuffer& line) const;
    Located locate_line_in_64_bytes(LineInBuffer& line) const;

    static std::size_t buffer_size(int line_room) {
        return static_cast<std::size_t>(line_room < 64 ? 64 : line_room);
    }

    // Whether the entry named by the name_length bytes at name is kept.
    bool keeps(const char* name, std::size_t name_length) const;

    // The steps of the reading, as the format reads: in the heading state a
    // line that opens a section; in the section state an entry line, its first
    // two tokens taken (the name and the number), then the entry made of them.
    // Each step has taken a line (TAKEN), or passed over one that holds no
    // token or no name that is kept, or met the end or a format error.
    enum class Step { TAKEN, PASSED_OVER, END, FORMAT_ERROR };
    struct EntryTokens {
        char* name = nullptr;
        std::size_t name_length = 0;
        char* number = nullptr;  // null when the line has one token
        std::size_t number_length = 0;
        bool name_checked = false;   // found to be letters, digits and '_' only
        bool prefix_tested = false;  // found to be kept
    };
    // A line read through read_line into line (stored bytes of it): TAKEN,
    // END at the end of the text, FORMAT_ERROR for a line that does not end
    // within the room.
    Step read_whole_line(char* line, int& stored);
    Step read_heading_line();
    Step read_entry_line(EntryTokens& tokens);
    Step take_line_in_buffer(const LineInBuffer& line, EntryTokens& tokens);
    Step finish_entry(EntryTokens& tokens, IndexEntry& entry);

    ByteReader& stream;
    const int line_room;
    bool in_section = false;
    const char* section_file = nullptr;
    std::string_view name_prefix;
    std::unique_ptr<char[]> heading_line;
    std::unique_ptr<char[]> entry_line;
};
