#include "index/index_sections.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "index/index_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char CTRL_Z = 26;

// A byte that the buffer's slack is filled with: no line end, no separator,
// nothing special.
constexpr unsigned char NEUTRAL = 'x';

#if !defined(__SSE2__)
// The classes of a byte, one bit each, for the byte-at-a-time classification.
enum : unsigned char {
    STOP = 1,  // LF or Ctrl-Z: where read_line ends a line
    SEPARATOR = 2,
    IDENTIFIER = 4,
    SPECIAL = 8,  // CR, Ctrl-Z, zero: the line is not read as it stands
    SEMICOLON = 16,
};

constexpr std::array<unsigned char, 256> BYTE_CLASSES = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_') {
            classes[static_cast<std::size_t>(c)] = IDENTIFIER;
        }
    }
    classes['\n'] = STOP;
    classes[CTRL_Z] = STOP | SPECIAL;
    classes['\t'] = SEPARATOR;
    classes[' '] = SEPARATOR;
    classes['\r'] = SPECIAL;
    classes[0] = SPECIAL;
    classes[';'] = SEMICOLON;
    return classes;
}();
#endif

bool is_separator(unsigned char c) {
    return c == '\n' || c == '\t' || c == ' ';
}

// The low n bits, n from 0 to 63.
std::uint64_t low_bits(std::size_t n) {
    return n == 0 ? 0 : ~std::uint64_t{0} >> (64 - n);
}

}  // namespace

SectionSplitter::SectionSplitter(ByteReader::ReadPiece read_piece)
    : read_piece(std::move(read_piece)),
      buffer(new unsigned char[ROOM + SLACK]),
      masks(new std::uint64_t[5 * BLOCKS]()),
      stops(masks.get()),
      separators(masks.get() + BLOCKS),
      identifiers(masks.get() + 2 * BLOCKS),
      specials(masks.get() + 3 * BLOCKS),
      semicolons(masks.get() + 4 * BLOCKS) {
    std::memset(buffer.get(), NEUTRAL, ROOM + SLACK);
}

SectionSplitter::~SectionSplitter() = default;

void SectionSplitter::fill() {
    if (position > 0) {
        std::memmove(buffer.get(), buffer.get() + position, length - position);
        base += position;
        length -= position;
        position = 0;
    }
    while (!at_end && length < ROOM) {
        long count = read_piece(buffer.get() + length, ROOM - length);
        if (count <= 0) {
            at_end = true;
            failed = count < 0;
            break;
        }
        const unsigned char* piece = buffer.get() + length;
        for (std::size_t i = static_cast<std::size_t>(count); i > 0; --i) {
            unsigned char c = piece[i - 1];
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
                last = c;
                break;
            }
        }
        length += static_cast<std::size_t>(count);
    }
    std::memset(buffer.get() + length, NEUTRAL, SLACK);
    classify_from(0);
}

void SectionSplitter::classify_from(std::size_t block) {
    const std::size_t last_block = std::min((length + 63) / 64 + 1, BLOCKS);
    for (std::size_t b = block; b < last_block; ++b) {
        const unsigned char* bytes = buffer.get() + 64 * b;
#if defined(__SSE2__)
        std::uint64_t stop = 0, separator = 0, identifier = 0, special = 0, semicolon = 0;
        for (int chunk = 0; chunk < 4; ++chunk) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * chunk));
            const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
            // A byte lies in a range when, moved so that the range begins at
            // -128, it is below -128 plus the range's size.
            const auto in_range = [](__m128i b, char first, int size) {
                __m128i moved = _mm_add_epi8(b, _mm_set1_epi8(static_cast<char>(0x80 - first)));
                return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + size)));
            };
            __m128i line_feed = equal('\n');
            __m128i ctrl_z = equal(static_cast<char>(CTRL_Z));
            __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
            __m128i ident = _mm_or_si128(_mm_or_si128(letter, in_range(v, '0', 10)), equal('_'));
            const auto bits = [chunk](__m128i m) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)))
                       << (16 * chunk);
            };
            stop |= bits(_mm_or_si128(line_feed, ctrl_z));
            separator |= bits(_mm_or_si128(equal('\t'), equal(' ')));
            identifier |= bits(ident);
            special |= bits(_mm_or_si128(_mm_or_si128(equal('\r'), ctrl_z), equal(0)));
            semicolon |= bits(equal(';'));
        }
        stops[b] = stop;
        separators[b] = separator;
        identifiers[b] = identifier;
        specials[b] = special;
        semicolons[b] = semicolon;
#else
        std::uint64_t found[5] = {};
        for (int i = 0; i < 64; ++i) {
            unsigned char classes = BYTE_CLASSES[bytes[i]];
            for (int k = 0; k < 5; ++k) {
                found[k] |= static_cast<std::uint64_t>((classes >> k) & 1) << i;
            }
        }
        stops[b] = found[0];
        separators[b] = found[1];
        identifiers[b] = found[2];
        specials[b] = found[3];
        semicolons[b] = found[4];
#endif
    }
}

inline std::uint64_t SectionSplitter::window(const std::uint64_t* of, std::size_t at) const {
    const std::size_t b = at / 64;
    const std::size_t shift = at % 64;
    if (shift == 0) {
        return of[b];
    }
    return (of[b] >> shift) | (of[b + 1] << (64 - shift));
}

inline bool SectionSplitter::find_stop(std::size_t from, std::size_t& stop) const {
    std::size_t b = from / 64;
    std::uint64_t bits = stops[b] & (~std::uint64_t{0} << (from % 64));
    for (;;) {
        if (bits != 0) {
            stop = 64 * b + static_cast<std::size_t>(std::countr_zero(bits));
            return stop < length;
        }
        if (64 * ++b >= length) {
            return false;
        }
        bits = stops[b];
    }
}

inline SectionSplitter::Step SectionSplitter::take_line(Tokens& tokens, const unsigned char*& text,
                                                        std::size_t& after) {
    for (;;) {
        std::size_t stop = 0;
        const bool found = find_stop(position, stop);
        // The reader takes at most LINE_BUDGET bytes of a line; one that has
        // not ended within them is a format error, even at the end of the file.
        if (found ? stop - position >= LINE_BUDGET : length - position >= LINE_BUDGET) {
            return Step::FORMAT_ERROR;
        }
        if (!found && !at_end) {
            fill();
            continue;
        }
        const std::size_t line_length = stop - position;
        if (!found || line_length >= 64 || buffer[stop] != '\n') {
            return take_line_slowly(stop, found, tokens, text, after);
        }
        // Within 64 bits of its start: only a CR in front of the LF may stand
        // among the special bytes.
        std::size_t text_length = line_length;
        if (text_length > 0 && buffer[stop - 1] == '\r') {
            --text_length;
        }
        if ((window(specials, position) & low_bits(text_length)) != 0) {
            return take_line_slowly(stop, found, tokens, text, after);
        }
        std::uint64_t token_bits = ~window(separators, position) & low_bits(text_length);
        tokens.count = 0;
        while (token_bits != 0 && tokens.count < 2) {
            int begin = std::countr_zero(token_bits);
            int end = begin + std::countr_one(token_bits >> begin);
            tokens.begin[tokens.count] = static_cast<std::size_t>(begin);
            tokens.end[tokens.count] = static_cast<std::size_t>(end);
            ++tokens.count;
            token_bits &= ~std::uint64_t{0} << end;
        }
        tokens.classified = true;
        tokens.identifier_bits = window(identifiers, position);
        text = buffer.get() + position;
        after = stop + 1;
        return Step::LINE;
    }
}

SectionSplitter::Step SectionSplitter::take_line_slowly(std::size_t stop, bool found,
                                                        Tokens& tokens, const unsigned char*& text,
                                                        std::size_t& after) {
    const std::size_t end = found ? stop : length;
    const bool line_feed = found && buffer[stop] == '\n';
    after = found ? stop + 1 : length;
    // A long line ended by a LF that holds no special byte but the CR in
    // front of the LF is taken apart where it stands.
    std::size_t text_end = end;
    if (line_feed && text_end > position && buffer[text_end - 1] == '\r') {
        --text_end;
    }
    bool plain = line_feed;
    for (std::size_t at = position; plain && at < text_end; at += 64) {
        std::uint64_t bits = window(specials, at);
        if (text_end - at < 64) {
            bits &= low_bits(text_end - at);
        }
        plain = bits == 0;
    }
    const unsigned char* bytes = buffer.get() + position;
    std::size_t size = text_end - position;
    if (!plain) {
        // As read_line stores it: CR dropped, LF stored, Ctrl-Z not; the
        // tokens end at the first zero byte.
        std::size_t stored = 0;
        bool zero = false;
        slow_line.clear();
        for (std::size_t i = position; i < end; ++i) {
            unsigned char c = buffer[i];
            if (c == '\r') {
                continue;
            }
            ++stored;
            zero = zero || c == 0;
            if (!zero) {
                slow_line += static_cast<char>(c);
            }
        }
        if (line_feed) {
            ++stored;
        }
        if (stored == 0) {
            return Step::NO_LINE;
        }
        bytes = reinterpret_cast<const unsigned char*>(slow_line.data());
        size = slow_line.size();
    }
    tokens.count = 0;
    tokens.classified = false;
    std::size_t i = 0;
    while (tokens.count < 2) {
        while (i < size && is_separator(bytes[i])) {
            ++i;
        }
        if (i == size) {
            break;
        }
        tokens.begin[tokens.count] = i;
        while (i < size && !is_separator(bytes[i])) {
            ++i;
        }
        tokens.end[tokens.count] = i;
        ++tokens.count;
    }
    text = bytes;
    return Step::LINE;
}
inline bool SectionSplitter::take_entry_line(bool& ends) {
    std::size_t stop = 0;
    if (!find_stop(position, stop) || stop - position >= 64 || buffer[stop] != '\n') {
        return false;
    }
    std::size_t text_length = stop - position;
    if (text_length > 0 && buffer[stop - 1] == '\r') {
        --text_length;
    }
    const std::uint64_t in_line = low_bits(text_length);
    if ((window(specials, position) & in_line) != 0) {
        return false;
    }
    const std::uint64_t token_bits = ~window(separators, position) & in_line;
    ends = false;
    if (token_bits == 0) {
        position = stop + 1;
        return true;
    }
    // The first token: the run of token bits from the lowest one up.
    const int begin = std::countr_zero(token_bits);
    std::size_t name_length = static_cast<std::size_t>(std::countr_one(token_bits >> begin));
    if ((window(semicolons, position) & in_line) != 0) {
        // The ';' that ends a section stands at the end of the second token,
        // or of the first when there is no second.
        const std::size_t first_end = static_cast<std::size_t>(begin) + name_length;
        const std::uint64_t rest = token_bits & (~std::uint64_t{0} << first_end);
        std::size_t last_end = first_end;
        if (rest != 0) {
            const int second = std::countr_zero(rest);
            last_end = static_cast<std::size_t>(second + std::countr_one(rest >> second));
        }
        ends = buffer[position + last_end - 1] == ';';
        if (ends && rest == 0) {
            --name_length;
        }
    }
    if (((low_bits(name_length) << begin) & ~window(identifiers, position)) != 0) {
        return false;  // not a function name: the general path tells the format error
    }
    position = stop + 1;
    return true;
}

SectionSplitter::Result SectionSplitter::next(Section& section) {
    if (length == 0 && !at_end) {
        fill();
    }
    for (;;) {
        // The lines of entries as mkxref writes them are taken here.
        bool ends = false;
        if (in_section && take_entry_line(ends)) {
            if (ends) {
                return end_section(section);
            }
            continue;
        }
        Tokens tokens;
        const unsigned char* text = nullptr;
        std::size_t after = 0;
        Step step = take_line(tokens, text, after);
        if (step == Step::FORMAT_ERROR) {
            return FORMAT_ERROR;
        }
        if (step == Step::NO_LINE) {
            position = after;
            if (position == length && !at_end) {
                fill();
            }
            ended_early = position < length;
            return END;
        }
        position = after;
        if (tokens.count == 0) {
            continue;
        }
        if (!in_section) {
            const std::size_t first_end = tokens.end[0];
            if (text[first_end - 1] != ':') {
                return FORMAT_ERROR;
            }
            section_file.assign(reinterpret_cast<const char*>(text) + tokens.begin[0],
                                first_end - 1 - tokens.begin[0]);
            in_section = true;
            continue;
        }
        // The ';' that ends a section stands at the end of the second token,
        // or of the first when there is no second.
        ends = text[tokens.end[tokens.count - 1] - 1] == ';';
        const std::size_t name_length =
            tokens.end[0] - tokens.begin[0] - (ends && tokens.count == 1 ? 1 : 0);
        const bool name_ok =
            tokens.classified
                ? (low_bits(name_length) << tokens.begin[0] & ~tokens.identifier_bits) == 0
                : is_function_name(std::string_view(
                      reinterpret_cast<const char*>(text) + tokens.begin[0], name_length));
        if (!name_ok) {
            return FORMAT_ERROR;
        }
        if (ends) {
            return end_section(section);
        }
    }
}

SectionSplitter::Result SectionSplitter::end_section(Section& section) {
    in_section = false;
    section.begin = section_begin;
    section.end = base + position;
    section.file = std::move(section_file);
    section_file.clear();
    section_begin = section.end;
    return SECTION;
}
