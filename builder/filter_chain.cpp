#include "builder/filter_chain.h"

#include <cstring>

namespace {

// The next byte of the file for the comment layer. A LF is counted the first
// time it is taken; a byte that the comment layer pushed back was counted
// then and is not counted again.
int take_character(SourceStream& stream) {
    if (stream.pushed != SourceStream::NO_PUSHED) {
        int c = stream.pushed;
        stream.pushed = SourceStream::NO_PUSHED;
        return c;
    }
    int c = stream.reader.get();
    if (c == '\n') {
        // Wraps instead of overflowing on files of more than 2^31 lines.
        stream.line_number =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(stream.line_number) + 1u);
    }
    return c;
}

}  // namespace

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
                    // A closer outside a comment is no closer: the '*' is
                    // delivered and the '/' is read afresh, like any other
                    // character behind a '*'.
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
                // An opener inside a comment has no effect.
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
        if (std::strncmp(line, "define", 6) == 0) {
            // A define goes on over lines that end in a backslash.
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

int skip_braces(SourceStream& stream) {
    int c = skip_directives(stream);
    if (c != '{') {
        return c;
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
        }
    }
    return CH_BLOCK;
}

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
