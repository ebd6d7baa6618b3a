// The source filter chain: six small layers between a C source file and the
// definition recognizer. Each layer takes codes from the layer below, passes
// one kind of construct over and hands every other code up unchanged. From
// the bottom up: skip_comments, skip_literals, skip_directives (with
// read_directive_line), skip_braces, skip_parens, skip_initializers.
//
// A code is a source byte (0 to 255) or one of the special codes below.
#pragma once

#include <cstdint>

#include "index/byte_reader.h"

constexpr int CH_EOF = -1;      // end of the source text (also after a read error)
constexpr int CH_BLOCK = -2;    // a brace block was passed over
constexpr int CH_GROUP = -3;    // a parenthesis group was passed over
constexpr int CH_LITERAL = -4;  // a string or character literal was passed over

constexpr int DIRECTIVE_LINE_SIZE = 1024;

// The source file as the chain sees it: raw bytes, one character of
// push-back, and the line counter that the comment layer keeps.
struct SourceStream {
    static constexpr int NO_PUSHED = -100;

    explicit SourceStream(ByteReader& reader) : reader(reader) {}

    ByteReader& reader;
    int pushed = NO_PUSHED;
    // 1 plus the number of LF bytes taken from the file so far.
    std::int32_t line_number = 1;
};

int skip_comments(SourceStream& stream);
int skip_literals(SourceStream& stream);
int read_directive_line(SourceStream& stream, char* line);
int skip_directives(SourceStream& stream);
int skip_braces(SourceStream& stream);
int skip_parens(SourceStream& stream);
int skip_initializers(SourceStream& stream);
