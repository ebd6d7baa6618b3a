// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "builder/filter_chain.h"
#include "builder/recognizer.h"
#include "common/byte_reader.h"
#include "index/index_reader.h"
#include "index/index_writer.h"
#include "tests/reference/reference_index.h"

// Runs write on a temporary file and returns every byte it wrote.
inline std::string bytes_written(const std::function<void(std::FILE*)>& write) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return "<tmpfile failed>";
    }
    write(file);
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, count);
    }
    std::fclose(file);
    return bytes;
}

// A temporary file that holds text, rewound.
class TextFile {
  public:
    explicit TextFile(const std::string& text) : file(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~TextFile() { std::fclose(file); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* get() const { return file; }

  private:
    std::FILE* file;
};

enum class Source { MEMORY, FILE_PIECES, ONE_BYTE };

// Text read in one of three ways: from memory, from a file in pieces of the
// reader's buffer, or from a file one byte at a time. The text must outlive
// the reader.
class TextReader {
  public:
    TextReader(const std::string& text, Source source) : file(text) {
        if (source == Source::MEMORY) {
            reader.emplace(std::string_view(text));
        } else {
            reader.emplace(file.get(), source == Source::ONE_BYTE);
        }
    }
    ByteReader& get() { return *reader; }

  private:
    TextFile file;
    std::optional<ByteReader> reader;
};

constexpr Source EVERY_SOURCE[] = {Source::MEMORY, Source::FILE_PIECES, Source::ONE_BYTE};

// What the top of the chain delivers up to CH_EOF: characters as themselves,
// <B> for a block, <G> for a group, <L> for a literal. Checks that CH_EOF is
// repeated, and gives the line count at the end in lines.
inline std::string top_codes(ByteReader& reader, std::int32_t* lines = nullptr) {
    SourceStream stream(reader);
    std::string out;
    for (;;) {
        int code = skip_initializers(stream);
        if (code == CH_EOF) {
            break;
        }
        out += code == CH_BLOCK     ? "<B>"
               : code == CH_GROUP   ? "<G>"
               : code == CH_LITERAL ? "<L>"
                                    : std::string(1, static_cast<char>(code));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(skip_initializers(stream), CH_EOF) << "CH_EOF must repeat";
    }
    if (lines != nullptr) {
        *lines = stream.current_line();
    }
    return out;
}

inline std::string top_codes(const std::string& text, Source source = Source::MEMORY,
                             std::int32_t* lines = nullptr) {
    TextReader reader(text, source);
    return top_codes(reader.get(), lines);
}

// The index section that the recognizer writes for the text reader delivers,
// under the heading of file; what the text ended inside goes to lost.
inline std::string section_of(ByteReader& reader, LostText* lost = nullptr,
                              const std::string& file = "t.c") {
    return bytes_written([&](std::FILE* index) {
        SectionWriter section(index);
        section.write_heading(file);
        LostText found = scan_definitions(reader, section);
        section.write_terminator();
        if (lost != nullptr) {
            *lost = found;
        }
    });
}

inline std::string section_of(const std::string& text, Source source = Source::MEMORY,
                              LostText* lost = nullptr) {
    TextReader reader(text, source);
    return section_of(reader.get(), lost);
}

// An entry as the section reader hands it on, with its own copies, as the
// plain reading of the index has it.
using Entry = reference::IndexEntry;

struct ReadResult {
    std::vector<Entry> entries;
    bool format_error = false;
};

// Every entry of an index, as the section reader hands them on with prefix.
inline ReadResult read_index(ByteReader& reader, std::string_view prefix = "") {
    SectionReader sections(reader);
    sections.keep_names_beginning_with(prefix);
    ReadResult result;
    IndexEntry entry;
    for (;;) {
        SectionReader::Result r = sections.next_entry(entry);
        if (r == SectionReader::END) {
            return result;
        }
        if (r == SectionReader::FORMAT_ERROR) {
            result.format_error = true;
            return result;
        }
        result.entries.push_back({entry.name, entry.file, entry.line});
    }
}

inline ReadResult read_index(const std::string& text, std::string_view prefix = "",
                             Source source = Source::MEMORY) {
    TextReader reader(text, source);
    return read_index(reader.get(), prefix);
}

// The entries whose names begin with prefix.
inline std::vector<Entry> beginning_with(const std::vector<Entry>& entries,
                                         std::string_view prefix) {
    std::vector<Entry> kept;
    for (const Entry& e : entries) {
        if (e.name.starts_with(prefix)) {
            kept.push_back(e);
        }
    }
    return kept;
}
