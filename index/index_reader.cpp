#include "index/index_reader.h"

#include <array>
#include <bit>
#include <cstring>

#include "common/line_reader.h"
#include "index/index_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char CTRL_Z = 26;

bool is_separator(char c) {
    return c == '\n' || c == '\t' || c == ' ';
}

// Splits the next token off the line in place (the delimiter after it becomes
// a zero byte) and sets length to its length; returns null when only
// separators remain. end is the line's terminating zero byte.
char* next_token(char*& position, const char* end, std::size_t& length) {
    char* p = position;
    // Fast path: the blanks that pad an entry line's name field are passed
    // over eight at a time.
    while (end - p >= 8 && std::memcmp(p, "        ", 8) == 0) {
        p += 8;
    }
    while (is_separator(*p)) {
        ++p;
    }
    if (*p == '\0') {
        position = p;
        return nullptr;
    }
    char* token = p;
    while (*p != '\0' && !is_separator(*p)) {
        ++p;
    }
    length = static_cast<std::size_t>(p - token);
    if (*p != '\0') {
        *p++ = '\0';
    }
    position = p;
    return token;
}

// How a byte of an entry line reads. TAB and blank separate tokens; CR,
// Ctrl-Z and the zero byte change how a line reads (CR is dropped, Ctrl-Z ends
// the line, a zero byte ends the text), so a line that holds one is left to
// read_line and the token split.
enum ByteClass : unsigned char { TOKEN_BYTE, SEPARATOR_BYTE, SPECIAL_BYTE };

constexpr std::array<unsigned char, 256> BYTE_CLASSES = [] {
    std::array<unsigned char, 256> classes{};
    classes['\t'] = SEPARATOR_BYTE;
    classes[' '] = SEPARATOR_BYTE;
    classes['\r'] = SPECIAL_BYTE;
    classes[static_cast<unsigned char>(CTRL_Z)] = SPECIAL_BYTE;
    classes[0] = SPECIAL_BYTE;
    return classes;
}();

}  // namespace

std::int32_t decimal_value(const char* token) {
    while (*token == '+') {
        ++token;
    }
    bool negative = false;
    if (*token == '-') {
        negative = true;
        ++token;
    }
    std::uint32_t value = 0;
    while (*token >= '0' && *token <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(*token - '0');
        ++token;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}

SectionReader::Located SectionReader::locate_line_in_64_bytes(LineInBuffer& line) const {
#if defined(__SSE2__)
    const unsigned char* start = line.start;
    if (stream.data_end() - start < 64) {
        return NOT_FOUND;
    }
    // The next bytes, up to the line's LF but no more than 64, are classified
    // 16 at a time, as memchr does it, into one bit per byte; when the LF is
    // among them, the tokens are the runs of bits in front of it that mark no
    // separator.
    std::uint64_t line_feeds = 0;
    std::uint64_t separators = 0;
    std::uint64_t specials = 0;
    std::uint64_t identifiers = 0;
    const auto classify = [&](int chunk) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * chunk));
        __m128i separator = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
        // Letters, digits and '_'. A byte lies in a range when, moved so that
        // the range begins at -128, it is below -128 plus the range's size
        // (one signed comparison).
        const auto in_range = [](__m128i b, char first, int size) {
            __m128i moved = _mm_add_epi8(b, _mm_set1_epi8(static_cast<char>(0x80 - first)));
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + size)));
        };
        __m128i letter = in_range(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
        __m128i identifier = _mm_or_si128(_mm_or_si128(letter, in_range(bytes, '0', 10)),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
        __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(CTRL_Z))),
                                       _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        const auto bits = [chunk](__m128i matches) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)))
                   << (16 * chunk);
        };
        line_feeds |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        separators |= bits(separator);
        specials |= bits(special);
        identifiers |= bits(identifier);
    };
    // An entry line of a name shorter than its field and a number of up to
    // four digits is 32 bytes long with its CR LF.
    classify(0);
    classify(1);
    if (line_feeds == 0) {
        classify(2);
        classify(3);
    }
    if (line_feeds == 0) {
        return NOT_FOUND;
    }
    int length = std::countr_zero(line_feeds);
    line.line_feed = start + length;
    line.copied = 64;  // the bytes classified, copied at once
    if (length > 0 && start[length - 1] == '\r') {
        --length;
    }
    // length is at most 63, so bit 63 is never in the line.
    const std::uint64_t in_line = length == 0 ? 0 : ~std::uint64_t{0} >> (64 - length);
    if ((specials & in_line) != 0) {
        return LEFT_TO_READ_LINE;
    }
    line.classified = true;
    line.identifier_bytes = identifiers;
    std::uint64_t token_bytes = ~separators & in_line;
    while (token_bytes != 0 && line.tokens < 2) {
        int begin = std::countr_zero(token_bytes);
        int end = begin + std::countr_one(token_bytes >> begin);
        line.token_begin[line.tokens] = static_cast<std::size_t>(begin);
        line.token_end[line.tokens] = static_cast<std::size_t>(end);
        ++line.tokens;
        token_bytes &= ~std::uint64_t{0} << end;
    }
    return FOUND;
#else
    (void)line;
    return NOT_FOUND;
#endif
}

SectionReader::Located SectionReader::locate_line(LineInBuffer& line) const {
    // An entry line that lies whole in the reader's buffer and holds no CR but
    // the one in front of its LF, no Ctrl-Z and no zero byte reads exactly as
    // read_line would store it: it is taken apart where it stands. Any other
    // line is left to read_line.
    line.start = stream.data();
    Located located = locate_line_in_64_bytes(line);
    if (located == FOUND && line.line_feed - line.start >= line_room - 1) {
        return LEFT_TO_READ_LINE;  // longer than the room: read_line tells
    }
    if (located != NOT_FOUND) {
        return located;
    }
    const unsigned char* start = line.start;
    std::size_t reach = static_cast<std::size_t>(stream.data_end() - start);
    if (reach > static_cast<std::size_t>(line_room - 1)) {
        reach = static_cast<std::size_t>(line_room - 1);
    }
    line.line_feed =
        reach == 0 ? nullptr : static_cast<const unsigned char*>(std::memchr(start, '\n', reach));
    if (line.line_feed == nullptr) {
        return LEFT_TO_READ_LINE;
    }
    line.copied = static_cast<std::size_t>(line.line_feed - start);
    const unsigned char* stop = line.line_feed;
    if (stop != start && stop[-1] == '\r') {
        --stop;
    }
    for (const unsigned char* p = start; p != stop;) {
        unsigned char byte_class = BYTE_CLASSES[*p];
        if (byte_class == SPECIAL_BYTE) {
            return LEFT_TO_READ_LINE;
        }
        if (byte_class == SEPARATOR_BYTE) {
            ++p;
            continue;
        }
        const unsigned char* token = p;
        while (p != stop && BYTE_CLASSES[*p] == TOKEN_BYTE) {
            ++p;
        }
        if (line.tokens < 2) {
            line.token_begin[line.tokens] = static_cast<std::size_t>(token - start);
            line.token_end[line.tokens] = static_cast<std::size_t>(p - start);
            ++line.tokens;
        }
    }
    return FOUND;
}

bool SectionReader::keeps(const char* name, std::size_t name_length) const {
    return name_prefix.empty() || (name_length >= name_prefix.size() &&
                                   std::memcmp(name, name_prefix.data(), name_prefix.size()) == 0);
}

inline SectionReader::Step SectionReader::read_whole_line(char* line, int& stored) {
    bool ended = true;
    stored = read_line(line, line_room, stream, ended);
    if (!ended) {
        return Step::FORMAT_ERROR;  // longer than a line may be
    }
    return stored == 0 ? Step::END : Step::TAKEN;
}

inline SectionReader::Step SectionReader::read_heading_line() {
    char* line = heading_line.get();
    int stored = 0;
    if (Step read = read_whole_line(line, stored); read != Step::TAKEN) {
        return read;
    }
    char* position = line;
    std::size_t length = 0;
    char* first = next_token(position, line + stored, length);
    if (first == nullptr) {
        return Step::PASSED_OVER;  // a line without a token
    }
    if (first[length - 1] != ':') {
        return Step::FORMAT_ERROR;
    }
    first[length - 1] = '\0';
    section_file = first;
    in_section = true;
    return Step::TAKEN;
}

inline SectionReader::Step SectionReader::take_line_in_buffer(const LineInBuffer& line,
                                                              EntryTokens& tokens) {
    if (line.tokens == 0) {
        stream.advance_to(line.line_feed + 1);
        return Step::PASSED_OVER;
    }
    // The ';' that ends a section stands at the end of the second token, or
    // of the first when there is no second; one anywhere else ends nothing.
    const int last = line.tokens - 1;
    const bool ends_section = line.start[line.token_end[last] - 1] == ';';
    const char* found_name = reinterpret_cast<const char*>(line.start) + line.token_begin[0];
    const std::size_t found_length = line.token_end[0] - line.token_begin[0];
    // The name, without the ';' that ends a section behind it.
    const std::size_t checked_length =
        ends_section && line.tokens == 1 ? found_length - 1 : found_length;
    if (!holds_a_function_name(line, line.token_begin[0], checked_length)) {
        return Step::FORMAT_ERROR;
    }
    tokens.name_checked = true;
    if (!ends_section) {
        if (!keeps(found_name, found_length)) {
            // Passed over where it stands, without a copy.
            stream.advance_to(line.line_feed + 1);
            return Step::PASSED_OVER;
        }
        tokens.prefix_tested = true;
    }
    // The line is copied as it stands and each token ended with a zero byte.
    char* copy = entry_line.get();
    std::memcpy(copy, line.start, line.copied);
    tokens.name = copy + line.token_begin[0];
    tokens.name_length = found_length;
    tokens.name[tokens.name_length] = '\0';
    if (line.tokens == 2) {
        tokens.number = copy + line.token_begin[1];
        tokens.number_length = line.token_end[1] - line.token_begin[1];
        tokens.number[tokens.number_length] = '\0';
    }
    stream.advance_to(line.line_feed + 1);
    return Step::TAKEN;
}

inline SectionReader::Step SectionReader::read_entry_line(EntryTokens& tokens) {
    LineInBuffer in_buffer;
    if (locate_line(in_buffer) == FOUND) {
        return take_line_in_buffer(in_buffer, tokens);
    }
    char* line = entry_line.get();
    int stored = 0;
    if (Step read = read_whole_line(line, stored); read != Step::TAKEN) {
        return read;
    }
    const char* end = line + stored;
    char* position = line;
    tokens.name = next_token(position, end, tokens.name_length);
    if (tokens.name == nullptr) {
        return Step::PASSED_OVER;  // a line without a token
    }
    tokens.number = next_token(position, end, tokens.number_length);
    return Step::TAKEN;
}

inline SectionReader::Step SectionReader::finish_entry(EntryTokens& tokens, IndexEntry& entry) {
    // The second token ends the section with its last ';', or the first when
    // there is no second; a third or later token counts for nothing.
    char* last = tokens.number != nullptr ? tokens.number : tokens.name;
    std::size_t& last_length = tokens.number != nullptr ? tokens.number_length : tokens.name_length;
    if (last[last_length - 1] == ';') {
        last[--last_length] = '\0';
        in_section = false;
    }
    if (!tokens.name_checked &&
        !is_function_name(std::string_view(tokens.name, tokens.name_length))) {
        return Step::FORMAT_ERROR;
    }
    if (!tokens.prefix_tested && !keeps(tokens.name, tokens.name_length)) {
        return Step::PASSED_OVER;
    }
    entry.line = tokens.number != nullptr ? decimal_value(tokens.number) : -1;
    entry.name = tokens.name;
    entry.file = section_file;
    return Step::TAKEN;
}

SectionReader::Result SectionReader::next_entry(IndexEntry& entry) {
    for (;;) {
        Step step = Step::PASSED_OVER;
        if (!in_section) {
            // The heading state: lines up to the heading of a section.
            step = read_heading_line();
        } else {
            // The section state: an entry line, taken where it stands in the
            // buffer when it can be, else through read_line.
            EntryTokens tokens;
            step = read_entry_line(tokens);
            if (step == Step::TAKEN) {
                step = finish_entry(tokens, entry);
                if (step == Step::TAKEN) {
                    return ENTRY;
                }
            }
        }
        if (step == Step::END) {
            return END;
        }
        if (step == Step::FORMAT_ERROR) {
            return FORMAT_ERROR;
        }
    }
}
