// The sections of an index file as stretches of its bytes, for the update of
// an index, which keeps the sections it does not change byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/byte_reader.h"

// Reads an index file by the rules of SectionReader (index_reader.h), line by
// line with the same checks, and hands on each section as the stretch of
// bytes it takes: from behind the section before it (the empty line in front
// of its heading included) up to and with the line end of the line that ended
// it. The file is read in pieces; memory does not grow with it.
//
// Lines are classified 64 bytes at a time into bit masks (with SSE2 where the
// compiler offers it), and a line that lies whole in the 64 bits of its start
// and holds no CR but the one in front of its LF, no Ctrl-Z and no zero byte
// is taken apart there; any other line is taken apart byte by byte, as
// read_line and the reader's token split take it.
class SectionSplitter {
  public:
    struct Section {
        std::uint64_t begin = 0;  // the first byte
        std::uint64_t end = 0;    // behind the last one
        std::string file;         // the heading's file name
    };
    enum Result { SECTION, END, FORMAT_ERROR };

    // Reads what read_piece gives, as platform::InputFile::read gives it.
    explicit SectionSplitter(ByteReader::ReadPiece read_piece);
    ~SectionSplitter();
    SectionSplitter(const SectionSplitter&) = delete;
    SectionSplitter& operator=(const SectionSplitter&) = delete;

    // The next section; END when the reading is over (as SectionReader's
    // ends), FORMAT_ERROR where SectionReader finds one.
    Result next(Section& section);

    // The classes of the 64 bytes of one block of the buffer, a bit each:
    // LF and Ctrl-Z (where read_line ends a line), blank and TAB, letters,
    // digits and '_', CR, Ctrl-Z and zero (a line that holds one is read
    // byte by byte), ';'. A PLAIN block holds letters, digits, '_', blanks,
    // TABs and line ends only (a CR only in front of a LF), no ';' and at
    // least one LF: every line that ends in it is an entry line that does not
    // end its section.
    struct Block {
        enum Kind : unsigned char { MIXED, PLAIN, PLAIN_IF_A_LINE_FEED_FOLLOWS };
        std::uint64_t stops;
        std::uint64_t separators;
        std::uint64_t identifiers;
        std::uint64_t specials;
        std::uint64_t semicolons;
        unsigned char kind;
    };

    // After END: the reading ended inside a section (its heading, or entries
    // without the ';' that ends it), or before the end of the file (a line
    // that stores nothing, a Ctrl-Z at its start, hides the bytes behind it).
    bool ended_inside_a_section() const { return in_section; }
    bool ended_before_the_end() const { return ended_early; }
    // A read failed: the input ended there.
    bool read_failed() const { return failed; }
    // The bytes read, the whole file after END.
    std::uint64_t size() const { return base + length; }
    // The last byte read other than CR, LF, blank and TAB; ';' when there is
    // none.
    unsigned char last_byte() const { return last; }

  private:
    static constexpr std::size_t LINE_BUDGET = 65535;  // bytes a line may take, as the reader's
    static constexpr std::size_t ROOM = 2 * 65536;     // of the buffer
    static constexpr std::size_t SLACK = 128;          // behind it, for the masks of the last block
    static constexpr std::size_t BLOCKS = (ROOM + SLACK) / 64;

    // The tokens that decide what a line is: the first two, as offsets from
    // the line's start in text.
    // classified tells that the line was taken apart in its 64 bits, and
    // identifier_bits then has a bit for each byte that is a letter, a digit
    // or '_'.
    struct Tokens {
        int count = 0;
        std::size_t begin[2] = {};
        std::size_t end[2] = {};
        bool classified = false;
        std::uint64_t identifier_bits = 0;
    };

    enum class Step { LINE, NO_LINE, FORMAT_ERROR };

    void fill();
    void classify_from(std::size_t block);
    bool find_stop(std::size_t from, std::size_t& stop) const;
    std::uint64_t window(std::uint64_t Block::*mask, std::size_t at) const;
    bool pass_plain_blocks();
    bool take_entry_line(bool& ends);
    Result end_section(Section& section);
    Step take_line(Tokens& tokens, const unsigned char*& text, std::size_t& after);
    Step take_line_slowly(std::size_t stop, bool found, Tokens& tokens, const unsigned char*& text,
                          std::size_t& after);

    ByteReader::ReadPiece read_piece;
    std::unique_ptr<unsigned char[]> buffer;
    std::unique_ptr<Block[]> blocks;  // of the buffer
    std::string slow_line;            // a line as read_line stores it, up to its first zero byte

    std::uint64_t base = 0;    // the offset of the buffer's first byte in the file
    std::size_t length = 0;    // the bytes in the buffer
    std::size_t position = 0;  // the start of the next line
    bool at_end = false;
    bool failed = false;
    bool in_section = false;
    bool ended_early = false;
    unsigned char last = ';';
    std::uint64_t section_begin = 0;
    std::string section_file;
};
