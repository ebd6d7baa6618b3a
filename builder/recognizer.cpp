#include "builder/recognizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "builder/byte_set.h"
#include "builder/char_class.h"

namespace {

#if defined(__SSE2__)
// Bit i is set when the byte at p + i is a name byte (a letter, a digit or
// '_'); 16 bytes are looked at. A byte is in a range when its distance from
// the range's first byte, taken unsigned, is at most the range's span; the
// bit 0x20 turns the capital letters into small ones (and nothing else into
// a small letter).
unsigned name_byte_mask(const char* p) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto in_range = [](__m128i x, char first, char span) {
        __m128i distance = _mm_sub_epi8(x, _mm_set1_epi8(first));
        return _mm_cmpeq_epi8(_mm_min_epu8(distance, _mm_set1_epi8(span)), distance);
    };
    __m128i letters = in_range(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z' - 'a');
    __m128i digits = in_range(bytes, '0', '9' - '0');
    __m128i underscores = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), underscores)));
}
#endif

// Where the run of name bytes that ends at text + end begins.
size_t name_start(const char* text, size_t end) {
    size_t start = end;
    while (start > 0 && IDENTIFIER_BYTES[static_cast<unsigned char>(text[start - 1])]) {
        --start;
    }
    return start;
}

// name_start for text with 16 readable bytes in front of it. Where the
// processor has 16-byte compares, the 16 bytes in front of a position are
// looked at a time (a name is seldom longer), so the search takes no branch
// per byte that the processor could not foresee.
size_t name_start_with_room(const char* text, size_t end) {
#if defined(__SSE2__)
    size_t start = end;
    while (start > 0) {
        unsigned others = ~name_byte_mask(text + start - 16) & 0xFFFFu;
        size_t run = others == 0 ? 16 : 16 - static_cast<size_t>(std::bit_width(others));
        if (run >= start) {
            return 0;
        }
        start -= run;
        if (others != 0) {
            return start;
        }
    }
    return start;
#else
    return name_start(text, end);
#endif
}

// The name search of extract_name on text of the given length, without a
// copy: the name lies in text. With room_in_front, the 16 bytes in front of
// text may be read.
std::string_view name_at_end(const char* text, size_t length, bool room_in_front) {
    size_t end = length;
    while (end > 0 && is_white_space(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    size_t start = room_in_front ? name_start_with_room(text, end) : name_start(text, end);
    if (start == end || (text[start] >= '0' && text[start] <= '9')) {
        return std::string_view();
    }
    return std::string_view(text + start, end - start);
}

// The text gathered since the scan last started afresh. Only its last
// STATEMENT_TEXT_SIZE - 1 characters are kept, since the name is taken from
// its end; the buffer holds twice that so that dropping the front is rare.
class StatementText {
  public:
    StatementText() { std::memset(storage, 0, ROOM_IN_FRONT); }
    StatementText(const StatementText&) = delete;
    StatementText& operator=(const StatementText&) = delete;

    void clear() {
        length = 0;
        holds_nul = false;
    }

    // Appends the bytes from begin up to end, as append does one by one.
    // The bytes from end up to readable may be read too. A run never holds a
    // zero byte, so holds_nul stays as it is: the run ends in front of the
    // first byte of MattersInStatement, and the zero byte is one of them.
    void append_run(const unsigned char* begin, const unsigned char* end,
                    const unsigned char* readable) {
        // Most runs are short: such a run is copied as one piece of
        // SHORT_RUN bytes (a copy of fixed size needs no call); the bytes
        // behind it are written over by the next append.
        if (end - begin <= SHORT_RUN && readable - begin >= SHORT_RUN &&
            CAPACITY - length >= SHORT_RUN) {
            std::memcpy(characters + length, begin, SHORT_RUN);
            length += static_cast<size_t>(end - begin);
            return;
        }
        while (begin != end) {
            if (length == CAPACITY) {
                std::memmove(characters, characters + CAPACITY - WINDOW, WINDOW);
                length = WINDOW;
            }
            size_t piece = std::min(static_cast<size_t>(end - begin), CAPACITY - length);
            std::memcpy(characters + length, begin, piece);
            length += piece;
            begin += piece;
        }
    }

    // Appends a code as its low 8 bits. A special code becomes a byte that
    // is no identifier character: CH_BLOCK 0xFE, CH_LITERAL 0xFC (CH_GROUP,
    // ';' and CH_EOF end the gathering and are never appended). So a block or
    // a literal right in front of a group stops the name search at once, and
    // the group gets no name, as "{ } (a)" and "x \"s\" (a)" must not.
    void append(int code) {
        if (length == CAPACITY) {
            std::memmove(characters, characters + CAPACITY - WINDOW, WINDOW);
            length = WINDOW;
        }
        characters[length] = static_cast<char>(code & 0xFF);
        holds_nul = holds_nul || characters[length] == '\0';
        ++length;
    }

    // The last WINDOW characters, zero-terminated.
    const char* window() {
        characters[length] = '\0';
        return length > WINDOW ? characters + length - WINDOW : characters;
    }

    // The length of the window read as a zero-terminated string.
    size_t window_length() {
        const char* text = window();
        return holds_nul ? std::strlen(text) : length > WINDOW ? WINDOW : length;
    }

    // The name at the end of the window, as extract_name takes it from the
    // window; it lies in the text.
    std::string_view name() { return name_at_end(window(), window_length(), true); }

  private:
    static constexpr size_t WINDOW = STATEMENT_TEXT_SIZE - 1;
    static constexpr size_t CAPACITY = 2 * WINDOW;
    static constexpr std::ptrdiff_t SHORT_RUN = 32;
    // Zero bytes in front of the characters, for the name search.
    static constexpr size_t ROOM_IN_FRONT = 16;

    char storage[ROOM_IN_FRONT + CAPACITY + 1];
    char* const characters = storage + ROOM_IN_FRONT;
    size_t length = 0;
    bool holds_nul = false;  // a zero byte was appended since clear()
};

// The bytes that the gathering loop must take through the chain at file
// level: the triggers of the layers, the ';' that ends a statement and the
// zero byte, which cuts the statement text short. Any other byte goes through
// every layer as itself and is only appended (a '*' outside a comment is
// delivered as itself, the byte behind it read afresh).
using MattersInStatement = ByteSet<'/', '\'', '"', '#', '{', '(', '=', ';', '\0'>;

}  // namespace

std::string extract_name(const char* text) {
    return std::string(name_at_end(text, std::strlen(text), false));
}

LostText scan_definitions(ByteReader& reader, EntrySink& sink) {
    SourceStream stream(reader);
    StatementText statement_text;
    for (;;) {
        // Gather text up to the end of a statement or a parameter group.
        statement_text.clear();
        int code;
        for (;;) {
            // Fast path: the bytes in front of the next one that matters are
            // copied into the statement text straight from the buffer.
            const unsigned char* run_end =
                MattersInStatement::find_first(stream.next, stream.limit);
            statement_text.append_run(stream.next, run_end, stream.limit);
            stream.next = run_end;
            code = skip_initializers(stream);
            if (code == CH_EOF || code == ';' || code == CH_GROUP) {
                break;
            }
            statement_text.append(code);
        }
        if (code == CH_EOF) {
            break;
        }
        if (code == ';') {
            continue;
        }
        // The name stays in the statement text, which is left alone until
        // the next statement is gathered.
        std::string_view function_name = statement_text.name();
        if (function_name.empty()) {
            continue;
        }
        // No code has been taken since the group: this is the line of its ')'.
        std::int32_t definition_line = stream.current_line();
        do {
            code = skip_initializers(stream);
        } while (is_white_space(code));
        if (code == CH_EOF) {
            break;
        }
        if (code == ';' || code == ',' || code == CH_GROUP) {
            continue;
        }
        // A definition: read on to its body, passing over old-style
        // parameter declarations.
        while (code != CH_BLOCK && code != CH_EOF) {
            code = skip_initializers(stream);
        }
        sink.write_entry(function_name, definition_line);
    }
    return stream.lost;
}
