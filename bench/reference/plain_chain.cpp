/*
 * Finds function definitions by pulling source characters through nested filters, each calling the
 * one below: comments, literals, directives, braces, parentheses and initializers are dropped or
 * shrunk to one code. scan_definitions reads what is left and takes a name before a parenthesized
 * group as a definition when something other than ';', ',' or a second group follows. The filters
 * share one SourceStream, with its single pushed-back character, line count and conditional
 * depths. The write functions put the records into the index.
 */
#include "bench/reference/plain_chain.h"

#include <cstring>
#include <string>

#include "index/text_format.h"

namespace plain {
namespace {

constexpr int DIRECTIVE_LINE_SIZE = 1024;
constexpr int STATEMENT_TEXT_SIZE = 8192;

int take_character(SourceStream& stream) {
    if (stream.pushed != SourceStream::NO_PUSHED) {
        int c = stream.pushed;
        // A pushed-back newline was counted when it came from the reader, so this path leaves the
        // line number alone.
        stream.pushed = SourceStream::NO_PUSHED;
        return c;
    }
    int c = stream.reader.get();
    if (c == '\n') {
        stream.line_number =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(stream.line_number) + 1u);
    }
    return c;
}

// A '/' or '*' is held until the next character shows what it is: in a/b the b is pushed back, '/'
// is returned, and the next call delivers b. A comment leaves nothing in its place; two slashes
// pass through as text.
int skip_comments(SourceStream& stream) {
    enum State { PLAIN, AFTER_SLASH, AFTER_STAR };
    State state = PLAIN;
    bool in_comment = false;
    for (;;) {
        int c = take_character(stream);
        if (c == ByteReader::END) {
            return CH_EOF;
        }
        if (!in_comment) {
            switch (state) {
                case PLAIN:
                    if (c == '/') {
                        state = AFTER_SLASH;
                    } else if (c == '*') {
                        state = AFTER_STAR;
                    } else {
                        return c;
                    }
                    break;
                case AFTER_SLASH:
                    if (c == '*') {
                        in_comment = true;
                        state = PLAIN;
                    } else {
                        stream.pushed = c;
                        return '/';
                    }
                    break;
                case AFTER_STAR:
                    stream.pushed = c;
                    return '*';
            }
            continue;
        }
        switch (state) {
            case PLAIN:
                state = c == '*' ? AFTER_STAR : c == '/' ? AFTER_SLASH : PLAIN;
                break;
            case AFTER_SLASH:
                state = c == '/' ? AFTER_SLASH : PLAIN;
                break;
            case AFTER_STAR:
                if (c == '/') {
                    in_comment = false;
                    state = PLAIN;
                } else {
                    state = c == '*' ? AFTER_STAR : PLAIN;
                }
                break;
        }
    }
}

int skip_literals(SourceStream& stream) {
    int quote = skip_comments(stream);
    if (quote != '\'' && quote != '"') {
        return quote;
    }
    for (;;) {
        int c = skip_comments(stream);
        if (c == '\\') {
            // The character after a backslash is taken unseen, so the middle quote of '\'' does
            // not end the literal.
            c = skip_comments(stream);
            if (c == CH_EOF) {
                return CH_EOF;
            }
        } else if (c == CH_EOF) {
            return CH_EOF;
        } else if (c == quote) {
            return CH_LITERAL;
        }
    }
}

// Reads through skip_literals, so a newline inside a comment or literal does not end the line, and
// a literal is stored as one byte, 0xFC (-4 & 0xFF). line needs room for DIRECTIVE_LINE_SIZE
// characters and the terminator.
int read_directive_line(SourceStream& stream, char* line) {
    int count = 0;
    int c = '\n';
    while (count < DIRECTIVE_LINE_SIZE) {
        c = skip_literals(stream);
        if (c == '\n' || c == CH_EOF) {
            break;
        }
        line[count++] = static_cast<char>(c & 0xFF);
    }
    line[count] = '\0';
    return c == CH_EOF ? CH_EOF : '\n';
}

// What skip_directives hands the brace layer for a conditional line.
constexpr int IF_LINE = -5;
constexpr int ELSE_LINE = -6;
constexpr int ENDIF_LINE = -7;

// Compares the whole identifier after any blanks: " ifdef X" gives ifdef (start 1, length 5),
// while "iffy" gives 0.
int conditional_kind(const char* line) {
    size_t start = std::strspn(line, " \t");
    size_t length = 0;
    while (is_identifier_character(static_cast<unsigned char>(line[start + length]))) {
        ++length;
    }
    const std::string keyword(line + start, length);
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        return IF_LINE;
    }
    if (keyword == "elif" || keyword == "elifdef" || keyword == "elifndef" || keyword == "else") {
        return ELSE_LINE;
    }
    return keyword == "endif" ? ENDIF_LINE : 0;
}

int skip_directives(SourceStream& stream) {
    char line[DIRECTIVE_LINE_SIZE + 1];
    for (;;) {
        int c = skip_literals(stream);
        if (c != '#') {
            return c;
        }
        if (read_directive_line(stream, line) == CH_EOF) {
            return CH_EOF;
        }
        int kind = conditional_kind(line);
        if (kind != 0) {
            return kind;
        }
        if (std::strncmp(line, "define", 6) == 0) {
            // Continuation lines are swallowed too, so that a brace in a macro body does not reach
            // the counting layers above.
            for (;;) {
                size_t length = std::strlen(line);
                if (length == 0 || line[length - 1] != '\\') {
                    break;
                }
                if (read_directive_line(stream, line) == CH_EOF) {
                    return CH_EOF;
                }
            }
        }
    }
}

// The brace layer's answer to a conditional line at depth: false when the
// text ended in a dropped branch.
bool follow_conditional(SourceStream& stream, int kind, long depth) {
    if (kind == IF_LINE) {
        if (stream.open_conditionals < SourceStream::RECORDED_CONDITIONALS) {
            stream.conditional_depths[stream.open_conditionals] = depth;
        }
        // Counted even when no depth was recorded, so that the matching #endif still has something
        // to take away.
        ++stream.open_conditionals;
        return true;
    }
    if (stream.open_conditionals == 0) {
        return true;
    }
    if (kind == ENDIF_LINE) {
        --stream.open_conditionals;
        return true;
    }
    // At the depth of its #if, the text before this line left the braces balanced, and the next
    // branch is read too. With #if at depth 1 and #else at 2, reading both could count one '{'
    // twice, so the rest up to the #endif is dropped.
    if (stream.open_conditionals > SourceStream::RECORDED_CONDITIONALS ||
        stream.conditional_depths[stream.open_conditionals - 1] == depth) {
        return true;
    }
    // Done here because the loop below consumes the matching #endif itself.
    --stream.open_conditionals;
    long nested = 0;
    for (;;) {
        int c = skip_directives(stream);
        if (c == CH_EOF) {
            return false;
        }
        if (c == IF_LINE) {
            ++nested;
        } else if (c == ENDIF_LINE) {
            if (nested == 0) {
                return true;
            }
            --nested;
        }
    }
}

int skip_braces(SourceStream& stream) {
    int c;
    for (;;) {
        c = skip_directives(stream);
        if (c == IF_LINE || c == ELSE_LINE || c == ENDIF_LINE) {
            if (!follow_conditional(stream, c, 0)) {
                return CH_EOF;
            }
            continue;
        }
        if (c != '{') {
            return c;
        }
        break;
    }
    long depth = 1;
    while (depth != 0) {
        c = skip_directives(stream);
        if (c == '}') {
            --depth;
        } else if (c == '{') {
            ++depth;
        } else if (c == CH_EOF) {
            return CH_EOF;
        } else if ((c == IF_LINE || c == ELSE_LINE || c == ENDIF_LINE) &&
                   !follow_conditional(stream, c, depth)) {
            return CH_EOF;
        }
    }
    return CH_BLOCK;
}

// Counts over skip_braces, so a block inside the parentheses is one code and cannot disturb the
// depth. In f(a, (b)) the depth goes 1, 2, 1, 0, and the caller gets f, then CH_GROUP.
int skip_parens(SourceStream& stream) {
    int c = skip_braces(stream);
    if (c != '(') {
        return c;
    }
    long depth = 1;
    while (depth != 0) {
        c = skip_braces(stream);
        if (c == ')') {
            --depth;
        } else if (c == '(') {
            ++depth;
        } else if (c == CH_EOF) {
            return CH_EOF;
        }
    }
    return CH_GROUP;
}

}  // namespace

// Returns only the ';' that ends an initializer: from int a[] = {1, 2}; the caller sees int a[]
// and ';'. Semicolons within braces or parentheses are already hidden by the layers below.
int skip_initializers(SourceStream& stream) {
    int c = skip_parens(stream);
    if (c != '=') {
        return c;
    }
    do {
        c = skip_parens(stream);
    } while (c != ';' && c != CH_EOF);
    return c;
}

namespace {

// Keeps the end of a statement in fixed space, since the name stands last. With a buffer of two
// windows, characters are moved at most once in 8191 appends.
class StatementText {
  public:
    void clear() { length = 0; }

    void append(int code) {
        if (length == CAPACITY) {
            std::memmove(characters, characters + CAPACITY - WINDOW, WINDOW);
            length = WINDOW;
        }
        characters[length++] = static_cast<char>(code & 0xFF);
    }

    const char* window() {
        // The array's extra byte holds this terminator even at full length. With 10000 characters
        // stored, the window begins at 1809.
        characters[length] = '\0';
        return length > WINDOW ? characters + length - WINDOW : characters;
    }

  private:
    static constexpr size_t WINDOW = STATEMENT_TEXT_SIZE - 1;
    static constexpr size_t CAPACITY = 2 * WINDOW;

    char characters[CAPACITY + 1];
    size_t length = 0;
};

}  // namespace

bool is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_identifier_character(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

namespace {

// Works back from the end: "static int max " gives max. A block or literal code was stored as a
// byte that is no identifier character, so it ends the name.
std::string extract_name(const char* text) {
    size_t end = std::strlen(text);
    while (end > 0 && is_white_space(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    size_t start = end;
    while (start > 0 && is_identifier_character(static_cast<unsigned char>(text[start - 1]))) {
        --start;
    }
    if (start == end || (text[start] >= '0' && text[start] <= '9')) {
        return std::string();
    }
    return std::string(text + start, end - start);
}

void put(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace

void write_heading(std::FILE* stream, const char* file_name) {
    std::string bytes = "\r\n";
    bytes += file_name;
    bytes += ':';
    put(stream, bytes);
}

namespace {

void write_entry(std::FILE* stream, const char* function_name, std::int32_t line_number) {
    std::string bytes = "\r\n\t";
    text::append_padded(bytes, function_name, 25, true);
    std::string number;
    text::append_number(number, line_number, 4, false);
    // A name of 25 bytes or more fills its column, so a number without a leading blank, such as
    // 12345, would run into it.
    if (std::strlen(function_name) >= 25 && number[0] != ' ') {
        bytes += ' ';
    }
    bytes += number;
    put(stream, bytes);
}

}  // namespace

// Records begin with their own line end, so ';' joins the last entry's line, or gets a line of its
// own when there is no entry.
void write_terminator(std::FILE* stream, bool wrote_entry) {
    put(stream, wrote_entry ? ";\r\n" : "\r\n\t;\r\n");
}

bool scan_definitions(ByteReader& reader, std::FILE* index) {
    SourceStream stream(reader);
    StatementText statement_text;
    std::string function_name;
    bool wrote_entry = false;
    for (;;) {
        statement_text.clear();
        int code = skip_initializers(stream);
        while (code != CH_EOF && code != ';' && code != CH_GROUP) {
            statement_text.append(code);
            code = skip_initializers(stream);
        }
        if (code == CH_EOF) {
            break;
        }
        if (code == ';') {
            continue;
        }
        function_name = extract_name(statement_text.window());
        std::int32_t definition_line = stream.line_number;
        if (function_name.empty()) {
            continue;
        }
        do {
            code = skip_initializers(stream);
        } while (is_white_space(code));
        if (code == CH_EOF) {
            break;
        }
        // These mean no definition: int f(void); ends in ';', and int (*p)(void); has a second
        // group.
        if (code == ';' || code == ',' || code == CH_GROUP) {
            continue;
        }
        // Passes over old-style parameter declarations, as in f(a) int a; { }. If the text ends
        // first, the entry is still written.
        while (code != CH_BLOCK && code != CH_EOF) {
            code = skip_initializers(stream);
        }
        write_entry(index, function_name.c_str(), definition_line);
        wrote_entry = true;
    }
    return wrote_entry;
}

}  // namespace plain
