// A second, deliberately plain reading of a C source file for the tests,
// the fuzz targets and the benchmark to compare the builder with: each layer
// of the filter chain is a pass over the whole list of codes that the layer
// below made, instead of a function that pulls one code at a time, and the
// index records are laid out with formatted output. Every code carries the
// number of LF bytes that had been taken from the file when it was handed
// up, so that the line of a definition can be told without a shared counter.
// The index records are laid out by reference_index.h.
//
// Where the rules leave a choice, this follows the builder's: a comment
// closer outside a comment is a '*' followed by a '/', only the last 8191
// characters of the gathered text count for the name, and a name is kept
// whole whatever its length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reference/reference_index.h"

namespace reference {

constexpr int END = -1;
constexpr int BLOCK = -2;
constexpr int GROUP = -3;
constexpr int LITERAL = -4;
// Marks that drop_directives leaves where a conditional line stood, for
// follow_braces; no later pass sees one.
constexpr int IF_MARK = -5;
constexpr int ELSE_MARK = -6;
constexpr int ENDIF_MARK = -7;

struct Code {
    int value;
    std::int64_t lf_taken;
    // On a GROUP: it holds a LITERAL (not inside a block) or its first code
    // that is no white space is a digit.
    bool arguments = false;
};

using Codes = std::vector<Code>;

// A list for the codes that a pass makes of in: at most one more than it
// takes.
inline Codes room_for(const Codes& in) {
    Codes out;
    out.reserve(in.size() + 1);
    return out;
}

inline bool is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool is_identifier(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Comments and literals, in one pass over the bytes, since neither opens
// inside the other. "/*" up to the next "*/" vanishes, without nesting; "//"
// up to the first LF with no backslash (or backslash and CR) in front of it
// vanishes, and that LF stays. A '/' or '*' that opens nothing is handed up,
// and the character behind it is looked at afresh (it was taken already, so
// its LF is not counted twice). From a quote to the same quote is one
// LITERAL, a backslash taking the byte behind it (and the LF behind a CR
// that it takes); an LF that no backslash takes ends the literal and is
// handed up behind it.
inline Codes strip_comments_and_literals(std::string_view text) {
    Codes out;
    out.reserve(text.size() + 1);
    const std::int64_t all_lf = std::count(text.begin(), text.end(), '\n');
    std::int64_t lf_taken = 0;
    size_t taken = 0;  // bytes taken from the file so far
    auto take_to = [&](size_t end) {
        for (; taken < end; ++taken) {
            lf_taken += text[taken] == '\n' ? 1 : 0;
        }
    };
    const size_t size = text.size();
    size_t i = 0;
    auto ended = [&] {
        out.push_back({END, all_lf});
        return out;
    };
    while (i < size) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        take_to(i + 1);
        if (c == '\'' || c == '"') {
            size_t k = i + 1;
            for (;;) {
                if (k == size) {
                    return ended();
                }
                unsigned char d = static_cast<unsigned char>(text[k]);
                if (d == '\n') {
                    break;
                }
                ++k;
                if (d == c) {
                    break;
                }
                if (d == '\\') {
                    if (k == size) {
                        return ended();
                    }
                    k += text[k] == '\r' && k + 1 < size && text[k + 1] == '\n' ? 2 : 1;
                }
            }
            take_to(k);
            out.push_back({LITERAL, lf_taken});
            i = k;
            continue;
        }
        if (c != '/' && c != '*') {
            out.push_back({c, lf_taken});
            ++i;
            continue;
        }
        if (i + 1 == size) {
            break;  // the last byte of the file is held and never handed up
        }
        take_to(i + 2);
        unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if (c == '/' && next == '/') {
            size_t k = i + 2;
            while (k < size && !(text[k] == '\n' && text[k - 1] != '\\' &&
                                 !(text[k - 1] == '\r' && text[k - 2] == '\\'))) {
                ++k;
            }
            if (k == size) {
                break;  // the text ends in the line comment
            }
            take_to(k);
            i = k;
            continue;
        }
        if (c == '/' && next == '*') {
            // Inside the comment, by the comment layer's table: a '*'
            // directly behind a '/' closes nothing.
            enum { PLAIN, AFTER_SLASH, AFTER_STAR } state = PLAIN;
            size_t k = i + 2;
            bool closed = false;
            while (k < size) {
                unsigned char d = static_cast<unsigned char>(text[k++]);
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
            take_to(k);
            i = k;
            continue;
        }
        out.push_back({c, lf_taken});
        ++i;
    }
    return ended();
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
// ends it dropped with it) vanish, and so does each line behind one whose
// last stored code, or the one in front of a last stored CR, is a backslash
// (each read with its own room of 1024 codes). The line is a zero-terminated
// text for its keyword, so a NUL byte ends it there. A conditional line
// leaves its mark, by the keyword of its first line.
inline Codes drop_directives(const Codes& in) {
    Codes out = room_for(in);
    size_t i = 0;
    // Reads one directive line from i; false at the end of the codes.
    auto read_line = [&](std::string& stored) {
        stored.clear();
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
        return true;
    };
    auto continues = [](std::string line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return !line.empty() && line.back() == '\\';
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
        int mark = conditional_mark(line.substr(0, line.find('\0')));
        bool ended = false;
        while (continues(line)) {
            if (!read_line(line)) {
                ended = true;
                break;
            }
        }
        if (ended) {
            break;
        }
        if (mark != 0) {
            out.push_back({mark, in[i - 1].lf_taken});
        }
    }
    out.push_back({END, in[i].lf_taken});
    return out;
}

// Whether the codes at the end of out are the whole word extern and white
// space behind it, as the recognizer sees its gathered text: the word and
// the white space within its last 8191 codes, the code in front of the word
// (if it is among them) no identifier character.
inline bool ends_with_extern(const Codes& out) {
    const std::string word = "extern";
    size_t end = out.size();
    size_t white = 0;
    while (end > 0 && is_white(out[end - 1].value)) {
        --end;
        ++white;
    }
    if (end < word.size() || white + word.size() > 8191) {
        return false;
    }
    for (size_t k = 0; k < word.size(); ++k) {
        if (out[end - word.size() + k].value != word[k]) {
            return false;
        }
    }
    size_t start = end - word.size();
    return start == 0 || white + word.size() == 8191 || !is_identifier(out[start - 1].value);
}

// Braces at file level, before they are folded: the depth is followed as
// the codes go by (a '}' at depth 0 is an ordinary character), with the depth
// at which each open conditional began (the first 1024 of them). At an #elif
// or #else whose conditional began at another depth, everything up to its
// #endif is dropped (the conditionals inside it only counted to find that
// #endif). The marks vanish.
//
// Linkage blocks: at file level (depth 0, outside every parenthesis group
// and initializer, as the layers above will fold them), the whole word
// extern, white space, a LITERAL, white space and a '{' make that '{' a ';'
// that opens a linkage block; while one is open, a '}' at file level
// vanishes and closes it. Only with linkage_blocks_open.
inline Codes follow_braces(const Codes& in, bool linkage_blocks_open) {
    Codes out = room_for(in);
    std::vector<long> began_at;  // the recorded depths
    long open = 0;
    long depth = 0;
    long parens = 0;  // at depth 0
    bool in_initializer = false;
    long linkage_blocks = 0;
    bool linkage_may_open = false;
    size_t i = 0;
    while (in[i].value != END) {
        const Code& code = in[i++];
        int c = code.value;
        if (c == IF_MARK) {
            if (open < 1024) {
                began_at.push_back(depth);
            }
            ++open;
            continue;
        }
        if (c == ENDIF_MARK) {
            if (open > 0) {
                if (open <= 1024) {
                    began_at.pop_back();
                }
                --open;
            }
            continue;
        }
        if (c == ELSE_MARK) {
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
            continue;
        }
        if (linkage_blocks_open && depth == 0 && parens == 0 && !in_initializer) {
            if (linkage_may_open && !is_white(c)) {
                linkage_may_open = false;
                if (c == '{') {
                    ++linkage_blocks;
                    out.push_back({';', code.lf_taken});
                    continue;
                }
            }
            if (c == '}' && linkage_blocks > 0) {
                --linkage_blocks;
                continue;
            }
            if (c == LITERAL && ends_with_extern(out)) {
                linkage_may_open = true;
            }
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        } else if (depth == 0 && c == '(') {
            ++parens;
        } else if (depth == 0 && c == ')' && parens > 0) {
            --parens;
        } else if (depth == 0 && parens == 0) {
            in_initializer = c == '=' || (in_initializer && c != ';');
        }
        out.push_back(code);
    }
    out.push_back(in[i]);
    return out;
}

// Braces or parentheses: from an opener to its matching closer is one code.
// A GROUP notes whether it holds a LITERAL or begins with a digit.
inline Codes fold_pairs(const Codes& in, int opener, int closer, int folded) {
    Codes out = room_for(in);
    size_t i = 0;
    while (in[i].value != END) {
        if (in[i].value != opener) {
            out.push_back(in[i++]);
            continue;
        }
        ++i;
        size_t first = i;
        while (is_white(in[first].value)) {
            ++first;
        }
        bool arguments = in[first].value >= '0' && in[first].value <= '9';
        long depth = 1;
        while (in[i].value != END) {
            int c = in[i].value;
            depth += c == opener ? 1 : c == closer ? -1 : 0;
            arguments = arguments || c == LITERAL;
            if (depth == 0) {
                break;
            }
            ++i;
        }
        if (in[i].value == END) {
            break;
        }
        out.push_back({folded, in[i].lf_taken, folded == GROUP && arguments});
        ++i;
    }
    out.push_back(in[i]);
    return out;
}

// Initializers: from '=' up to the next ';' vanishes, the ';' stays.
inline Codes drop_initializers(const Codes& in) {
    Codes out = room_for(in);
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

// The codes that the brace layer takes: comments, literals and directive
// lines done.
inline Codes below_braces(std::string_view text) {
    return drop_directives(strip_comments_and_literals(text));
}

// The outermost text from the codes that the brace layer takes. With
// linkage_blocks, as the recognizer reads it, extern "C" { opening a linkage
// block; without, as the chain alone delivers it, which opens none.
inline Codes above_braces(const Codes& below, bool linkage_blocks) {
    Codes codes = follow_braces(below, linkage_blocks);
    codes = fold_pairs(codes, '{', '}', BLOCK);
    codes = fold_pairs(codes, '(', ')', GROUP);
    return drop_initializers(codes);
}

inline Codes outermost_text(std::string_view text, bool linkage_blocks = true) {
    return above_braces(below_braces(text), linkage_blocks);
}

// The words that name no function.
inline bool is_keyword(const std::string& name) {
    static const std::set<std::string, std::less<>> words = {"alignas",
                                                             "alignof",
                                                             "auto",
                                                             "bool",
                                                             "break",
                                                             "case",
                                                             "char",
                                                             "const",
                                                             "constexpr",
                                                             "continue",
                                                             "default",
                                                             "do",
                                                             "double",
                                                             "else",
                                                             "enum",
                                                             "extern",
                                                             "false",
                                                             "float",
                                                             "for",
                                                             "goto",
                                                             "if",
                                                             "inline",
                                                             "int",
                                                             "long",
                                                             "nullptr",
                                                             "register",
                                                             "restrict",
                                                             "return",
                                                             "short",
                                                             "signed",
                                                             "sizeof",
                                                             "static",
                                                             "static_assert",
                                                             "struct",
                                                             "switch",
                                                             "thread_local",
                                                             "true",
                                                             "typedef",
                                                             "typeof",
                                                             "typeof_unqual",
                                                             "union",
                                                             "unsigned",
                                                             "void",
                                                             "volatile",
                                                             "while",
                                                             "_Atomic",
                                                             "_BitInt",
                                                             "_Complex",
                                                             "_Decimal128",
                                                             "_Decimal32",
                                                             "_Decimal64",
                                                             "_Generic",
                                                             "_Imaginary",
                                                             "_Noreturn",
                                                             "_Alignas",
                                                             "_Alignof",
                                                             "_Bool",
                                                             "_Static_assert",
                                                             "_Thread_local",
                                                             "__attribute__",
                                                             "__attribute",
                                                             "__declspec",
                                                             "asm",
                                                             "__asm",
                                                             "__asm__",
                                                             "__volatile__",
                                                             "__typeof",
                                                             "__typeof__",
                                                             "__alignof",
                                                             "__alignof__",
                                                             "__builtin_offsetof",
                                                             "__builtin_va_arg",
                                                             "__extension__",
                                                             "_Pragma",
                                                             "__pragma",
                                                             "defined"};
    return words.count(name) != 0;
}

// What the recognizer reads of the text gathered in front of a group: its
// last 8191 characters, up to a NUL byte. The name is the identifier that
// ends it once the trailing white space is gone; none when it begins with a
// digit or is a keyword.
struct InFront {
    std::string name;
    bool identifier_in_front = false;  // in front of the name
    bool any_identifier = false;
};

inline InFront in_front_of_group(const std::string& gathered) {
    std::string text = gathered.size() > 8191 ? gathered.substr(gathered.size() - 8191) : gathered;
    text = text.substr(0, text.find('\0'));
    InFront found;
    found.any_identifier = std::any_of(text.begin(), text.end(), [](char c) {
        return is_identifier(static_cast<unsigned char>(c));
    });
    size_t end = text.size();
    while (end > 0 && is_white(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    size_t start = end;
    while (start > 0 && is_identifier(static_cast<unsigned char>(text[start - 1]))) {
        --start;
    }
    found.name = text.substr(start, end - start);
    if ((!found.name.empty() && found.name[0] >= '0' && found.name[0] <= '9') ||
        is_keyword(found.name)) {
        found.name.clear();
    }
    found.identifier_in_front =
        std::any_of(text.begin(), text.begin() + static_cast<long>(start),
                    [](char c) { return is_identifier(static_cast<unsigned char>(c)); });
    return found;
}

struct Definition {
    std::string name;
    std::int64_t line;
};

// The definitions in the outermost text of a file. A group with a name in
// front of it is a declaration when the next code that is not white space
// is ';', ',', another group or the end; otherwise it waits for its body.
// While it waits with no ';' behind its group, a named group takes its place
// when the waiting one is first and an identifier character stands in front
// of the new name since the last group, or when the waiting one's group
// holds a literal or begins with a digit. Behind a ';' the body must follow
// the last ';' with only white space between; a named group behind it that
// is no declaration begins a new wait. Without a body no entry is written.
inline std::vector<Definition> definitions(const Codes& codes) {
    struct Waiting {
        std::string name;
        std::int64_t line = 0;
        bool first = false;
        bool arguments = false;
    };
    enum class Wait { NONE, FOR_BODY, BEHIND_SEMICOLON };
    std::vector<Definition> found;
    Wait wait = Wait::NONE;
    Waiting candidate;
    bool only_white_behind = false;  // since the last ';'
    bool identifier_behind = false;  // in text gone since the last ';'
    std::string gathered;
    size_t i = 0;
    for (;;) {
        const Code& code = codes[i++];
        const int c = code.value;
        if (c == END) {
            return found;
        }
        if (c == ';') {
            gathered.clear();
            if (wait != Wait::NONE) {
                wait = Wait::BEHIND_SEMICOLON;
                only_white_behind = true;
                identifier_behind = false;
            }
            continue;
        }
        if (c == BLOCK && wait != Wait::NONE) {
            if (wait == Wait::FOR_BODY || only_white_behind) {
                found.push_back({candidate.name, candidate.line});
            }
            wait = Wait::NONE;
            gathered.clear();
            continue;
        }
        if (c != GROUP) {
            if (wait == Wait::BEHIND_SEMICOLON && !is_white(c)) {
                only_white_behind = false;
            }
            gathered += static_cast<char>(c & 0xFF);
            continue;
        }
        const InFront front = in_front_of_group(gathered);
        gathered.clear();
        bool first = false;
        if (wait == Wait::NONE) {
            if (front.name.empty()) {
                continue;
            }
            first = !front.identifier_in_front;
        } else if (wait == Wait::FOR_BODY) {
            if (front.name.empty() ||
                !((candidate.first && front.identifier_in_front) || candidate.arguments)) {
                continue;
            }
            first = candidate.first;
        } else {
            only_white_behind = false;
            if (front.name.empty()) {
                identifier_behind = identifier_behind || front.any_identifier;
                continue;
            }
            first = !identifier_behind && !front.identifier_in_front;
        }
        Waiting named{front.name, 1 + code.lf_taken, first, code.arguments};
        while (is_white(codes[i].value)) {
            gathered += static_cast<char>(codes[i++].value);
        }
        const int next = codes[i].value;
        if (next == END) {
            return found;
        }
        if (next == ';' || next == ',' || next == GROUP) {
            if (wait == Wait::BEHIND_SEMICOLON) {
                // A declaration behind the ';' (an old-style parameter): the
                // waiting one keeps waiting; a ';' or ',' is read next.
                identifier_behind = true;
                if (next == GROUP) {
                    ++i;
                    gathered.clear();
                }
                continue;
            }
            ++i;
            wait = Wait::NONE;
            gathered.clear();
            continue;
        }
        candidate = named;
        wait = Wait::FOR_BODY;
    }
}

inline std::vector<Definition> definitions(std::string_view text) {
    return definitions(outermost_text(text));
}

// The section of the index for a file of that name and text: the heading,
// an entry line per definition and the terminator.
inline std::string index_section(const std::string& file_name, std::string_view text) {
    std::vector<IndexEntry> entries;
    for (const Definition& definition : definitions(text)) {
        entries.push_back({definition.name, file_name, static_cast<std::int32_t>(definition.line)});
    }
    return section_bytes(file_name, entries);
}

}  // namespace reference
