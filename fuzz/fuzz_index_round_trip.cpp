// Index sections made from the fuzz input, within the limits of the format:
// function names of identifier characters, file names without blank, TAB,
// LF, CR, Ctrl-Z or NUL, and lines short enough for the reader's line
// buffers. The writer's bytes must be exactly the documented layout (laid
// out plainly by tests/reference/reference_index.h), and the
// reader must give back exactly the entries written, plus one entry with an
// empty name and line -1 for each section without entries.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "index/index_reader.h"
#include "index/index_writer.h"
#include "tests/reference/reference_index.h"

namespace {

using fuzz::require;

// A line read back whole holds at most 65,535 bytes, its CR and LF included.
constexpr size_t MAX_LINE_TEXT = 65533;
constexpr size_t MAX_FILE_NAME = MAX_LINE_TEXT - 1;  // the ':' behind it
// TAB, the name, a blank, 11 characters of number and the ';' of the last
// entry of a section.
constexpr size_t MAX_FUNCTION_NAME = MAX_LINE_TEXT - 14;

const char IDENTIFIER_CHARACTERS[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

using Entry = reference::IndexEntry;
using Section = reference::IndexSection;

std::string make_file_name(FuzzedDataProvider& input) {
    size_t length = input.ConsumeIntegralInRange<size_t>(1, MAX_FILE_NAME);
    std::string name;
    for (size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        char c = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
        if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\x1a') {
            c = '_';
        }
        name += c;
    }
    return name.empty() ? std::string("a.c") : name;
}

std::string make_function_name(FuzzedDataProvider& input) {
    size_t length = input.ConsumeIntegralInRange<size_t>(1, MAX_FUNCTION_NAME);
    std::string name;
    for (size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
        name += IDENTIFIER_CHARACTERS[input.ConsumeIntegralInRange<size_t>(
            0, sizeof IDENTIFIER_CHARACTERS - 2)];
    }
    return name.empty() ? std::string("f") : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Section> sections;
    while (input.remaining_bytes() > 0 && sections.size() < 16) {
        Section section;
        section.file = make_file_name(input);
        size_t count = input.ConsumeIntegralInRange<size_t>(0, 8);
        for (size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
            std::string name = make_function_name(input);
            section.entries.push_back({name, section.file, input.ConsumeIntegral<std::int32_t>()});
        }
        sections.push_back(section);
    }

    fuzz::MemoryOutput output;
    for (const Section& section : sections) {
        SectionWriter writer(output.file());
        writer.write_heading(section.file);
        for (const Entry& entry : section.entries) {
            writer.write_entry(entry.name, entry.line);
        }
        writer.write_terminator();
    }
    std::string bytes = output.bytes();
    std::string expected = reference::index_bytes(sections);
    require(bytes == expected, "writer layout", [&] {
        return fuzz::printable(bytes) + "\n  instead of\n  " + fuzz::printable(expected);
    });

    std::vector<Entry> written;
    for (const Section& section : sections) {
        written.insert(written.end(), section.entries.begin(), section.entries.end());
        if (section.entries.empty()) {
            written.push_back({"", section.file, -1});
        }
    }
    std::vector<Entry> read;
    ByteReader reader(bytes);
    SectionReader reader_sections(reader);
    IndexEntry entry;
    SectionReader::Result result;
    while ((result = reader_sections.next_entry(entry)) == SectionReader::ENTRY) {
        read.push_back({entry.name, entry.file, entry.line});
    }
    require(result == SectionReader::END, "reading ends without a format error");
    require(read.size() == written.size(), "as many entries read as written", [&] {
        return std::to_string(read.size()) + " read, " + std::to_string(written.size()) +
               " written";
    });
    for (size_t i = 0; i < read.size(); ++i) {
        require(read[i] == written[i], "entry read back as written", [&] {
            return "read " + fuzz::printable(read[i].name) + " in " +
                   fuzz::printable(read[i].file) + " at " + std::to_string(read[i].line) +
                   ", written " + fuzz::printable(written[i].name) + " in " +
                   fuzz::printable(written[i].file) + " at " + std::to_string(written[i].line);
        });
    }
    return 0;
}
