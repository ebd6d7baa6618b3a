#include "builder/filter_chain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "builder/byte_set.h"
#include "builder/char_class.h"

namespace {

// The number of 1 bits in each byte value. std::popcount would compile to a
// call into the compiler's library on the processors the build is for (the
// POPCNT instruction is not assumed), once for every 16 bytes of a block;
// two lookups in this table cost less.
constexpr std::array<unsigned char, 256> BIT_COUNTS = [] {
    std::array<unsigned char, 256> counts{};
    for (int i = 0; i < 256; ++i) {
        counts[i] = static_cast<unsigned char>(std::popcount(static_cast<unsigned>(i)));
    }
    return counts;
}();

// The bytes that a layer must look at inside its construct. A byte outside
// the layer's set can only reach that layer as itself and be dropped there:
// it is neither the layer's own trigger nor the start of a comment, a literal
// or a directive below it. A '*' outside a comment is delivered as itself, and
// the byte behind it is read afresh, so it never matters. A literal reads its
// bytes itself: only its own quote, a backslash and the line end matter.
using MattersInString = ByteSet<'"', '\\', '\n'>;
using MattersInCharacter = ByteSet<'\'', '\\', '\n'>;
using MattersInDirective = ByteSet<'\n', '\'', '"', '/'>;
using MattersInGroup = ByteSet<'(', ')', '{', '\'', '"', '/', '#'>;
using MattersInInitializer = ByteSet<';', '(', '{', '\'', '"', '/', '#'>;
using MattersInDroppedBranch = ByteSet<'#', '\'', '"', '/'>;

// Moves the stream past every byte that is not in the set Matters, refilling
// as needed; stops in front of the first byte of the set, or at the end of
// the input.
template <class Matters>
void pass_over(SourceStream& stream) {
    for (;;) {
        stream.next = Matters::find_first(stream.next, stream.limit);
        if (stream.next != stream.limit || !stream.refill()) {
            return;
        }
    }
}

// True when the byte at p may begin a comment, a literal or a directive
// inside a block: a quote, a '#', or a '/' with a '*' or a '/' behind it (or
// with its byte behind not yet in the buffer).
bool may_begin_construct(const unsigned char* p, const unsigned char* limit) {
    return *p == '"' || *p == '\'' || *p == '#' ||
           (*p == '/' && (p + 1 == limit || p[1] == '*' || p[1] == '/'));
}

// Fast path of skip_block. No layer below the brace layer reacts to a brace,
// and outside a comment, a literal or a directive only a '/' with a '*' or a
// '/' behind it opens a comment; so the braces of the block are counted where they stand
// in the buffer up to the next byte that may begin one of those. With 16-byte
// compares, 16 bytes are looked at a time. When none of them may begin a
// construct and they hold fewer '}' than the depth, the block goes on past
// them, and the braces only move the depth by their counts (no branch per
// brace, which the processor could not foresee); else the braces and such
// bytes among them are taken one by one. Returns the depth reached and
// leaves the stream behind the block's last '}' (depth 0), in front of the
// byte that may begin a construct, or at the end of the buffered bytes.
long count_braces(SourceStream& stream, long depth) {
    const unsigned char* p = stream.next;
    const unsigned char* limit = stream.limit;
#if defined(__SSE2__)
    while (limit - p >= 17) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i behind = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        // A '/' with a '*' or a '/' behind it: '*' (0x2A) and '/' (0x2F)
        // are the bytes that give 0x2F with the bits 0x05 set, together with
        // '+' and '.', which only stop the fast path for nothing.
        __m128i opener = _mm_and_si128(
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
            _mm_cmpeq_epi8(_mm_or_si128(behind, _mm_set1_epi8(0x05)), _mm_set1_epi8('/')));
        unsigned starts = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(opener, ByteSet<'"', '\'', '#'>::matches(bytes))));
        unsigned opens =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{'))));
        unsigned closes =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('}'))));
        long closed = BIT_COUNTS[closes & 0xFF] + BIT_COUNTS[closes >> 8];
        if (starts == 0 && closed < depth) {
            depth += BIT_COUNTS[opens & 0xFF] + BIT_COUNTS[opens >> 8] - closed;
            p += 16;
            continue;
        }
        unsigned braces = opens | closes;
        for (unsigned bits = braces | starts; bits != 0; bits &= bits - 1) {
            int i = std::countr_zero(bits);
            if ((starts >> i) & 1) {
                stream.next = p + i;
                return depth;
            }
            depth += p[i] == '{' ? 1 : -1;
            if (depth == 0) {
                stream.next = p + i + 1;
                return 0;
            }
        }
        p += 16;
    }
#endif
    for (; p != limit; ++p) {
        if (*p == '{') {
            ++depth;
        } else if (*p == '}') {
            if (--depth == 0) {
                stream.next = p + 1;
                return 0;
            }
        } else if (may_begin_construct(p, limit)) {
            break;
        }
    }
    stream.next = p;
    return depth;
}

}  // namespace

bool SourceStream::refill() {
    next = limit;
    take_opening_lines();
    count_lines();
    reader.advance_to(limit);
    if (!reader.refill()) {
        return false;
    }
    next = reader.data();
    limit = reader.data_end();
    counted = next;
    return true;
}

void SourceStream::count_lines() {
    count_lines_to(next);
}

void SourceStream::take_opening_lines() {
    // In the order in which they stand, so that each is counted up to once.
    for (;;) {
        int first = -1;
        for (int k = 0; k < UNCLOSED_KINDS; ++k) {
            if (opening[k] != nullptr && (first < 0 || opening[k] < opening[first])) {
                first = k;
            }
        }
        if (first < 0) {
            return;
        }
        opening_lines[first] = opening_line(static_cast<Unclosed>(first));
    }
}

std::int32_t SourceStream::opening_line(Unclosed construct) {
    const int k = static_cast<int>(construct);
    if (opening[k] != nullptr) {
        // The opening of a construct that is still open lies behind every
        // count: counts within the text happen only outside all constructs.
        // One that closed long ago may lie in front; its line is not used.
        if (opening[k] >= counted) {
            count_lines_to(opening[k]);
        }
        opening_lines[k] = line_number;
        opening[k] = nullptr;
    }
    return opening_lines[k];
}

void SourceStream::count_lines_to(const unsigned char* end) {
    std::uint32_t lines = 0;
    const unsigned char* p = counted;
#if defined(__SSE2__)
    // The LF bytes are counted 16 at a time: each compare adds 1 to the
    // count of its lane for each LF, and the 16 lane counts are added up
    // after at most 252 compares, before a lane can overflow. The last 1 to
    // 15 bytes are the end of a 16-byte load that ends at end, with the
    // bytes in front of them, counted already, left out.
    const bool whole_load_fits = end - p >= 16;
    while (end - p >= 16) {
        std::ptrdiff_t chunks = std::min<std::ptrdiff_t>((end - p) / 16, 252);
        const unsigned char* stop = p + 16 * chunks;
        const __m128i line_feed = _mm_set1_epi8('\n');
        __m128i lane_counts = _mm_setzero_si128();
        // Four compares a round while they fit, then one.
        for (; stop - p >= 64; p += 64) {
            const auto* at = reinterpret_cast<const __m128i*>(p);
            __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(at), line_feed);
            __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(at + 1), line_feed);
            __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(at + 2), line_feed);
            __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(at + 3), line_feed);
            lane_counts =
                _mm_sub_epi8(lane_counts, _mm_add_epi8(_mm_add_epi8(a, b), _mm_add_epi8(c, d)));
        }
        for (; p != stop; p += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lane_counts = _mm_sub_epi8(lane_counts, _mm_cmpeq_epi8(bytes, line_feed));
        }
        __m128i sums = _mm_sad_epu8(lane_counts, _mm_setzero_si128());
        lines += static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) +
                                            _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    if (whole_load_fits && p != end) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        unsigned line_feeds =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        line_feeds >>= 16 - (end - p);
        for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
            ++lines;
        }
        p = end;
    }
#endif
    for (; p != end; ++p) {
        lines += *p == '\n' ? 1u : 0u;
    }
    counted = end;
    // Wraps instead of overflowing on files of more than 2^31 lines.
    line_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(line_number) + lines);
}

namespace {

// Moves the stream past the next target byte, refilling as needed, and
// tells the two bytes in front of it. On entry before_1 and before_2 are the
// two bytes in front of stream.next. False when the text ends first. Inline:
// it is the loop of both kinds of comment, and the two bytes stay in
// registers.
inline bool pass_to_byte(SourceStream& stream, unsigned char target, unsigned char& before_1,
                         unsigned char& before_2) {
    for (;;) {
        // Fast path: memchr finds the byte; those in front of it are passed
        // over.
        const unsigned char* start = stream.next;
        const std::ptrdiff_t length = stream.limit - start;
        const auto* found = length == 0 ? nullptr
                                        : static_cast<const unsigned char*>(std::memchr(
                                              start, target, static_cast<std::size_t>(length)));
        if (found == nullptr) {
            if (length > 0) {
                before_2 = length >= 2 ? stream.limit[-2] : before_1;
                before_1 = stream.limit[-1];
            }
            stream.next = stream.limit;
            if (!stream.refill()) {
                return false;
            }
            continue;
        }
        before_2 = found - start >= 2 ? found[-2] : found - start == 1 ? before_1 : before_2;
        before_1 = found - start >= 1 ? found[-1] : before_1;
        stream.next = found + 1;
        return true;
    }
}

// Moves the stream past a comment whose "/*" it has just passed, up to the
// byte behind its closer; false when the text ends first. Inside it a '*'
// moves the state to "after a star" unless it follows a '/', and a '/' in
// that state closes the comment; every other byte only undoes "after a
// star". So the comment ends at the first '/' whose two bytes in front are a
// '*' and anything but a '/' (the opener's "/*" counts as those bytes for the
// first ones inside). Only a '/' can end it: memchr finds each.
bool pass_block_comment(SourceStream& stream) {
    unsigned char before_1 = '*';
    unsigned char before_2 = '/';
    for (;;) {
        if (!pass_to_byte(stream, '/', before_1, before_2)) {
            return false;
        }
        if (before_1 == '*' && before_2 != '/') {
            return true;
        }
        before_2 = before_1;
        before_1 = '/';
    }
}

// Moves the stream past a line comment whose "//" it has just passed, up to
// the LF that ends it: the first LF with neither a backslash nor a backslash
// and a CR directly in front of it. That LF is no part of the comment; the
// stream stops in front of it. False when the text ends first.
bool pass_line_comment(SourceStream& stream) {
    unsigned char before_1 = '/';
    unsigned char before_2 = '/';
    for (;;) {
        if (!pass_to_byte(stream, '\n', before_1, before_2)) {
            return false;
        }
        if (before_1 != '\\' && !(before_1 == '\r' && before_2 == '\\')) {
            --stream.next;  // the LF stays in the buffer, just passed
            return true;
        }
        before_2 = before_1;
        before_1 = '\n';
    }
}

}  // namespace

int skip_comment_from(SourceStream& stream, int held) {
    int c = held;
    for (;;) {
        // c is a '/' or '*' taken outside a comment.
        int behind = peek_character(stream);
        if (behind == ByteReader::END) {
            // A held '/' or '*' at the end of the file is not delivered.
            return CH_EOF;
        }
        if (c == '*' || (behind != '*' && behind != '/')) {
            // The byte behind stays where it is and comes with the next call.
            // So a closer outside a comment is no closer: the '*' is
            // delivered and the '/' is read afresh.
            return c;
        }
        if (behind == '/') {
            // A line comment, from the first '/' of a run ("///" and "//*"
            // are line comments). The text may end inside it: nothing that
            // would have been indexed is lost.
            ++stream.next;
            if (!pass_line_comment(stream)) {
                return CH_EOF;
            }
        } else {
            // A comment opens; comments do not nest.
            stream.note_opening(Unclosed::COMMENT);
            ++stream.next;
            if (!pass_block_comment(stream)) {
                stream.report_end_inside(Unclosed::COMMENT);
                return CH_EOF;
            }
        }
        // The comment leaves nothing behind: the byte after it (the LF that
        // ends a line comment) is taken as the layer's next byte.
        c = take_character(stream);
        if (c == ByteReader::END) {
            return CH_EOF;
        }
        if (c != '/' && c != '*') {
            return c;
        }
    }
}

namespace {

template <class Matters>
int pass_literal(SourceStream& stream, int quote) {
    for (;;) {
        // Fast path: up to its quote, a backslash or a line end, the bytes of
        // the literal are passed over.
        pass_over<Matters>(stream);
        int c = peek_character(stream);
        if (c == ByteReader::END) {
            stream.report_end_inside(Unclosed::LITERAL);
            return CH_EOF;
        }
        if (c == '\n') {
            // As in C, a literal does not cross a line end: an unclosed quote
            // costs its line only. The LF comes next.
            return CH_LITERAL;
        }
        ++stream.next;
        if (c == quote) {
            return CH_LITERAL;
        }
        // A backslash takes the byte behind it, and a CR LF pair whole.
        c = take_character(stream);
        if (c == ByteReader::END) {
            stream.report_end_inside(Unclosed::LITERAL);
            return CH_EOF;
        }
        if (c == '\r' && peek_character(stream) == '\n') {
            ++stream.next;
        }
    }
}

}  // namespace

int skip_literal(SourceStream& stream, int quote) {
    stream.note_opening(Unclosed::LITERAL);
    // The literal's bytes are read here, below the comment layer, so that
    // "/*" and "//" inside it open nothing.
    return quote == '"' ? pass_literal<MattersInString>(stream, quote)
                        : pass_literal<MattersInCharacter>(stream, quote);
}

int read_directive_line(SourceStream& stream, char* line, int& length) {
    int count = 0;
    int c = '\n';
    while (count < DIRECTIVE_LINE_SIZE) {
        // Fast path: up to the next LF, quote or '/', the bytes of the line
        // are stored as they stand, straight from the buffer.
        const unsigned char* end = stream.limit - stream.next > DIRECTIVE_LINE_SIZE - count
                                       ? stream.next + (DIRECTIVE_LINE_SIZE - count)
                                       : stream.limit;
        const unsigned char* run_end = MattersInDirective::find_first(stream.next, end);
        std::memcpy(line + count, stream.next, static_cast<std::size_t>(run_end - stream.next));
        count += static_cast<int>(run_end - stream.next);
        stream.next = run_end;
        if (count == DIRECTIVE_LINE_SIZE) {
            break;
        }
        c = skip_literals(stream);
        if (c == '\n' || c == CH_EOF) {
            break;
        }
        line[count++] = static_cast<char>(c & 0xFF);
    }
    line[count] = '\0';
    length = count;
    return c == CH_EOF ? CH_EOF : '\n';
}

namespace {

// The code of a directive line, from its text behind the '#': blanks and
// TABs may stand in front of the keyword, and the keyword is the whole run
// of identifier characters behind them ("#  ifdef X" is a conditional line,
// "#ifdefX" is none). LF for every line that is no conditional line.
int directive_kind(const char* line) {
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    const char* end = line;
    while (is_identifier_byte(static_cast<unsigned char>(*end))) {
        ++end;
    }
    std::string_view keyword(line, static_cast<std::size_t>(end - line));
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        return CH_IF_LINE;
    }
    if (keyword == "elif" || keyword == "elifdef" || keyword == "elifndef" || keyword == "else") {
        return CH_ELSE_LINE;
    }
    if (keyword == "endif") {
        return CH_ENDIF_LINE;
    }
    return '\n';
}

// Drops every code up to the #endif that ends the conditional whose branch
// begins here; the conditionals inside it are counted only to find that
// #endif. Returns CH_EOF when the text ends first, else 0.
int drop_to_endif(SourceStream& stream) {
    long nested = 0;
    for (;;) {
        // Fast path: in a dropped branch only a directive matters, and the
        // comments and literals below that could hide its '#'.
        pass_over<MattersInDroppedBranch>(stream);
        int c = skip_directives(stream);
        if (c == CH_EOF) {
            // What a branch that is left out holds is not missed.
            stream.report_end_inside(Unclosed::NONE);
            return CH_EOF;
        }
        if (c == CH_IF_LINE) {
            ++nested;
        } else if (c == CH_ENDIF_LINE) {
            if (nested == 0) {
                return 0;
            }
            --nested;
        }
    }
}

}  // namespace

int follow_conditional(SourceStream& stream, int line, long depth) {
    OpenConditionals& open = stream.conditionals;
    if (line == CH_IF_LINE) {
        if (open.count < OpenConditionals::RECORDED) {
            open.began_at[open.count] = depth;
        }
        ++open.count;
        return 0;
    }
    if (open.count == 0) {
        return 0;  // an #else or #endif with no #if: it changes nothing
    }
    if (line == CH_ENDIF_LINE) {
        --open.count;
        return 0;
    }
    if (open.count > OpenConditionals::RECORDED || open.began_at[open.count - 1] == depth) {
        return 0;
    }
    // The branch just read left the depth where the conditional did not
    // begin: the later branches are dropped, and the #endif ends it.
    --open.count;
    return drop_to_endif(stream);
}

namespace {

// True when a directive line goes on over its line end: the last character
// stored, or the one in front of a last stored CR, is a backslash.
bool continues(const char* line, int length) {
    if (length > 0 && line[length - 1] == '\r') {
        --length;
    }
    return length > 0 && line[length - 1] == '\\';
}

}  // namespace

int skip_directive(SourceStream& stream) {
    char line[DIRECTIVE_LINE_SIZE + 1];
    int length = 0;
    if (read_directive_line(stream, line, length) == CH_EOF) {
        return CH_EOF;
    }
    // The kind is that of the first line; the lines it goes on over are
    // dropped with it, each read in its own room.
    int kind = directive_kind(line);
    while (continues(line, length)) {
        if (read_directive_line(stream, line, length) == CH_EOF) {
            return CH_EOF;
        }
    }
    return kind;
}

int skip_block(SourceStream& stream) {
    stream.note_opening(Unclosed::BLOCK);
    long depth = 1;
    for (;;) {
        depth = count_braces(stream, depth);
        if (depth == 0) {
            return CH_BLOCK;
        }
        int c = skip_directives(stream);
        if (c == '}') {
            if (--depth == 0) {
                return CH_BLOCK;
            }
        } else if (c == '{') {
            ++depth;
        } else if (is_conditional_line(c)) {
            c = follow_conditional(stream, c, depth);
        }
        if (c == CH_EOF) {
            stream.report_end_inside(Unclosed::BLOCK);
            return CH_EOF;
        }
    }
}

int skip_group(SourceStream& stream) {
    stream.note_opening(Unclosed::GROUP);
    int c;
    do {
        c = skip_braces(stream);
    } while (is_white_space(c));
    bool arguments = c >= '0' && c <= '9';
    long depth = 1;
    for (;;) {
        if (c == ')') {
            if (--depth == 0) {
                break;
            }
        } else if (c == '(') {
            ++depth;
        } else if (c == CH_LITERAL) {
            arguments = true;
        } else if (c == CH_EOF) {
            stream.report_end_inside(Unclosed::GROUP);
            return CH_EOF;
        }
        // Fast path: inside a group only parentheses, a block's '{' and the
        // bytes that begin a comment, a literal or a directive can matter.
        pass_over<MattersInGroup>(stream);
        c = skip_braces(stream);
    }
    stream.group_holds_arguments = arguments;
    return CH_GROUP;
}

int skip_initializer(SourceStream& stream) {
    stream.note_opening(Unclosed::INITIALIZER);
    int c;
    do {
        // Fast path: in an initializer only its ';', the '(' of a group, the
        // '{' of a block and the bytes that begin a comment, a literal or a
        // directive can matter.
        pass_over<MattersInInitializer>(stream);
        c = skip_parens(stream);
    } while (c != ';' && c != CH_EOF);
    if (c == CH_EOF) {
        stream.report_end_inside(Unclosed::INITIALIZER);
    }
    return c;
}
