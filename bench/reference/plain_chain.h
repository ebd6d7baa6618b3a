// The builder's scan as it stood before the chain got its fast paths: six
// plain layer functions over a byte-at-a-time stream, the recognizer on top,
// and an index writer that builds each record as a string. It is kept, unchanged
// in behaviour, as the known-good reference: the benchmark compares the index
// of the shipped mkxref with the one of mkxref_plain (this scan linked with
// the shipped driver), and a unit test compares the chain and the recognizer
// with it on generated text.
#pragma once

#include <cstdint>
#include <cstdio>

#include "index/byte_reader.h"

namespace plain {

constexpr int CH_EOF = -1;
constexpr int CH_BLOCK = -2;
constexpr int CH_GROUP = -3;
constexpr int CH_LITERAL = -4;

struct SourceStream {
    static constexpr int NO_PUSHED = -100;
    static constexpr long RECORDED_CONDITIONALS = 1024;

    explicit SourceStream(ByteReader& reader) : reader(reader) {}

    ByteReader& reader;
    int pushed = NO_PUSHED;
    std::int32_t line_number = 1;
    // The brace depth at which each open conditional began (the first
    // RECORDED_CONDITIONALS of them), and how many are open.
    long conditional_depths[RECORDED_CONDITIONALS];
    long open_conditionals = 0;
};

// The top of the chain: the next code of the file's outermost text.
int skip_initializers(SourceStream& stream);

// Scans the text that reader delivers and writes an entry line to index for
// each definition found. Returns whether it wrote one.
bool scan_definitions(ByteReader& reader, std::FILE* index);

// The index records of a file section.
void write_heading(std::FILE* stream, const char* file_name);
void write_terminator(std::FILE* stream, bool wrote_entry);

bool is_white_space(int c);
bool is_identifier_character(int c);

}  // namespace plain
