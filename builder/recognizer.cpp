#include "builder/recognizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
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
    StatementText() {
        std::memset(storage, 0, ROOM_IN_FRONT);
        std::memset(storage + sizeof storage - ROOM_BEHIND, 0, ROOM_BEHIND);
    }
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

    // Whether the window, every byte of it read (a zero byte too), ends in
    // the whole word with only white space behind it.
    bool ends_with_word(std::string_view word) {
        const char* text = window();
        size_t end = length > WINDOW ? WINDOW : length;
        while (end > 0 && is_white_space(static_cast<unsigned char>(text[end - 1]))) {
            --end;
        }
        if (end < word.size() || std::string_view(text + end - word.size(), word.size()) != word) {
            return false;
        }
        size_t start = end - word.size();
        return start == 0 || !IDENTIFIER_BYTES[static_cast<unsigned char>(text[start - 1])];
    }

    // Whether an identifier character stands in the window in front of end,
    // which lies in it. Where the processor has 16-byte compares, 16 bytes
    // are looked at a time (the room behind the text is read too), so the
    // search takes no branch per byte.
    bool holds_identifier_byte_before(const char* end) {
        const char* p = window();
#if defined(__SSE2__)
        for (; p < end; p += 16) {
            unsigned names = name_byte_mask(p);
            if (end - p < 16) {
                names &= (1u << (end - p)) - 1;
            }
            if (names != 0) {
                return true;
            }
        }
        return false;
#else
        return std::any_of(p, end,
                           [](char c) { return IDENTIFIER_BYTES[static_cast<unsigned char>(c)]; });
#endif
    }

    // Copies part, which lies in the text, to out, which has room for
    // STATEMENT_TEXT_SIZE characters. A short part is copied as one piece of
    // SHORT_RUN bytes (the room behind the text is read too).
    void copy(std::string_view part, char* out) const {
        std::memcpy(out, part.data(),
                    part.size() <= static_cast<size_t>(SHORT_RUN) ? SHORT_RUN : part.size());
    }

  private:
    static constexpr size_t WINDOW = STATEMENT_TEXT_SIZE - 1;
    static constexpr size_t CAPACITY = 2 * WINDOW;
    static constexpr std::ptrdiff_t SHORT_RUN = 32;
    // Zero bytes in front of the characters, for the name search.
    static constexpr size_t ROOM_IN_FRONT = 16;
    // Bytes behind the characters and their zero byte that a search or a
    // copy of fixed size may read.
    static constexpr size_t ROOM_BEHIND = SHORT_RUN;

    char storage[ROOM_IN_FRONT + CAPACITY + 1 + ROOM_BEHIND];
    char* const characters = storage + ROOM_IN_FRONT;
    size_t length = 0;
    bool holds_nul = false;  // a zero byte was appended since clear()
};

// The bytes that the gathering loop must take through the chain at file
// level: the triggers of the layers, the ';' that ends a statement and the
// zero byte, which cuts the statement text short; inside a linkage block also
// the '}' that may close it. Any other byte goes through every layer as itself
// and is only appended (a '*' outside a comment is delivered as itself, the
// byte behind it read afresh).
using MattersInStatement = ByteSet<'/', '\'', '"', '#', '{', '(', '=', ';', '\0'>;
using MattersInLinkageBlock = ByteSet<'/', '\'', '"', '#', '{', '}', '(', '=', ';', '\0'>;

// The words that name no function: the keywords of C23, their other
// spellings, and the words of the common compilers' extensions that stand in
// front of a parenthesis group, with "defined" of the conditional lines.
// clang-format off
constexpr std::string_view KEYWORDS[] = {
    "alignas", "alignof", "auto", "bool", "break", "case", "char", "const", "constexpr",
    "continue", "default", "do", "double", "else", "enum", "extern", "false", "float", "for",
    "goto", "if", "inline", "int", "long", "nullptr", "register", "restrict", "return", "short",
    "signed", "sizeof", "static", "static_assert", "struct", "switch", "thread_local", "true",
    "typedef", "typeof", "typeof_unqual", "union", "unsigned", "void", "volatile", "while",
    "_Atomic", "_BitInt", "_Complex", "_Decimal128", "_Decimal32", "_Decimal64", "_Generic",
    "_Imaginary", "_Noreturn",
    "_Alignas", "_Alignof", "_Bool", "_Static_assert", "_Thread_local",
    "__attribute__", "__attribute", "__declspec", "asm", "__asm", "__asm__", "__volatile__",
    "__typeof", "__typeof__", "__alignof", "__alignof__", "__builtin_offsetof", "__builtin_va_arg",
    "__extension__", "_Pragma", "__pragma", "defined",
};
// clang-format on

constexpr std::size_t LONGEST_KEYWORD = 18;
constexpr std::size_t KEYWORD_COUNT = std::size(KEYWORDS);

// The keywords ordered by their length, and where those of each length
// begin in that order: a name is compared only with the keywords of its
// length.
struct KeywordTable {
    std::array<std::string_view, KEYWORD_COUNT> by_length{};
    std::array<std::size_t, LONGEST_KEYWORD + 2> length_starts{};
    // For each length, a bit per first byte's low 6 bits that some keyword of
    // that length begins with: most names are passed over with one lookup.
    std::array<std::uint64_t, LONGEST_KEYWORD + 1> first_bytes{};
};

constexpr KeywordTable KEYWORD_TABLE = [] {
    KeywordTable table;
    std::size_t at = 0;
    for (std::size_t length = 0; length <= LONGEST_KEYWORD; ++length) {
        table.length_starts[length] = at;
        for (std::string_view keyword : KEYWORDS) {
            if (keyword.size() == length) {
                table.by_length[at++] = keyword;
                table.first_bytes[length] |= std::uint64_t{1} << (keyword[0] & 63);
            }
        }
    }
    table.length_starts[LONGEST_KEYWORD + 1] = at;
    return table;
}();

static_assert(KEYWORD_TABLE.length_starts[LONGEST_KEYWORD + 1] == KEYWORD_COUNT,
              "every keyword is at most LONGEST_KEYWORD long");

bool is_keyword(std::string_view name) {
    const std::size_t length = name.size();
    if (length == 0 || length > LONGEST_KEYWORD ||
        ((KEYWORD_TABLE.first_bytes[length] >> (name[0] & 63)) & 1) == 0) {
        return false;
    }
    const auto* begin = KEYWORD_TABLE.by_length.begin() + KEYWORD_TABLE.length_starts[length];
    const auto* end = KEYWORD_TABLE.by_length.begin() + KEYWORD_TABLE.length_starts[length + 1];
    return std::find(begin, end, name) != end;
}

bool holds_only_white_space(const unsigned char* begin, const unsigned char* end) {
    return std::all_of(begin, end, [](unsigned char c) { return is_white_space(c); });
}

// A parenthesis group with a name in front of it that may be the head of a
// definition, waiting for its body.
struct Candidate {
    char name[STATEMENT_TEXT_SIZE];
    std::size_t length = 0;
    std::int32_t line = 0;  // the line of the group's ')'
    // No identifier character stood in front of the name in the text since
    // the scan last started afresh, or since the ';' behind which it began:
    // the head of a line such as a macro call at file level.
    bool first = false;
    // The group holds a literal or begins with a digit: a macro's arguments.
    bool arguments = false;

    void set(const StatementText& text, std::string_view in_text, std::int32_t at_line,
             bool is_first, bool has_arguments) {
        text.copy(in_text, name);
        length = in_text.size();
        line = at_line;
        first = is_first;
        arguments = has_arguments;
    }
    std::string_view view() const { return std::string_view(name, length); }
};

// The scan of one file: the text gathered from the top of the chain, and the
// candidate waiting for its body, if any.
class DefinitionScan {
  public:
    DefinitionScan(SourceStream& stream, EntrySink& sink) : stream(stream), sink(sink) {}

    void run() {
        for (;;) {
            if (!linkage_may_open) {
                // Fast path: the bytes in front of the next one that matters
                // are appended straight from the buffer.
                const unsigned char* run_end =
                    stream.linkage_blocks == 0
                        ? MattersInStatement::find_first(stream.next, stream.limit)
                        : MattersInLinkageBlock::find_first(stream.next, stream.limit);
                if (wait == Wait::BEHIND_SEMICOLON && right_behind_semicolon) {
                    right_behind_semicolon = holds_only_white_space(stream.next, run_end);
                }
                text.append_run(stream.next, run_end, stream.limit);
                stream.next = run_end;
            }
            int code;
            if (linkage_may_open) {
                code = take_code();
            } else {
                code = skip_initializers(stream);
                if (!kept(code)) {
                    continue;
                }
            }
            if (code >= 0 && code != ';') {
                append(code);
            } else if (!handle(code)) {
                return;
            }
        }
    }

  private:
    // FOR_BODY: a candidate waits, and no ';' has come since its group.
    // BEHIND_SEMICOLON: it waits behind a ';', for the body of an old-style
    // definition, which follows the last ';' with only white space between.
    enum class Wait { NONE, FOR_BODY, BEHIND_SEMICOLON };

    // The next code of the outermost text. Behind extern and a literal the
    // next code that is no white space may open a linkage block.
    int take_code() {
        for (;;) {
            int code;
            if (linkage_may_open) {
                code = skip_initializers(stream, true);
                linkage_may_open = is_white_space(code);
            } else {
                code = skip_initializers(stream);
            }
            if (kept(code)) {
                return code;
            }
        }
    }

    // False for a '}' that closes a linkage block: it is dropped. Notes a
    // literal behind the word extern.
    bool kept(int code) {
        if (code == '}' && stream.linkage_blocks > 0) {
            --stream.linkage_blocks;
            return false;
        }
        if (code == CH_LITERAL && text.ends_with_word("extern")) {
            linkage_may_open = true;
        }
        return true;
    }

    // A code that is gathered into the text.
    void append(int code) {
        if (wait == Wait::BEHIND_SEMICOLON && !is_white_space(code)) {
            right_behind_semicolon = false;
        }
        text.append(code);
    }

    // Acts on one code; false at the end of the text.
    bool handle(int code) {
        switch (code) {
            case CH_EOF:
                return false;
            case ';':
                semicolon();
                return true;
            case CH_BLOCK:
                block();
                return true;
            case CH_GROUP:
                return group();
            default:
                append(code);
                return true;
        }
    }

    void semicolon() {
        text.clear();
        if (wait != Wait::NONE) {
            wait = Wait::BEHIND_SEMICOLON;
            right_behind_semicolon = true;
            identifier_behind_semicolon = false;
        }
    }

    void block() {
        if (wait == Wait::NONE) {
            text.append(CH_BLOCK);
            return;
        }
        // The body of the waiting candidate, unless a ';' came and other
        // text followed it: then the wait ends without an entry.
        if (wait == Wait::FOR_BODY || right_behind_semicolon) {
            sink.write_entry(candidate->view(), candidate->line);
        }
        wait = Wait::NONE;
        text.clear();
    }

    bool group() {
        std::string_view name = text.name();
        if (is_keyword(name)) {
            name = std::string_view();
        }
        const bool arguments = stream.group_holds_arguments;
        switch (wait) {
            case Wait::NONE:
                if (name.empty()) {
                    text.clear();  // the scan starts afresh right behind it
                    return true;
                }
                return take_candidate(name, !identifier_in_front(name), arguments);
            case Wait::FOR_BODY:
                // A macro call in front of the head (SEC("x") int f(void)),
                // or a head whose group holds a macro's arguments, gives its
                // place to the next named group. NAME's own text holds the
                // waiting name, so it is first only when that one was.
                if (!name.empty() &&
                    ((candidate->first && identifier_in_front(name)) || candidate->arguments)) {
                    return take_candidate(name, candidate->first, arguments);
                }
                text.clear();
                return true;
            case Wait::BEHIND_SEMICOLON:
                right_behind_semicolon = false;
                if (name.empty()) {
                    // Part of a declaration (char buf[sizeof(long)];).
                    note_identifiers();
                    text.clear();
                    return true;
                }
                return take_candidate(
                    name, !identifier_behind_semicolon && !identifier_in_front(name), arguments);
        }
        return true;
    }

    // A named group has arrived: the first code behind it that is no white
    // space decides. ';', ',' or another group make it a declaration; the
    // end of the text ends the scan; anything else makes it the candidate.
    // The name stays in the text until then: the white space behind the
    // group is not gathered (it would change nothing that is read of the
    // text), and no literal comes behind the word extern before that code.
    bool take_candidate(std::string_view name, bool first, bool arguments) {
        const std::int32_t line = stream.current_line();
        int code;
        for (;;) {
            code = skip_initializers(stream);
            if (code == '}' && stream.linkage_blocks > 0) {
                --stream.linkage_blocks;  // it closes a linkage block: dropped
                continue;
            }
            if (!is_white_space(code)) {
                break;
            }
        }
        if (code == CH_EOF) {
            return false;
        }
        if (code == ';' || code == ',' || code == CH_GROUP) {
            text.clear();
            if (wait == Wait::BEHIND_SEMICOLON) {
                // An old-style parameter (void (*f)(void);): the waiting
                // candidate keeps waiting.
                identifier_behind_semicolon = true;
                return code == CH_GROUP || handle(code);
            }
            // A declaration; the scan starts afresh behind that code.
            wait = Wait::NONE;
            return true;
        }
        spare->set(text, name, line, first, arguments);
        std::swap(candidate, spare);
        text.clear();
        wait = Wait::FOR_BODY;
        return handle(code);
    }

    // Whether an identifier character stands in the text in front of name,
    // which lies at its end.
    bool identifier_in_front(std::string_view name) {
        return text.holds_identifier_byte_before(name.data());
    }

    void note_identifiers() {
        identifier_behind_semicolon =
            identifier_behind_semicolon ||
            text.holds_identifier_byte_before(text.window() + text.window_length());
    }

    SourceStream& stream;
    EntrySink& sink;
    StatementText text;
    Wait wait = Wait::NONE;
    Candidate candidates[2];
    Candidate* candidate = &candidates[0];
    Candidate* spare = &candidates[1];
    // While waiting behind a ';': only white space has come since it, and
    // an identifier character has (in text now gone).
    bool right_behind_semicolon = false;
    bool identifier_behind_semicolon = false;
    bool linkage_may_open = false;
};

}  // namespace

std::string extract_name(const char* text) {
    return std::string(name_at_end(text, std::strlen(text), false));
}

LostText scan_definitions(ByteReader& reader, EntrySink& sink) {
    SourceStream stream(reader);
    DefinitionScan scan(stream, sink);
    scan.run();
    return stream.lost;
}
