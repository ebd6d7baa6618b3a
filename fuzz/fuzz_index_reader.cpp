// Any bytes as an index file: the section reader must end (with the end or a
// format error), and no function name or file name it hands on may hold a
// blank, a TAB, a LF, a CR or a Ctrl-Z, or be longer than a line buffer. It
// must hand on exactly the entries, and end with exactly the result, of the
// plain whole-text reading of tests/reference/reference_index.h; and a stream taken one byte at a
// time, and one whose buffered piece ends inside the text, must read exactly like the same bytes in
// memory; with a name prefix it must hand on exactly those of the entries whose names begin with
// it. The line-number conversion is checked against plain arithmetic. The list mode of defjump
// (list_matches) runs over the same bytes, with the pattern "*" and a prefix of a name, on a file
// system in which the names of even length are regular files: its pieces must be at most 64 KiB,
// and its lines, messages and status exactly those that the plain reading's entries give. The
// reader reads with its room of 65,536 bytes, or, for inputs whose first byte is odd, with a small
// room chosen by that byte, so that short inputs reach the lines that have not ended within the
// room.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "finder/list_mode.h"
#include "fuzz/fuzz_support.h"
#include "index/index_reader.h"
#include "tests/reference/reference_index.h"

namespace {

using fuzz::require;

using Entry = reference::IndexEntry;

// The room the reader gets for this input (see above).
int room = SectionReader::LINE_ROOM;

void check_text(const char* text, const char* what) {
    require(text != nullptr, what);
    size_t length = std::strlen(text);
    require(length < static_cast<size_t>(room), what, "longer than a line buffer");
    require(std::strpbrk(text, " \t\n\r\x1a") == nullptr, what,
            [&] { return fuzz::printable(std::string(text)); });
}

SectionReader::Result read_all(ByteReader& reader, std::vector<Entry>& entries, size_t size,
                               std::string_view prefix = "") {
    SectionReader sections(reader, room);
    sections.keep_names_beginning_with(prefix);
    IndexEntry entry;
    for (;;) {
        SectionReader::Result result = sections.next_entry(entry);
        if (result != SectionReader::ENTRY) {
            return result;
        }
        check_text(entry.name, "function name");
        check_text(entry.file, "file name");
        entries.push_back({entry.name, entry.file, entry.line});
        // Each entry takes a line of at least one byte of its own.
        require(entries.size() <= size, "no more entries than bytes");
    }
}

// The index read by its rules, plainly (tests/reference/reference_index.h),
// with the reader's result for its end.
SectionReader::Result reference_read(std::string_view text, std::vector<Entry>& entries) {
    return reference::read_index(text, room, entries) == reference::IndexResult::END
               ? SectionReader::END
               : SectionReader::FORMAT_ERROR;
}

bool even_names_exist(const std::string& name) {
    return name.size() % 2 == 0;
}

// The list mode over text, from an index found one level up ("../"), and
// what the entries of the plain reading say it must give.
void check_list_mode(std::string_view text, const std::string& pattern,
                     const std::vector<Entry>& entries, SectionReader::Result result) {
    std::string out;
    std::string err;
    bool pieces_fit = true;
    ListOutput output;
    output.write_out = [&](std::string_view piece) {
        pieces_fit = pieces_fit && !piece.empty() && piece.size() <= LIST_PIECE_SIZE;
        out += piece;
    };
    output.write_err = [&](std::string_view message) { err += message; };
    output.is_regular_file = even_names_exist;
    ByteReader reader(text);
    int status = list_matches(reader, pattern, "../", output);
    require(pieces_fit, "the list is written in pieces of at most 64 KiB");

    // "*" matches every name; a literal prefix the names that begin with it.
    const std::string prefix = pattern.substr(0, pattern.find('*'));
    std::string expected_out;
    std::string expected_err;
    std::unordered_set<std::string> refused;
    bool matched = false;
    for (const Entry& entry : entries) {
        if (entry.name.empty() || !entry.name.starts_with(prefix)) {
            continue;
        }
        matched = true;
        std::string file = entry.file.starts_with('/') ? entry.file : "../" + entry.file;
        const char* why = file.find(':') != std::string::npos ? "not a local file name"
                          : !even_names_exist(file)           ? "no such file"
                                                              : nullptr;
        if (why == nullptr) {
            expected_out += file + ":" + std::to_string(entry.line) + ":" + entry.name + "\n";
        } else if (refused.insert(file).second) {
            expected_err += "defjump: " + file + ": " + why + "\n";
        }
    }
    int expected_status = expected_out.empty() ? 1 : 0;
    if (result == SectionReader::FORMAT_ERROR) {
        expected_err += "defjump: incorrect file format in funcs.txt\n";
        expected_status = 1;
    } else if (!matched) {
        expected_err += "defjump: no match for " + pattern + " in funcs.txt\n";
    }
    require(out == expected_out, "the list's lines", [&] {
        return fuzz::printable(out.substr(0, 300)) + " instead of " +
               fuzz::printable(expected_out.substr(0, 300));
    });
    // The names are shown as the console shows them: compared where they
    // hold no byte that it would show otherwise.
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127;
    });
    require(!plain || err == expected_err, "the list's messages", [&] {
        return fuzz::printable(err.substr(0, 300)) + " instead of " +
               fuzz::printable(expected_err.substr(0, 300));
    });
    require(status == expected_status, "the list's status");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    room = size > 0 && data[0] % 2 == 1 ? 2 + data[0] % 97 : SectionReader::LINE_ROOM;

    std::vector<Entry> from_memory;
    SectionReader::Result memory_result;
    {
        ByteReader reader(text);
        memory_result = read_all(reader, from_memory, size);
    }

    std::vector<Entry> expected;
    SectionReader::Result expected_result = reference_read(text, expected);
    require(memory_result == expected_result, "result of the plain reading");
    require(from_memory.size() == expected.size(), "as many entries as the plain reading", [&] {
        return std::to_string(from_memory.size()) + " instead of " +
               std::to_string(expected.size());
    });
    for (size_t i = 0; i < expected.size(); ++i) {
        require(from_memory[i] == expected[i], "entry of the plain reading", [&] {
            return "entry " + std::to_string(i) + ": " + fuzz::printable(from_memory[i].name) +
                   " in " + fuzz::printable(from_memory[i].file) + " at " +
                   std::to_string(from_memory[i].line) + " instead of " +
                   fuzz::printable(expected[i].name) + " in " + fuzz::printable(expected[i].file) +
                   " at " + std::to_string(expected[i].line);
        });
    }

    if (!expected.empty()) {
        // With the beginning of one of the names as a prefix: exactly the
        // entries whose names begin with it, and the same result.
        std::string prefix = expected[size % expected.size()].name.substr(0, 1 + data[0] % 3);
        std::vector<Entry> kept;
        for (const Entry& entry : expected) {
            if (entry.name.starts_with(prefix)) {
                kept.push_back(entry);
            }
        }
        std::vector<Entry> from_prefix;
        ByteReader reader(text);
        require(
            read_all(reader, from_prefix, size, prefix) == expected_result && from_prefix == kept,
            "a prefix keeps the entries that begin with it", fuzz::printable(prefix));
    }

    if (size > 0) {
        std::string copy(text);
        std::FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
        require(stream != nullptr, "fmemopen");
        std::vector<Entry> from_stream;
        SectionReader::Result stream_result;
        {
            ByteReader reader(stream, true);
            stream_result = read_all(reader, from_stream, size);
        }
        std::fclose(stream);
        require(stream_result == memory_result && from_stream == from_memory,
                "stream and memory read alike");

        // The same bytes behind a lead of lines of blanks (read whole and
        // passed over), from a stream read in full pieces, so that the first
        // piece ends inside the text, at a place the input chooses: any line
        // may straddle the end. The pieces are one byte longer than the text,
        // so that the lead is short.
        size_t split = ((static_cast<size_t>(data[0]) << 8) | data[size - 1]) % (size + 1);
        size_t piece = size + 1;
        std::string lead_and_text;
        for (size_t lead = piece - split; lead > 0;) {
            size_t line = std::min<size_t>(lead, static_cast<size_t>(room - 1));
            lead_and_text.append(line - 1, ' ');
            lead_and_text += '\n';
            lead -= line;
        }
        lead_and_text += text;
        std::FILE* pieces = fmemopen(lead_and_text.data(), lead_and_text.size(), "rb");
        require(pieces != nullptr, "fmemopen");
        std::vector<Entry> from_pieces;
        SectionReader::Result pieces_result;
        {
            ByteReader reader(pieces, piece);
            pieces_result = read_all(reader, from_pieces, lead_and_text.size());
        }
        std::fclose(pieces);
        require(pieces_result == memory_result && from_pieces == from_memory,
                "text across the end of a piece read alike", "split " + std::to_string(split));
    }

    // The list mode reads with the reader's own room.
    std::vector<Entry> listed = expected;
    SectionReader::Result listed_result = expected_result;
    if (room != SectionReader::LINE_ROOM) {
        room = SectionReader::LINE_ROOM;
        listed.clear();
        listed_result = reference_read(text, listed);
    }
    check_list_mode(text, "*", listed, listed_result);
    if (!listed.empty() && !listed[size % listed.size()].name.empty()) {
        check_list_mode(text, listed[size % listed.size()].name.substr(0, 1) + "*", listed,
                        listed_result);
    }

    // The input up to its first NUL as one line-number token.
    std::string token(text.substr(0, text.find('\0')));
    require(decimal_value(token.c_str()) == reference::line_number(token), "line-number conversion",
            fuzz::printable(token));
    return 0;
}
