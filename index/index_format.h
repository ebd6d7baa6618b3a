// The index file "funcs.txt": one section per source file, a heading line,
// an entry line per function definition and a terminator, CR LF line ends.
// The writer produces exactly that; the reader also accepts LF-only line
// ends, extra empty lines and a missing terminator at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "index/byte_reader.h"

constexpr const char* INDEX_FILE_NAME = "funcs.txt";

// Whether a heading line can carry file_name so that the reader gets it back
// as it was: a blank or a TAB would split it, a CR would be dropped, and a LF
// or a Ctrl-Z would end the line.
inline bool index_can_hold(std::string_view file_name) {
    return file_name.find_first_of(std::string_view(" \t\r\n\x1a", 5)) == std::string_view::npos;
}

// Writer side. The stream is the open index file; its error state is checked
// by the caller.
void write_heading(std::FILE* stream, const char* file_name);
void write_entry(std::FILE* stream, const char* function_name, std::int32_t line_number);
void write_terminator(std::FILE* stream, bool wrote_entry);

// Entry lines as write_entry writes them, gathered in a buffer of its own and
// handed to the stream a buffer at a time (and on flush and destruction), so
// that a section costs a few writes instead of one per entry.
class EntryWriter {
  public:
    explicit EntryWriter(std::FILE* stream) : stream(stream) {}
    ~EntryWriter() { flush(); }
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    void write_entry(std::string_view function_name, std::int32_t line_number);
    void flush();

  private:
    static constexpr std::size_t ROOM = 16 * 1024;

    std::FILE* stream;
    std::size_t used = 0;
    char buffer[ROOM];
};

// Reads one line into buffer, at most room - 1 bytes: CR is dropped (and
// still counts), LF is stored and ends the line, Ctrl-Z ends the line and is
// dropped. The line is terminated with a zero byte. Returns the number of
// bytes stored; 0 means no line. Sets ended when the line ended (LF, Ctrl-Z
// or the end of the input) within the room - 1 bytes taken; when it did not,
// the next byte of the stream still belongs to the same line, even when the
// stream ends right there.
int read_line(char* buffer, int room, ByteReader& stream, bool& ended);
int read_line(char* buffer, int room, ByteReader& stream);

// The decimal value of a line-number token: '+' signs passed over, one
// optional '-', digits up to the first other character (none gives 0),
// reduced to its low 32 bits taken as a signed integer.
std::int32_t parse_line_number(const char* token);

struct IndexEntry {
    const char* name;   // function name, possibly empty
    const char* file;   // file name of the section
    std::int32_t line;  // -1 when the entry line has none
};

// Reads the index file section by section. The entry's texts point into the
// reader's line buffers: the name is valid until the next call, the file name
// while the section's entries are read. A line that has not ended within the
// LINE_ROOM - 1 bytes that read_line takes is a format error: a line is never
// read in pieces.
class SectionReader {
  public:
    enum Result { ENTRY, END, FORMAT_ERROR };
    static constexpr int LINE_ROOM = 65536;

    // The two line buffers are taken from the heap: 128 KiB would crowd a
    // small stack.
    explicit SectionReader(ByteReader& stream)
        : stream(stream), heading_line(new char[LINE_ROOM]), entry_line(new char[LINE_ROOM]) {}
    Result next_entry(IndexEntry& entry);

    // From here on, entries whose names do not begin with prefix are passed
    // over; every line is still read and checked. The text must outlive the
    // reader.
    void keep_names_beginning_with(std::string_view prefix) { name_prefix = prefix; }

  private:
    // The tokens of one entry line, copied into entry_line.
    struct EntryTokens {
        char* name = nullptr;  // null when the line holds no token
        char* number = nullptr;
        std::size_t name_length = 0;
        std::size_t number_length = 0;
    };
    enum LineTaken { TAKEN, PASSED_OVER, LEFT_IN_PLACE };
    LineTaken take_line_in_buffer(EntryTokens& tokens);

    ByteReader& stream;
    bool in_section = false;
    const char* section_file = nullptr;
    std::string_view name_prefix;
    std::unique_ptr<char[]> heading_line;
    std::unique_ptr<char[]> entry_line;
};
