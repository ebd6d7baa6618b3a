// The sections of an index text as the index reader takes them: where each
// one ends, read from the SectionReader's place in the text behind the entry
// that ended it. The unit tests and the index reader's fuzz target compare
// SectionSplitter with it, and the same text split by SectionSplitter, fed in
// pieces of any size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "index/index_reader.h"
#include "index/index_sections.h"

namespace reference {

struct SplitSection {
    std::uint64_t begin;
    std::uint64_t end;
    std::string file;
    bool operator==(const SplitSection&) const = default;
};

// What a whole reading of an index text comes to.
struct Split {
    std::vector<SplitSection> sections;
    bool format_error = false;
    bool ended_inside_a_section = false;  // after the end
    bool ended_before_the_end = false;    // bytes were left behind the end
    bool operator==(const Split&) const = default;
};

inline Split split_by_reader(std::string_view text) {
    Split split;
    ByteReader stream(text);
    SectionReader reader(stream);
    IndexEntry entry;
    std::uint64_t begin = 0;
    const auto place = [&] {
        return static_cast<std::uint64_t>(reinterpret_cast<const char*>(stream.data()) -
                                          text.data());
    };
    for (;;) {
        SectionReader::Result result = reader.next_entry(entry);
        if (result == SectionReader::FORMAT_ERROR) {
            split.format_error = true;
            return split;
        }
        if (result == SectionReader::END) {
            split.ended_inside_a_section = reader.section_open();
            split.ended_before_the_end = stream.data() != nullptr && place() < text.size();
            return split;
        }
        if (!reader.section_open()) {
            split.sections.push_back({begin, place(), entry.file});
            begin = place();
        }
    }
}

// The same text split by SectionSplitter, handed to it in pieces of at most
// piece bytes.
inline Split split_by_splitter(std::string_view text, std::size_t piece = 65536) {
    std::size_t given = 0;
    SectionSplitter splitter([&](unsigned char* to, std::size_t size) -> long {
        std::size_t count = std::min({size, piece, text.size() - given});
        std::memcpy(to, text.data() + given, count);
        given += count;
        return static_cast<long>(count);
    });
    Split split;
    SectionSplitter::Section section;
    for (;;) {
        SectionSplitter::Result result = splitter.next(section);
        if (result == SectionSplitter::FORMAT_ERROR) {
            split.format_error = true;
            return split;
        }
        if (result == SectionSplitter::END) {
            split.ended_inside_a_section = splitter.ended_inside_a_section();
            split.ended_before_the_end = splitter.ended_before_the_end();
            return split;
        }
        split.sections.push_back({section.begin, section.end, section.file});
    }
}

}  // namespace reference
