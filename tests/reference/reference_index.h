// A second, deliberately plain reading and writing of the index file for the
// tests and the fuzz targets to compare the index reader and writer with: a
// line is read off the whole text with searches, the tokens are split with
// string functions, and the records are laid out with formatted output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct IndexEntry {
    std::string name;
    std::string file;
    std::int32_t line;
    bool operator==(const IndexEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IndexEntry& e) {
    return out << "{" << e.name << ", " << e.file << ", " << e.line << "}";
}

struct IndexSection {
    std::string file;
    std::vector<IndexEntry> entries;  // their file is the section's
};

// The entry line of a function: CR LF, TAB, the name left-aligned in 25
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

// The bytes of a section: the heading, an entry line per entry and the
// terminator that fits them.
inline std::string section_bytes(const std::string& file, const std::vector<IndexEntry>& entries) {
    std::string bytes = "\r\n" + file + ":";
    for (const IndexEntry& entry : entries) {
        bytes += entry_line(entry.name, entry.line);
    }
    return bytes + (entries.empty() ? "\r\n\t;\r\n" : ";\r\n");
}

inline std::string index_bytes(const std::vector<IndexSection>& sections) {
    std::string bytes;
    for (const IndexSection& section : sections) {
        bytes += section_bytes(section.file, section.entries);
    }
    return bytes;
}

// One line as read_line takes it, read off text from position: of the room
// - 1 bytes there, the line takes those up to its first LF (stored) or
// Ctrl-Z (dropped), or all of them; CR bytes are taken and dropped. ended
// tells whether the line has ended: at that LF or Ctrl-Z, or at the end of
// the text when the text ends before room - 1 bytes were taken. position
// moves behind the bytes taken.
inline std::string read_line(std::string_view text, std::size_t& position, int room, bool& ended) {
    const std::string_view window = text.substr(position, static_cast<std::size_t>(room - 1));
    const std::size_t stop = window.find_first_of("\n\x1a");
    std::string line(window.substr(0, stop));
    std::erase(line, '\r');
    if (stop != std::string_view::npos && window[stop] == '\n') {
        line += '\n';
    }
    ended = stop != std::string_view::npos || (position + window.size() == text.size() &&
                                               window.size() < static_cast<std::size_t>(room - 1));
    position += stop == std::string_view::npos ? window.size() : stop + 1;
    return line;
}

// A line number's token: '+' signs, one optional '-', then digits; the
// value modulo 2^32.
inline std::int32_t line_number(const std::string& token) {
    std::size_t i = 0;
    while (i < token.size() && token[i] == '+') {
        ++i;
    }
    bool negative = i < token.size() && token[i] == '-';
    if (negative) {
        ++i;
    }
    std::uint64_t value = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
        value = (value * 10 + static_cast<std::uint64_t>(token[i] - '0')) % (1ull << 32);
        ++i;
    }
    if (negative) {
        value = ((1ull << 32) - value) % (1ull << 32);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

enum class IndexResult { END, FORMAT_ERROR };

inline bool is_function_name(const std::string& name) {
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

// The index read by its rules in one pass over the whole text, in lines of
// at most room - 1 bytes: a format error for a line that has not ended by
// then; the reading ends at a line that stores nothing; tokens split at LF,
// TAB and blank; outside a section a first token ending in ':' opens one (any
// other is a format error), inside one the first token is the function name
// (letters, digits and '_' only, else a format error), the second the line
// number (-1 without one), and a ';' at the end of the last token taken ends
// the section. The entries read before the end, or before a format error,
// are in entries.
inline IndexResult read_index(std::string_view text, int room, std::vector<IndexEntry>& entries) {
    std::size_t position = 0;
    bool in_section = false;
    std::string file;
    for (;;) {
        bool ended = false;
        std::string stored = read_line(text, position, room, ended);
        if (!ended) {
            return IndexResult::FORMAT_ERROR;
        }
        if (stored.empty()) {
            return IndexResult::END;
        }
        // The line is a zero-terminated text.
        std::string line = stored.substr(0, stored.find('\0'));
        std::vector<std::string> tokens;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t start = line.find_first_not_of("\n\t ", i);
            if (start == std::string::npos) {
                break;
            }
            std::size_t end = line.find_first_of("\n\t ", start);
            if (end == std::string::npos) {
                end = line.size();
            }
            tokens.push_back(line.substr(start, end - start));
            i = end;
        }
        if (tokens.empty()) {
            continue;
        }
        if (!in_section) {
            if (tokens[0].back() != ':') {
                return IndexResult::FORMAT_ERROR;
            }
            file = tokens[0].substr(0, tokens[0].size() - 1);
            in_section = true;
            continue;
        }
        IndexEntry entry{tokens[0], file, -1};
        if (tokens.size() > 1) {
            entry.line = line_number(tokens[1]);
        }
        std::string& last = tokens.size() > 1 ? tokens[1] : entry.name;
        if (last.back() == ';') {
            last.pop_back();
            in_section = false;
        }
        if (!is_function_name(entry.name)) {
            return IndexResult::FORMAT_ERROR;
        }
        entries.push_back(entry);
    }
}

}  // namespace reference
