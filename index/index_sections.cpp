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
      blocks(new Block[BLOCKS]()) {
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

namespace {

// The kind of a block (see SectionSplitter::Block) from its masks and the
// bits of its LF and CR bytes: letters, digits, '_', blanks, TABs and line
// ends only, a CR only in front of a LF, no ';', at least one LF.
unsigned char block_kind(const SectionSplitter::Block& block, std::uint64_t line_feeds,
                         std::uint64_t carriage_returns) {
    const std::uint64_t plain =
        block.identifiers | block.separators | line_feeds | carriage_returns;
    const bool clean = ~plain == 0 && block.semicolons == 0 && line_feeds != 0 &&
                       (carriage_returns & ~(line_feeds >> 1) & ~(std::uint64_t{1} << 63)) == 0;
    if (!clean) {
        return SectionSplitter::Block::MIXED;
    }
    return (carriage_returns >> 63) != 0 ? SectionSplitter::Block::PLAIN_IF_A_LINE_FEED_FOLLOWS
                                         : SectionSplitter::Block::PLAIN;
}

#if defined(__SSE2__)
void classify_blocks_sse2(const unsigned char* bytes, std::size_t count,
                          SectionSplitter::Block* blocks) {
    for (std::size_t b = 0; b < count; ++b, bytes += 64) {
        SectionSplitter::Block& block = blocks[b];
        std::uint64_t line_feeds = 0, carriage_returns = 0;
        std::uint64_t stop = 0, separator = 0, identifier = 0, special = 0, semicolon = 0;
        for (int chunk = 0; chunk < 4; ++chunk) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * chunk));
            const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
            // A byte lies in a range when, moved so that the range begins at
            // -128, it is below -128 plus the range's size.
            const auto in_range = [](__m128i x, char first, int size) {
                __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - first)));
                return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + size)));
            };
            __m128i line_feed = equal('\n');
            __m128i carriage_return = equal('\r');
            __m128i ctrl_z = equal(static_cast<char>(CTRL_Z));
            __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
            __m128i ident = _mm_or_si128(_mm_or_si128(letter, in_range(v, '0', 10)), equal('_'));
            const auto bits = [chunk](__m128i m) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)))
                       << (16 * chunk);
            };
            line_feeds |= bits(line_feed);
            carriage_returns |= bits(carriage_return);
            stop |= bits(_mm_or_si128(line_feed, ctrl_z));
            separator |= bits(_mm_or_si128(equal('\t'), equal(' ')));
            identifier |= bits(ident);
            special |= bits(_mm_or_si128(_mm_or_si128(carriage_return, ctrl_z), equal(0)));
            semicolon |= bits(equal(';'));
        }
        block.stops = stop;
        block.separators = separator;
        block.identifiers = identifier;
        block.specials = special;
        block.semicolons = semicolon;
        block.kind = block_kind(block, line_feeds, carriage_returns);
    }
}
#endif

#if !defined(__SSE2__)
void classify_blocks_bytes(const unsigned char* bytes, std::size_t count,
                           SectionSplitter::Block* blocks) {
    for (std::size_t b = 0; b < count; ++b, bytes += 64) {
        SectionSplitter::Block& block = blocks[b];
        std::uint64_t found[5] = {};
        std::uint64_t line_feeds = 0, carriage_returns = 0;
        for (int i = 0; i < 64; ++i) {
            unsigned char classes = BYTE_CLASSES[bytes[i]];
            for (int k = 0; k < 5; ++k) {
                found[k] |= static_cast<std::uint64_t>((classes >> k) & 1) << i;
            }
            line_feeds |= static_cast<std::uint64_t>(bytes[i] == '\n') << i;
            carriage_returns |= static_cast<std::uint64_t>(bytes[i] == '\r') << i;
        }
        block.stops = found[0];
        block.separators = found[1];
        block.identifiers = found[2];
        block.specials = found[3];
        block.semicolons = found[4];
        block.kind = block_kind(block, line_feeds, carriage_returns);
    }
}
#endif

// Classifies count blocks of 64 bytes each into blocks (the kinds as far as
// each block alone tells them).
void classify_blocks(const unsigned char* bytes, std::size_t count,
                     SectionSplitter::Block* blocks) {
#if defined(__SSE2__)
    classify_blocks_sse2(bytes, count, blocks);
#else
    classify_blocks_bytes(bytes, count, blocks);
#endif
}

}  // namespace

void SectionSplitter::classify_from(std::size_t block) {
    const std::size_t last_block = std::min((length + 63) / 64 + 1, BLOCKS);
    if (block >= last_block) {
        return;
    }
    classify_blocks(buffer.get() + 64 * block, last_block - block, blocks.get() + block);
    // A block that the data do not fill is none of plain lines; a CR that
    // ends a block stands in front of a LF when the next block begins with
    // one.
    for (std::size_t b = block; b < last_block; ++b) {
        if (64 * (b + 1) > length) {
            blocks[b].kind = Block::MIXED;
        } else if (blocks[b].kind == Block::PLAIN_IF_A_LINE_FEED_FOLLOWS) {
            const bool line_feed = b + 1 < last_block && (blocks[b + 1].stops & 1) != 0 &&
                                   (blocks[b + 1].specials & 1) == 0;
            blocks[b].kind = line_feed ? Block::PLAIN : Block::MIXED;
        }
    }
}

inline bool SectionSplitter::pass_plain_blocks() {
    std::size_t b = position / 64;
    if (blocks[b].kind != Block::PLAIN) {
        return false;
    }
    std::size_t end = b + 1;
    while (end < BLOCKS && blocks[end].kind == Block::PLAIN) {
        ++end;
    }
    // The lines that end in these blocks are entry lines of names and
    // numbers, none of which ends its section: passed over at once, up to
    // the last LF.
    const std::uint64_t line_feeds = blocks[end - 1].stops;
    const std::size_t last_line_feed =
        64 * (end - 1) + 63 - static_cast<std::size_t>(std::countl_zero(line_feeds));
    if (last_line_feed < position) {
        return false;
    }
    position = last_line_feed + 1;
    return true;
}

inline std::uint64_t SectionSplitter::window(std::uint64_t Block::*mask, std::size_t at) const {
    const std::size_t b = at / 64;
    const std::size_t shift = at % 64;
    if (shift == 0) {
        return blocks[b].*mask;
    }
    return (blocks[b].*mask >> shift) | (blocks[b + 1].*mask << (64 - shift));
}

inline bool SectionSplitter::find_stop(std::size_t from, std::size_t& stop) const {
    std::size_t b = from / 64;
    std::uint64_t bits = blocks[b].stops & (~std::uint64_t{0} << (from % 64));
    for (;;) {
        if (bits != 0) {
            stop = 64 * b + static_cast<std::size_t>(std::countr_zero(bits));
            return stop < length;
        }
        if (64 * ++b >= length) {
            return false;
        }
        bits = blocks[b].stops;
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
        if ((window(&Block::specials, position) & low_bits(text_length)) != 0) {
            return take_line_slowly(stop, found, tokens, text, after);
        }
        std::uint64_t token_bits = ~window(&Block::separators, position) & low_bits(text_length);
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
        tokens.identifier_bits = window(&Block::identifiers, position);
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
        std::uint64_t bits = window(&Block::specials, at);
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
    if ((window(&Block::specials, position) & in_line) != 0) {
        return false;
    }
    const std::uint64_t token_bits = ~window(&Block::separators, position) & in_line;
    ends = false;
    if (token_bits == 0) {
        position = stop + 1;
        return true;
    }
    // The first token: the run of token bits from the lowest one up.
    const int begin = std::countr_zero(token_bits);
    std::size_t name_length = static_cast<std::size_t>(std::countr_one(token_bits >> begin));
    if ((window(&Block::semicolons, position) & in_line) != 0) {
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
    if (((low_bits(name_length) << begin) & ~window(&Block::identifiers, position)) != 0) {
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
        // The lines of entries as mkxref writes them are taken here, most of
        // them many blocks at a time.
        bool ends = false;
        if (in_section && pass_plain_blocks()) {
            continue;
        }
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
    // Copied into the caller's text, whose room a caller that hands the same
    // section over every time keeps: no allocation for each heading.
    section.file.assign(section_file);
    section_begin = section.end;
    return SECTION;
}
