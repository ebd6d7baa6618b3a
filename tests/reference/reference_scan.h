// A second, deliberately plain reading of a C source file for the tests,
// the fuzz targets and the benchmark to compare the builder with: each layer
// of the filter chain is a pass over the whole list of codes that the layer
// below made, instead of a function that pulls one code at a time, and the
// index records are laid out with formatted output. Every code carries the
// number of LF bytes that had been taken from the file when it was handed
// up, so that the line of a definition can be told without a shared counter.
//
// Where the rules leave a choice, this follows the builder's: a comment
// closer outside a comment is a '*' followed by a '/', only the last 8191
// characters of the gathered text count for the name, and a name is kept
// whole whatever its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

constexpr int END = -1;
constexpr int BLOCK = -2;
constexpr int GROUP = -3;
constexpr int LITERAL = -4;
// Marks that drop_directives leaves where a conditional line stood, for
// drop_uneven_branches; no later pass sees one.
constexpr int IF_MARK = -5;
constexpr int ELSE_MARK = -6;
constexpr int ENDIF_MARK = -7;

struct Code {
    int value;
    std::int64_t lf_taken;
};

using Codes = std::vector<Code>;

// Comments: "/*" up to the next "*/" vanishes, without nesting. A '/' or '*'
// that opens nothing is handed up, and the character behind it is looked at
// afresh (it was taken already, so its LF is not counted twice).
inline Codes strip_comments(std::string_view text) {
    Codes out;
    std::int64_t lf_taken = 0;
    size_t taken = 0;  // bytes taken from the file so far
    auto take = [&](size_t i) {
        if (i >= taken) {
            taken = i + 1;
            if (text[i] == '\n') {
                ++lf_taken;
            }
        }
        return static_cast<unsigned char>(text[i]);
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = take(i);
        if ((c == '/' || c == '*') && i + 1 < text.size()) {
            unsigned char next = take(i + 1);
            if (c == '/' && next == '*') {
                // Inside the comment, by the comment layer's table: a '*'
                // directly behind a '/' closes nothing.
                enum { PLAIN, AFTER_SLASH, AFTER_STAR } state = PLAIN;
                size_t k = i + 2;
                bool closed = false;
                while (k < text.size()) {
                    unsigned char d = take(k++);
                    if (state == AFTER_STAR && d == '/') {
                        closed = true;
                        break;
                    }
                    if (state == AFTER_SLASH) {
                        state = d == '/' ? AFTER_SLASH : PLAIN;
                    } else if (state == AFTER_STAR) {
                        state = d == '*' ? AFTER_STAR : PLAIN;
                    } else {
                        state = d == '*' ? AFTER_STAR : d == '/' ? AFTER_SLASH : PLAIN;
                    }
                }
                if (!closed) {
                    break;
                }
                i = k;
                continue;
            }
            out.push_back({c, lf_taken});
            ++i;
            continue;
        }
        if (c == '/' || c == '*') {
            // The last byte of the file is held and never handed up.
            break;
        }
        out.push_back({c, lf_taken});
        ++i;
    }
    out.push_back({END, lf_taken});
    return out;
}

// Literals: from a quote to the same quote, a backslash escaping the code
// behind it, is one LITERAL.
inline Codes fold_literals(const Codes& in) {
    Codes out;
    size_t i = 0;
    while (in[i].value != END) {
        int quote = in[i].value;
        if (quote != '\'' && quote != '"') {
            out.push_back(in[i++]);
            continue;
        }
        ++i;
        for (;;) {
            if (in[i].value == END) {
                break;
            }
            if (in[i].value == '\\') {
                ++i;
                if (in[i].value == END) {
                    break;
                }
                ++i;
                continue;
            }
            if (in[i].value == quote) {
                out.push_back({LITERAL, in[i].lf_taken});
                ++i;
                break;
            }
            ++i;
        }
    }
    out.push_back(in[i]);
    return out;
}

// The mark of a conditional line, from the text behind its '#' (blanks and
// TABs, then the keyword: the whole run of identifier characters), or 0.
inline int conditional_mark(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return 0;
    }
    size_t end = start;
    while (end < line.size() &&
           ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= 'A' && line[end] <= 'Z') ||
            (line[end] >= '0' && line[end] <= '9') || line[end] == '_')) {
        ++end;
    }
    const std::string keyword = line.substr(start, end - start);
    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        return IF_MARK;
    }
    if (keyword == "elif" || keyword == "elifdef" || keyword == "elifndef" || keyword == "else") {
        return ELSE_MARK;
    }
    return keyword == "endif" ? ENDIF_MARK : 0;
}

// Directives: a '#' and the rest of its line (up to 1024 codes, the LF that
// ends it dropped with it) vanish; a define goes on over lines whose last
// character is a backslash. The line is a zero-terminated text, so a NUL
// byte ends it for these tests. A conditional line leaves its mark.
inline Codes drop_directives(const Codes& in) {
    Codes out;
    size_t i = 0;
    // Reads one directive line from i; false at the end of the codes.
    auto read_line = [&](std::string& line) {
        std::string stored;
        while (stored.size() < 1024) {
            int c = in[i].value;
            if (c == END) {
                return false;
            }
            ++i;
            if (c == '\n') {
                break;
            }
            stored += static_cast<char>(c & 0xFF);
        }
        line = stored.substr(0, stored.find('\0'));
        return true;
    };
    while (in[i].value != END) {
        if (in[i].value != '#') {
            out.push_back(in[i++]);
            continue;
        }
        ++i;
        std::string line;
        if (!read_line(line)) {
            break;
        }
        if (int mark = conditional_mark(line); mark != 0) {
            out.push_back({mark, in[i - 1].lf_taken});
            continue;
        }
        if (line.compare(0, 6, "define") == 0) {
            bool ended = false;
            while (!line.empty() && line.back() == '\\') {
                if (!read_line(line)) {
                    ended = true;
                    break;
                }
            }
            if (ended) {
                break;
            }
        }
    }
    out.push_back({END, in[i].lf_taken});
    return out;
}

// Conditional branches that cannot be counted together: the brace depth is
// followed as the codes go by (a '}' at depth 0 is an ordinary character),
// with the depth at which each open conditional began (the first 1024 of
// them). At an #elif or #else whose conditional began at another depth,
// everything up to its #endif is dropped (the conditionals inside it only
// counted to find that #endif). The marks vanish.
inline Codes drop_uneven_branches(const Codes& in) {
    Codes out;
    std::vector<long> began_at;  // the recorded depths
    long open = 0;
    long depth = 0;
    size_t i = 0;
    while (in[i].value != END) {
        int c = in[i++].value;
        if (c == IF_MARK) {
            if (open < 1024) {
                began_at.push_back(depth);
            }
            ++open;
        } else if (c == ENDIF_MARK) {
            if (open > 0) {
                if (open <= 1024) {
                    began_at.pop_back();
                }
                --open;
            }
        } else if (c == ELSE_MARK) {
            if (open > 0 && open <= 1024 && began_at.back() != depth) {
                began_at.pop_back();
                --open;
                long nested = 0;
                while (in[i].value != END) {
                    int d = in[i++].value;
                    if (d == IF_MARK) {
                        ++nested;
                    } else if (d == ENDIF_MARK && nested-- == 0) {
                        break;
                    }
                }
            }
        } else {
            if (c == '{') {
                ++depth;
            } else if (c == '}' && depth > 0) {
                --depth;
            }
            out.push_back(in[i - 1]);
        }
    }
    out.push_back(in[i]);
    return out;
}

// Braces or parentheses: from an opener to its matching closer is one code.
inline Codes fold_pairs(const Codes& in, int opener, int closer, int folded) {
    Codes out;
    size_t i = 0;
    while (in[i].value != END) {
        if (in[i].value != opener) {
            out.push_back(in[i++]);
            continue;
        }
        ++i;
        long depth = 1;
        while (in[i].value != END) {
            int c = in[i].value;
            depth += c == opener ? 1 : c == closer ? -1 : 0;
            if (depth == 0) {
                break;
            }
            ++i;
        }
        if (in[i].value == END) {
            break;
        }
        out.push_back({folded, in[i].lf_taken});
        ++i;
    }
    out.push_back(in[i]);
    return out;
}

// Initializers: from '=' up to the next ';' vanishes, the ';' stays.
inline Codes drop_initializers(const Codes& in) {
    Codes out;
    size_t i = 0;
    while (in[i].value != END) {
        if (in[i].value != '=') {
            out.push_back(in[i++]);
            continue;
        }
        while (in[i].value != END && in[i].value != ';') {
            ++i;
        }
    }
    out.push_back(in[i]);
    return out;
}

inline Codes outermost_text(std::string_view text) {
    Codes codes = strip_comments(text);
    codes = fold_literals(codes);
    codes = drop_directives(codes);
    codes = drop_uneven_branches(codes);
    codes = fold_pairs(codes, '{', '}', BLOCK);
    codes = fold_pairs(codes, '(', ')', GROUP);
    return drop_initializers(codes);
}

inline bool is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool is_identifier(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name in front of a group: the identifier that ends the text once the
// trailing white space is gone; none when it begins with a digit.
inline std::string name_at_end(std::string text) {
    if (text.size() > 8191) {
        text = text.substr(text.size() - 8191);
    }
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && is_white(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    size_t start = text.size();
    while (start > 0 && is_identifier(static_cast<unsigned char>(text[start - 1]))) {
        --start;
    }
    std::string name = text.substr(start);
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        return std::string();
    }
    return name;
}

struct Definition {
    std::string name;
    std::int64_t line;
};

// A group with a name in front of it is a definition unless the next code
// that is not white space is ';', ',', another group or the end; the scan
// then reads on to the body. codes is the outermost text of a file.
inline std::vector<Definition> definitions(const Codes& codes) {
    std::vector<Definition> found;
    size_t i = 0;
    for (;;) {
        std::string gathered;
        while (codes[i].value != END && codes[i].value != ';' && codes[i].value != GROUP) {
            gathered += static_cast<char>(codes[i].value & 0xFF);
            ++i;
        }
        if (codes[i].value == END) {
            return found;
        }
        if (codes[i].value == ';') {
            ++i;
            continue;
        }
        std::int64_t line = 1 + codes[i].lf_taken;
        ++i;
        std::string name = name_at_end(gathered);
        if (name.empty()) {
            continue;
        }
        while (codes[i].value >= 0 && is_white(codes[i].value)) {
            ++i;
        }
        int next = codes[i].value;
        if (next == END) {
            return found;
        }
        if (next == ';' || next == ',' || next == GROUP) {
            ++i;
            continue;
        }
        while (codes[i].value != BLOCK && codes[i].value != END) {
            ++i;
        }
        found.push_back({name, line});
        if (codes[i].value == BLOCK) {
            ++i;
        }
    }
}

inline std::vector<Definition> definitions(std::string_view text) {
    return definitions(outermost_text(text));
}

// The entry line of a definition: CR LF, TAB, the name left-aligned in 25
// columns, the line right-aligned in 4, and a blank between a name of 25 or
// more and a number that fills its field.
inline std::string entry_line(const std::string& name, std::int64_t line) {
    char number[24];
    std::snprintf(number, sizeof number, "%4lld", static_cast<long long>(line));
    std::string entry = "\r\n\t" + name;
    if (name.size() < 25) {
        entry.append(25 - name.size(), ' ');
    } else if (number[0] != ' ') {
        entry += ' ';
    }
    return entry + number;
}

// The section of the index for a file of that name and text: the heading,
// an entry line per definition and the terminator.
inline std::string index_section(const std::string& file_name, std::string_view text) {
    std::string section = "\r\n" + file_name + ":";
    std::vector<Definition> found = definitions(text);
    for (const Definition& definition : found) {
        section += entry_line(definition.name, definition.line);
    }
    return section + (found.empty() ? "\r\n\t;\r\n" : ";\r\n");
}

}  // namespace reference
