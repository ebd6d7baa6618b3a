#include "builder/recognizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "builder/byte_set.h"
#include "index/index_format.h"
#include "platform/platform.h"

namespace {

// The text gathered since the scan last started afresh. Only its last
// STATEMENT_TEXT_SIZE - 1 characters are kept, since the name is taken from
// its end; the buffer holds twice that so that dropping the front is rare.
class StatementText {
  public:
    void clear() {
        length = 0;
        holds_nul = false;
    }

    // Appends the bytes from begin up to end, as append does one by one.
    // The bytes from end up to readable may be read too.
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

  private:
    static constexpr size_t WINDOW = STATEMENT_TEXT_SIZE - 1;
    static constexpr size_t CAPACITY = 2 * WINDOW;
    static constexpr std::ptrdiff_t SHORT_RUN = 32;

    char characters[CAPACITY + 1];
    size_t length = 0;
    bool holds_nul = false;  // a zero byte was appended since clear()
};

// The bytes that the gathering loop must take through the chain at file
// level: the triggers of the layers, the ';' that ends a statement and the
// zero byte, which cuts the statement text short. Any other byte goes through
// every layer as itself and is only appended (a '*' outside a comment is
// delivered as itself, the byte behind it read afresh).
using MattersInStatement = ByteSet<'/', '\'', '"', '#', '{', '(', '=', ';', '\0'>;

// The bytes of a name: letters, digits and '_'.
constexpr std::array<bool, 256> IDENTIFIER_BYTES = [] {
    std::array<bool, 256> members{};
    for (int c = 0; c < 256; ++c) {
        members[c] =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    return members;
}();

}  // namespace

bool is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_identifier_character(int c) {
    return c >= 0 && c < 256 && IDENTIFIER_BYTES[c];
}

namespace {

// The name search of extract_name on text of the given length, without a
// copy: the name lies in text.
std::string_view name_at_end(const char* text, size_t length) {
    size_t end = length;
    while (end > 0 && is_white_space(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    size_t start = end;
    while (start > 0 && IDENTIFIER_BYTES[static_cast<unsigned char>(text[start - 1])]) {
        --start;
    }
    if (start == end || (text[start] >= '0' && text[start] <= '9')) {
        return std::string_view();
    }
    return std::string_view(text + start, end - start);
}

}  // namespace

std::string extract_name(const char* text) {
    return std::string(name_at_end(text, std::strlen(text)));
}

bool scan_definitions(ByteReader& reader, std::FILE* index) {
    SourceStream stream(reader);
    StatementText statement_text;
    EntryWriter entries(index);
    bool wrote_entry = false;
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
        std::string_view function_name =
            name_at_end(statement_text.window(), statement_text.window_length());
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
        entries.write_entry(function_name, definition_line);
        wrote_entry = true;
    }
    return wrote_entry;
}

int process_file(const char* name, std::FILE* index) {
    platform::InputFile source;
    if (!source.open(name)) {
        return 1;
    }
    write_heading(index, name);
    bool wrote_entry;
    {
        ByteReader reader(source);
        wrote_entry = scan_definitions(reader, index);
    }
    write_terminator(index, wrote_entry);
    return 0;
}
