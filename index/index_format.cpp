#include "index/index_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int NAME_FIELD = 25;
constexpr int LINE_FIELD = 4;
constexpr std::int32_t LINE_FIELD_LIMIT = 10000;  // the first number too long for the field
constexpr char CTRL_Z = 26;

void put(std::FILE* stream, const char* bytes, std::size_t length) {
    std::fwrite(bytes, 1, length, stream);
}

// Writes value in decimal, with a '-' in front when it is negative, at out;
// returns the number of characters (at most 11).
int format_number(char* out, std::int32_t value) {
    char digits[10];
    int count = 0;
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) {
        out[length++] = '-';
    }
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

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

// Whether the token from begin to end begins with prefix. Most names differ
// from the prefix in their first bytes, which are compared in place.
bool begins_with(const unsigned char* begin, const unsigned char* end, std::string_view prefix) {
    if (static_cast<std::size_t>(end - begin) < prefix.size()) {
        return false;
    }
    for (char c : prefix) {
        if (*begin++ != static_cast<unsigned char>(c)) {
            return false;
        }
    }
    return true;
}

// parse_line_number, kept here where the section reader can have it inline.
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

}  // namespace

void write_heading(std::FILE* stream, const char* file_name) {
    put(stream, "\r\n", 2);
    put(stream, file_name, std::strlen(file_name));
    put(stream, ":", 1);
}

void EntryWriter::write_entry(std::string_view function_name, std::int32_t line_number) {
    // The record is at most CR LF TAB, the name or its field, a blank and
    // the longest number: it is laid out in the buffer where it goes, unless
    // the name is too long for the buffer.
    const std::size_t name_length = function_name.size();
    const std::size_t longest = 3 + std::max(name_length, std::size_t{NAME_FIELD}) + 1 + 11;
    if (longest > ROOM - used) {
        flush();
    }
    char* out = buffer + used;
    if (longest > ROOM) {
        put(stream, "\r\n\t", 3);
        put(stream, function_name.data(), name_length);
    } else if (name_length < static_cast<std::size_t>(NAME_FIELD)) {
        // The field is laid out blank and the name put over its front (a
        // fill of fixed size needs no call).
        std::memcpy(out, "\r\n\t", 3);
        std::memset(out + 3, ' ', NAME_FIELD);
        std::memcpy(out + 3, function_name.data(), name_length);
        out += 3 + NAME_FIELD;
    } else {
        std::memcpy(out, "\r\n\t", 3);
        std::memcpy(out + 3, function_name.data(), name_length);
        out += 3 + name_length;
    }
    if (name_length < static_cast<std::size_t>(NAME_FIELD) && line_number >= 0 &&
        line_number < LINE_FIELD_LIMIT) {
        // The usual case: the name and the number fit their fields, and the
        // digits are put in from the right over a blank field.
        std::memset(out, ' ', LINE_FIELD);
        char* digit = out + LINE_FIELD;
        std::int32_t value = line_number;
        do {
            *--digit = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        used = static_cast<std::size_t>(out + LINE_FIELD - buffer);
        return;
    }
    char number[11];
    int number_length = format_number(number, line_number);
    // A long name is written whole with no padding behind it; keep it apart
    // from a number that fills its field, or a reader takes both as one name.
    if (name_length >= static_cast<std::size_t>(NAME_FIELD) && number_length >= LINE_FIELD) {
        *out++ = ' ';
    }
    if (number_length < LINE_FIELD) {
        std::memset(out, ' ', static_cast<std::size_t>(LINE_FIELD - number_length));
        out += LINE_FIELD - number_length;
    }
    std::memcpy(out, number, static_cast<std::size_t>(number_length));
    out += number_length;
    used = static_cast<std::size_t>(out - buffer);
}

void EntryWriter::flush() {
    if (used != 0) {
        put(stream, buffer, used);
        used = 0;
    }
}

void write_entry(std::FILE* stream, const char* function_name, std::int32_t line_number) {
    EntryWriter writer(stream);
    writer.write_entry(function_name, line_number);
}

void write_terminator(std::FILE* stream, bool wrote_entry) {
    if (wrote_entry) {
        put(stream, ";\r\n", 3);
    } else {
        put(stream, "\r\n\t;\r\n", 6);
    }
}

int read_line(char* buffer, int room, ByteReader& stream, bool& ended) {
    int stored = 0;
    ended = true;
    if (stream.has_pushed()) {
        // A pushed-back byte comes first: take the line byte by byte.
        for (int taken = 0;; ++taken) {
            if (taken == room - 1) {
                ended = false;
                break;
            }
            int c = stream.get();
            if (c == ByteReader::END || c == CTRL_Z) {
                break;
            }
            if (c == '\r') {
                continue;
            }
            buffer[stored++] = static_cast<char>(c);
            if (c == '\n') {
                break;
            }
        }
        buffer[stored] = '\0';
        return stored;
    }
    // Fast path: the line is found in the reader's buffer with memchr (its
    // LF, a Ctrl-Z in front of it, the CR bytes to drop) and copied in runs.
    // Every byte taken counts toward room - 1, the dropped CR bytes too.
    std::ptrdiff_t budget = room - 1;
    for (;;) {
        if (budget == 0) {
            ended = false;
            break;
        }
        const unsigned char* start = stream.data();
        const unsigned char* end = stream.data_end();
        if (start == end) {
            if (!stream.refill()) {
                break;
            }
            continue;
        }
        if (end - start > budget) {
            end = start + budget;
        }
        const auto* line_feed = static_cast<const unsigned char*>(
            std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        const unsigned char* stop = line_feed != nullptr ? line_feed : end;
        const auto* ctrl_z = static_cast<const unsigned char*>(
            std::memchr(start, CTRL_Z, static_cast<std::size_t>(stop - start)));
        if (ctrl_z != nullptr) {
            stop = ctrl_z;
        }
        for (const unsigned char* run = start; run != stop;) {
            const auto* carriage_return = static_cast<const unsigned char*>(
                std::memchr(run, '\r', static_cast<std::size_t>(stop - run)));
            const unsigned char* run_end = carriage_return != nullptr ? carriage_return : stop;
            std::memcpy(buffer + stored, run, static_cast<std::size_t>(run_end - run));
            stored += static_cast<int>(run_end - run);
            run = carriage_return != nullptr ? carriage_return + 1 : stop;
        }
        budget -= stop - start;
        if (ctrl_z != nullptr) {
            stream.advance_to(ctrl_z + 1);
            break;
        }
        if (line_feed != nullptr) {
            buffer[stored++] = '\n';
            stream.advance_to(line_feed + 1);
            break;
        }
        stream.advance_to(stop);
    }
    buffer[stored] = '\0';
    return stored;
}

int read_line(char* buffer, int room, ByteReader& stream) {
    bool ended = true;
    return read_line(buffer, room, stream, ended);
}

std::int32_t parse_line_number(const char* token) {
    return decimal_value(token);
}

SectionReader::LineTaken SectionReader::take_line_in_buffer(EntryTokens& tokens) {
    // Fast path: an entry line that lies whole in the reader's buffer and
    // holds no CR but the one in front of its LF, no Ctrl-Z and no zero byte
    // reads exactly as read_line would store it. It is taken apart where it
    // stands, and only its first two tokens are copied. Any other line is
    // left in place for read_line.
    if (stream.has_pushed()) {
        return LEFT_IN_PLACE;
    }
    const unsigned char* start = stream.data();
    const unsigned char* line_feed = nullptr;
    const unsigned char* found[2][2] = {};
    int count = 0;
    bool copy_whole = false;
#if defined(__SSE2__)
    if (stream.data_end() - start >= 64) {
        // The next bytes, up to the line's LF but no more than 64, are
        // classified 16 at a time, as memchr does it, into one bit per byte;
        // when the LF is among them, the tokens are the runs of bits in front
        // of it that mark no separator.
        std::uint64_t line_feeds = 0;
        std::uint64_t separators = 0;
        std::uint64_t specials = 0;
        const auto classify = [&](int chunk) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * chunk));
            __m128i separator = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
            __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8(CTRL_Z))),
                             _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
            const auto bits = [chunk](__m128i matches) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)))
                       << (16 * chunk);
            };
            line_feeds |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
            separators |= bits(separator);
            specials |= bits(special);
        };
        // An entry line of a name shorter than its field and a number of up
        // to four digits is 32 bytes long with its CR LF.
        classify(0);
        classify(1);
        if (line_feeds == 0) {
            classify(2);
            classify(3);
        }
        if (line_feeds != 0) {
            int length = std::countr_zero(line_feeds);
            line_feed = start + length;
            copy_whole = true;
            if (length > 0 && start[length - 1] == '\r') {
                --length;
            }
            // length is at most 63, so bit 63 is never in the line.
            const std::uint64_t in_line = length == 0 ? 0 : ~std::uint64_t{0} >> (64 - length);
            if ((specials & in_line) != 0) {
                return LEFT_IN_PLACE;
            }
            std::uint64_t token_bytes = ~separators & in_line;
            while (token_bytes != 0 && count < 2) {
                int begin = std::countr_zero(token_bytes);
                int end = begin + std::countr_one(token_bytes >> begin);
                found[count][0] = start + begin;
                found[count][1] = start + end;
                ++count;
                token_bytes &= ~std::uint64_t{0} << end;
            }
        }
    }
#endif
    if (line_feed == nullptr) {
        std::size_t reach = static_cast<std::size_t>(stream.data_end() - start);
        if (reach == 0) {
            return LEFT_IN_PLACE;
        }
        if (reach > static_cast<std::size_t>(LINE_ROOM - 1)) {
            reach = LINE_ROOM - 1;
        }
        line_feed = static_cast<const unsigned char*>(std::memchr(start, '\n', reach));
        if (line_feed == nullptr) {
            return LEFT_IN_PLACE;
        }
        const unsigned char* stop = line_feed;
        if (stop != start && stop[-1] == '\r') {
            --stop;
        }
        for (const unsigned char* p = start; p != stop;) {
            unsigned char byte_class = BYTE_CLASSES[*p];
            if (byte_class == SPECIAL_BYTE) {
                return LEFT_IN_PLACE;
            }
            if (byte_class == SEPARATOR_BYTE) {
                ++p;
                continue;
            }
            const unsigned char* token = p;
            while (p != stop && BYTE_CLASSES[*p] == TOKEN_BYTE) {
                ++p;
            }
            if (count < 2) {
                found[count][0] = token;
                found[count][1] = p;
            }
            ++count;
        }
    }
    // An entry that does not end the section and whose name lacks the
    // prefix is passed over where it stands.
    if (count > 0 && !name_prefix.empty()) {
        const unsigned char* last_end = found[count < 2 ? 0 : 1][1];
        if (last_end[-1] != ';' && !begins_with(found[0][0], found[0][1], name_prefix)) {
            stream.advance_to(line_feed + 1);
            return PASSED_OVER;
        }
    }
    // The line is copied as it stands (when it came from the 64 bytes above,
    // those 64 bytes at once) and each token ended with a zero byte.
    std::size_t copied = copy_whole ? 64 : static_cast<std::size_t>(line_feed - start);
    char* line = entry_line.get();
    std::memcpy(line, start, copied);
    for (int i = 0; i < count && i < 2; ++i) {
        std::size_t begin = static_cast<std::size_t>(found[i][0] - start);
        std::size_t length = static_cast<std::size_t>(found[i][1] - found[i][0]);
        line[begin + length] = '\0';
        if (i == 0) {
            tokens.name = line + begin;
            tokens.name_length = length;
        } else {
            tokens.number = line + begin;
            tokens.number_length = length;
        }
    }
    stream.advance_to(line_feed + 1);
    return TAKEN;
}

SectionReader::Result SectionReader::next_entry(IndexEntry& entry) {
    for (;;) {
        bool ended = true;
        if (!in_section) {
            char* line = heading_line.get();
            int stored = read_line(line, LINE_ROOM, stream, ended);
            if (!ended) {
                return FORMAT_ERROR;
            }
            if (stored == 0) {
                return END;
            }
            char* position = line;
            size_t length = 0;
            char* first = next_token(position, line + stored, length);
            if (first == nullptr) {
                continue;
            }
            if (first[length - 1] != ':') {
                return FORMAT_ERROR;
            }
            first[length - 1] = '\0';
            section_file = first;
            in_section = true;
            continue;
        }
        EntryTokens tokens;
        LineTaken taken = take_line_in_buffer(tokens);
        if (taken == PASSED_OVER) {
            continue;
        }
        if (taken == LEFT_IN_PLACE) {
            char* line = entry_line.get();
            int stored = read_line(line, LINE_ROOM, stream, ended);
            if (!ended) {
                return FORMAT_ERROR;
            }
            if (stored == 0) {
                return END;
            }
            const char* end = line + stored;
            char* position = line;
            tokens.name = next_token(position, end, tokens.name_length);
            if (tokens.name != nullptr) {
                tokens.number = next_token(position, end, tokens.number_length);
            }
        }
        if (tokens.name == nullptr) {
            continue;
        }
        char* last = tokens.number != nullptr ? tokens.number : tokens.name;
        size_t length = tokens.number != nullptr ? tokens.number_length : tokens.name_length;
        if (last[length - 1] == ';') {
            last[length - 1] = '\0';
            in_section = false;
        }
        if (!name_prefix.empty() &&
            std::strncmp(tokens.name, name_prefix.data(), name_prefix.size()) != 0) {
            continue;
        }
        entry.line = tokens.number != nullptr ? decimal_value(tokens.number) : -1;
        entry.name = tokens.name;
        entry.file = section_file;
        return ENTRY;
    }
}
