// The source filter chain: six small layers between a C source file and the
// definition recognizer. Each layer takes codes from the layer below, passes
// one kind of construct over and hands every other code up unchanged. From
// the bottom up: skip_comments, skip_literals, skip_directives (with
// read_directive_line), skip_braces, skip_parens, skip_initializers.
//
// The constructs are those of C as compilers read it: a comment is "/* */" or
// a line comment from "//" up to its line end; a literal ends at its closing
// quote or, unclosed, at the line end, and the literal layer reads its bytes
// itself, so that no comment opens inside one; a directive line goes on over
// each line end with a backslash in front.
//
// A code is a source byte (0 to 255) or one of the special codes below.
//
// Each layer is in two parts. The first, defined in this header so that the
// compiler can inline the whole chain into the recognizer's loop, takes one
// code from the layer below and returns it unless it is the layer's trigger.
// The second, in filter_chain.cpp, passes over the construct that the trigger
// opens (skip_comment_from, skip_literal, skip_directive, skip_block,
// skip_group, skip_initializer). Inside its construct a layer drops nearly
// everything it is given, so it first moves the stream past the bytes that no
// layer at or below it could react to, and then takes the next code the
// ordinary way. Each layer starts fresh at every call, so between two calls
// the next byte of the file is exactly what the layers below would read next:
// passing bytes over leaves every code that still matters where it was.
//
// Three states outlive a call, all kept in the stream: the brace layer's
// record of the conditionals (#if ... #endif) that are open in the file, the
// linkage blocks (extern "C" { ... }) open at file level, and whether the
// last group passed over held a macro call's arguments. The directive layer
// tells the brace layer which of its lines were conditional lines; at an
// #elif or #else the brace layer compares the brace depth with the depth at
// which the conditional began. Where they differ, the branch just read opened
// or closed braces that the next branch would open or close once more (an #if
// around the two heads of one loop or function), so the later branches are
// dropped up to the #endif. Branches that leave the depth as they found it
// are all read, as every other directive line is.
#pragma once

#include <cstdint>

#include "builder/lost_text.h"
#include "common/byte_reader.h"

constexpr int CH_EOF = -1;      // end of the source text (also after a read error)
constexpr int CH_BLOCK = -2;    // a brace block was passed over
constexpr int CH_GROUP = -3;    // a parenthesis group was passed over
constexpr int CH_LITERAL = -4;  // a string or character literal was passed over

// What the directive layer hands the brace layer for a conditional line: an
// #if, #ifdef or #ifndef; an #elif, #elifdef, #elifndef or #else; an #endif.
// The brace layer takes them all, so no layer above it ever sees one.
constexpr int CH_IF_LINE = -5;
constexpr int CH_ELSE_LINE = -6;
constexpr int CH_ENDIF_LINE = -7;

inline bool is_conditional_line(int code) {
    return code <= CH_IF_LINE && code >= CH_ENDIF_LINE;
}

constexpr int DIRECTIVE_LINE_SIZE = 1024;

// The conditionals open in the file being scanned, as the brace layer keeps
// them: the brace depth at which each began (0 at file level, else the
// nesting counter of the block being passed over). Only the outermost
// RECORDED ones have their depth recorded; deeper ones are only counted, so
// that their #endif pairs up, and never have a branch dropped.
struct OpenConditionals {
    static constexpr long RECORDED = 1024;

    long count = 0;
    long began_at[RECORDED];
};

// The source file as the chain sees it: raw bytes straight from the reader's
// buffer, and the line counter. A character is pushed back by not moving past
// it, so the stream has nothing to hold but its position.
struct SourceStream {
    explicit SourceStream(ByteReader& reader)
        : reader(reader), next(reader.data()), limit(reader.data_end()), counted(next) {}
    // Hands the position back to the reader.
    ~SourceStream() { reader.advance_to(next); }
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;

    // Loads the next piece of the file once the buffered bytes are used up;
    // false at the end of the input. The LF bytes of the piece that is let go
    // are counted first.
    bool refill();

    // Adds the LF bytes that the chain has moved past since the last count to
    // line_number. Lines are counted in bulk, when a piece of the buffer is
    // let go and when the recognizer needs the line of a definition.
    void count_lines();

    // line_number for the position reached: 1 plus the number of LF bytes
    // taken from the file so far.
    std::int32_t current_line() {
        count_lines();
        return line_number;
    }

    // Each construct notes where it opens, by the byte behind its opening
    // character: a pointer store, since its line is needed only when the text
    // ends inside it. The line is taken when that byte's piece of the buffer
    // is let go, or when the text has ended.
    void note_opening(Unclosed construct) { opening[static_cast<int>(construct)] = next; }
    std::int32_t opening_line(Unclosed construct);

    // Records, once per file, what the text ended inside: the first layer to
    // meet the end inside its construct is the lowest one open.
    void report_end_inside(Unclosed construct) {
        if (!lost.settled) {
            lost = {construct, construct == Unclosed::NONE ? 0 : opening_line(construct), true};
        }
    }

    ByteReader& reader;
    const unsigned char* next;     // the next byte of the file
    const unsigned char* limit;    // the end of the buffered bytes
    const unsigned char* counted;  // the LF bytes in front of this are counted
    // 1 plus the number of LF bytes in front of counted; up to date once the
    // end of the input has been met.
    std::int32_t line_number = 1;
    OpenConditionals conditionals;
    LostText lost;
    // The linkage blocks (extern "C" { ... }) open at file level. The brace
    // layer opens them; the recognizer drops the '}' that closes each.
    long linkage_blocks = 0;
    // Whether the last parenthesis group passed over holds a literal (at any
    // depth of parentheses, not inside a block) or begins with a digit: the
    // arguments of a macro call, never a parameter list.
    bool group_holds_arguments = false;

  private:
    // Counts the LF bytes from counted up to p, which lies in the buffer.
    void count_lines_to(const unsigned char* p);
    // Takes the lines of the openings noted in the piece that is let go.
    void take_opening_lines();

    // Per kind of construct: where the last one opened while its line is
    // not yet taken (null once it is), and the line once taken.
    const unsigned char* opening[UNCLOSED_KINDS] = {};
    std::int32_t opening_lines[UNCLOSED_KINDS] = {};
};

// The next byte of the file, or ByteReader::END; take_character moves past
// it, peek_character leaves it in place (a push-back in advance).
inline int peek_character(SourceStream& stream) {
    if (stream.next == stream.limit && !stream.refill()) {
        return ByteReader::END;
    }
    return *stream.next;
}

inline int take_character(SourceStream& stream) {
    if (stream.next == stream.limit && !stream.refill()) {
        return ByteReader::END;
    }
    return *stream.next++;
}

// The constructs, passed over from the byte behind their trigger. Each
// returns what its layer returns for the construct.
int skip_comment_from(SourceStream& stream, int held);  // held: '/' or '*'
// CH_LITERAL, also for a literal that a line end ends (the LF comes next), or
// CH_EOF.
int skip_literal(SourceStream& stream, int quote);
// LF for an ordinary directive, the code of a conditional line, or CH_EOF.
int skip_directive(SourceStream& stream);
int skip_block(SourceStream& stream);        // CH_BLOCK or CH_EOF
int skip_group(SourceStream& stream);        // CH_GROUP or CH_EOF
int skip_initializer(SourceStream& stream);  // ';' or CH_EOF

// Reads the rest of a directive line through skip_literals into line (at
// most DIRECTIVE_LINE_SIZE characters and a zero byte) and sets length to the
// number of characters stored; returns LF, or CH_EOF when the text ended.
int read_directive_line(SourceStream& stream, char* line, int& length);

// The brace layer's answer to a conditional line met at the given brace
// depth: it records an #if, ends an #endif's conditional, and at an #elif or
// #else whose conditional began at another depth drops every code up to the
// matching #endif. Returns CH_EOF when the text ended there, else 0.
int follow_conditional(SourceStream& stream, int line, long depth);

// The comment layer. A '/' or '*' is held and the byte behind it looked at:
// a '*' after a '/' opens a comment, a '/' after a '/' a line comment, and
// anything else stays where it is and comes with the next call.
inline int skip_comments(SourceStream& stream) {
    int c = take_character(stream);
    if (c == ByteReader::END) {
        return CH_EOF;
    }
    if (c != '/' && c != '*') {
        return c;
    }
    return skip_comment_from(stream, c);
}

inline int skip_literals(SourceStream& stream) {
    int c = skip_comments(stream);
    if (c != '\'' && c != '"') {
        return c;
    }
    return skip_literal(stream, c);
}

inline int skip_directives(SourceStream& stream) {
    for (;;) {
        int c = skip_literals(stream);
        if (c != '#') {
            return c;
        }
        c = skip_directive(stream);
        if (c != '\n') {
            return c;  // CH_EOF, or a conditional line for the brace layer
        }
    }
}

// With opens_linkage, a '{' at file level opens a linkage block instead of a
// block: it is delivered as ';', since it ends what stood in front of it
// (extern "C"), and the text inside is file level. The recognizer asks for
// that behind extern and a literal.
inline int skip_braces(SourceStream& stream, bool opens_linkage = false) {
    for (;;) {
        int c = skip_directives(stream);
        if (c == '{') {
            if (opens_linkage) {
                ++stream.linkage_blocks;
                return ';';
            }
            return skip_block(stream);
        }
        if (!is_conditional_line(c)) {
            return c;
        }
        if (follow_conditional(stream, c, 0) == CH_EOF) {
            return CH_EOF;
        }
    }
}

inline int skip_parens(SourceStream& stream, bool opens_linkage = false) {
    int c = skip_braces(stream, opens_linkage);
    if (c != '(') {
        return c;
    }
    return skip_group(stream);
}

inline int skip_initializers(SourceStream& stream, bool opens_linkage = false) {
    int c = skip_parens(stream, opens_linkage);
    if (c != '=') {
        return c;
    }
    return skip_initializer(stream);
}
