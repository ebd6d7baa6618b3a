// Any bytes as a C source file: through the filter chain alone, then through
// the recognizer. The chain must hand up only bytes and its four special
// codes, repeat the end once reached, count every LF exactly once, and hand
// up exactly the codes (with the same line counter beside each, and for a
// group whether it holds a macro's arguments) that the plain whole-text
// reading of tests/reference/reference_scan.h makes without linkage blocks,
// which only the recognizer asks for. The recognizer
// must write well-formed entry lines whose line numbers lie between 1 and
// the number of LF bytes plus 1, in file order; exactly the definitions that
// the plain reading finds; and the same lines from memory as from a stream
// taken byte by byte and from a stream whose buffered piece ends inside the
// text. The plain reading and the stream taken byte by byte are made for a
// share of the long inputs (gets_costly_checks), every other check for every
// input.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "builder/filter_chain.h"
#include "builder/recognizer.h"
#include "fuzz/fuzz_support.h"
#include "index/index_writer.h"
#include "tests/reference/reference_scan.h"

namespace {

using fuzz::require;

// The chain from memory, one code at a time. expected holds the codes of the
// plain reading, or is null where that reading was not made.
void check_chain(std::string_view text, const reference::Codes* expected, std::int64_t lf_count) {
    ByteReader reader(text);
    SourceStream stream(reader);
    size_t codes = 0;
    std::int32_t previous_line = 1;
    for (;;) {
        int code = skip_initializers(stream);
        require(code >= CH_LITERAL && code <= 255, "code in range",
                [&] { return std::to_string(code); });
        // The recognizer reads the line counter as soon as a group has
        // arrived: there it must count every LF in front of the ')'. A byte
        // looked at in advance behind other codes need not be counted yet.
        std::int32_t line = stream.current_line();
        require(line >= previous_line && line <= 1 + lf_count, "line counter beside the code",
                [&] { return "code " + std::to_string(codes); });
        if (expected != nullptr) {
            require(codes < expected->size() && code == (*expected)[codes].value,
                    "code of the plain reading", [&] {
                        return "code " + std::to_string(codes) + ": " + std::to_string(code) +
                               " instead of " +
                               (codes < expected->size() ? std::to_string((*expected)[codes].value)
                                                         : std::string("nothing"));
                    });
            std::int64_t lines_taken = 1 + (*expected)[codes].lf_taken;
            if (code == CH_GROUP) {
                require(stream.group_holds_arguments == (*expected)[codes].arguments,
                        "a group's arguments as the plain reading has them",
                        [&] { return "code " + std::to_string(codes); });
            }
            if (code == CH_GROUP || code == CH_EOF) {
                require(line == lines_taken, "line counter at a group", [&] {
                    return "code " + std::to_string(codes) + ": " + std::to_string(line) +
                           " instead of " + std::to_string(lines_taken);
                });
            } else {
                require(line <= lines_taken, "line counter beside the code",
                        [&] { return "code " + std::to_string(codes); });
            }
        }
        previous_line = line;
        if (code == CH_EOF) {
            break;
        }
        // Every code stands for at least one byte of its own.
        ++codes;
        require(codes <= text.size(), "no more codes than bytes");
    }
    for (int i = 0; i < 3; ++i) {
        require(skip_initializers(stream) == CH_EOF, "the end is repeated");
    }
    require(stream.current_line() == 1 + lf_count, "every LF counted once", [&] {
        return std::to_string(stream.current_line()) + " lines for " + std::to_string(lf_count) +
               " LF";
    });
}

bool is_identifier(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Takes the entry lines apart and checks each of them.
size_t check_entries(const std::string& index, std::int64_t lf_count) {
    size_t position = 0;
    size_t entries = 0;
    std::int64_t previous_line = 1;
    while (position < index.size()) {
        size_t start = position;
        require(index.compare(position, 3, "\r\n\t") == 0, "entry line begins with CR LF TAB",
                [&] { return fuzz::printable(index.substr(position, 40)); });
        position += 3;
        size_t name_start = position;
        while (position < index.size() && is_identifier(index[position])) {
            ++position;
        }
        std::string name = index.substr(name_start, position - name_start);
        require(!name.empty(), "entry has a name",
                [&] { return fuzz::printable(index.substr(start, 40)); });
        require(name[0] < '0' || name[0] > '9', "name does not begin with a digit",
                [&] { return name; });
        while (position < index.size() && index[position] == ' ') {
            ++position;
        }
        std::int64_t line = 0;
        size_t digits_start = position;
        while (position < index.size() && index[position] >= '0' && index[position] <= '9' &&
               line <= lf_count + 1) {
            line = line * 10 + (index[position] - '0');
            ++position;
        }
        require(position > digits_start, "entry has a line number",
                [&] { return fuzz::printable(index.substr(start, 60)); });
        require(line >= 1 && line <= lf_count + 1, "line number between 1 and LF count + 1",
                [&] { return std::to_string(line) + " with " + std::to_string(lf_count) + " LF"; });
        require(line >= previous_line, "entries in file order");
        previous_line = line;
        std::string expected = reference::entry_line(name, line);
        require(index.compare(start, position - start, expected) == 0, "entry line layout", [&] {
            return fuzz::printable(index.substr(start, position - start)) + " instead of " +
                   fuzz::printable(expected);
        });
        ++entries;
    }
    return entries;
}

// The number of LF bytes in text, found with memchr rather than looked at one
// by one.
std::int64_t count_line_feeds(std::string_view text) {
    std::int64_t count = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        ++count;
    }
    return count;
}

// The plain reading and the stream taken one byte at a time cost some 350 ns
// a byte between them under the sanitizers (the plain reading's lists grow a
// code at a time, and the stream calls into the reader for every byte), nine
// times what all the other checks cost together. They are made for every
// input of up to COSTLY_CHECK_BYTES bytes and, chosen by a hash of its bytes,
// for one longer input in size / COSTLY_CHECK_BYTES: so they cost no more per
// input, on average, than for an input of that length, whatever lengths the
// fuzzer tries.
constexpr size_t COSTLY_CHECK_BYTES = 256;

bool gets_costly_checks(std::string_view text) {
    return text.size() <= COSTLY_CHECK_BYTES ||
           std::hash<std::string_view>{}(text) % text.size() < COSTLY_CHECK_BYTES;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int64_t lf_count = count_line_feeds(text);
    bool costly_checks = gets_costly_checks(text);

    // The plain reading, its layers below the braces made once for both
    // comparisons; without the word extern no linkage block opens, and the
    // two readings are one.
    reference::Codes chain_alone;
    reference::Codes outermost;
    if (costly_checks) {
        reference::Codes below = reference::below_braces(text);
        chain_alone = reference::above_braces(below, false);
        outermost = text.find("extern") == std::string_view::npos
                        ? chain_alone
                        : reference::above_braces(below, true);
    }
    check_chain(text, costly_checks ? &chain_alone : nullptr, lf_count);

    fuzz::MemoryOutput from_memory;
    bool wrote;
    {
        ByteReader reader(text);
        SectionWriter section(from_memory.file());
        scan_definitions(reader, section);
        section.write_terminator();
        wrote = section.wrote_entry();
    }
    // The entry lines, behind which the terminator follows.
    const std::string section_bytes = from_memory.bytes();
    const std::string terminator = wrote ? ";\r\n" : "\r\n\t;\r\n";
    require(section_bytes.ends_with(terminator), "the terminator that fits the entries",
            [&] { return fuzz::printable(section_bytes); });
    std::string index = section_bytes.substr(0, section_bytes.size() - terminator.size());
    size_t entries = check_entries(index, lf_count);
    require(wrote == (entries > 0), "result tells whether an entry was written");
    if (costly_checks) {
        std::string expected;
        for (const reference::Definition& definition : reference::definitions(outermost)) {
            expected += reference::entry_line(definition.name, definition.line);
        }
        require(index == expected, "the definitions of the plain reading", [&] {
            return fuzz::printable(index) + "\n  instead of\n  " + fuzz::printable(expected);
        });
    }
    if (size == 0) {
        return 0;
    }

    // The same bytes from a stream taken one byte at a time give the same
    // index lines.
    if (costly_checks) {
        std::string copy(text);
        std::FILE* source = fmemopen(copy.data(), copy.size(), "rb");
        require(source != nullptr, "fmemopen");
        fuzz::MemoryOutput from_stream;
        {
            ByteReader reader(source, true);
            SectionWriter section(from_stream.file());
            scan_definitions(reader, section);
            section.write_terminator();
        }
        std::fclose(source);
        require(from_stream.bytes() == section_bytes, "stream and memory read alike");
    }

    // The same bytes behind a lead that is one comment (it leaves nothing
    // behind), from a stream read in full pieces, so that the first piece
    // ends inside the text, at a place the input chooses: any construct may
    // straddle the end. The pieces are a few bytes longer than the text, so
    // that the lead is short.
    size_t split = ((static_cast<size_t>(data[0]) << 8) | data[size - 1]) % (size + 1);
    size_t piece = size + 4;
    std::string lead_and_text = "/*";
    lead_and_text.append(piece - split - 4, 'c');
    lead_and_text += "*/";
    lead_and_text += text;
    std::FILE* pieces = fmemopen(lead_and_text.data(), lead_and_text.size(), "rb");
    require(pieces != nullptr, "fmemopen");
    fuzz::MemoryOutput from_pieces;
    {
        ByteReader reader(pieces, piece);
        SectionWriter section(from_pieces.file());
        scan_definitions(reader, section);
        section.write_terminator();
    }
    std::fclose(pieces);
    require(from_pieces.bytes() == section_bytes, "text across the end of a piece read alike",
            [&] { return "split " + std::to_string(split); });
    return 0;
}
