#include "finder/landing_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Letters, digits and '_', as in a function's name; no byte from 128 up.
bool identifier_at(std::string_view line, std::size_t position) {
    if (position >= line.size()) {
        return false;
    }
    const char c = line[position];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether what follows the name, from position on, is blanks and TABs, then
// '(' or the line's end (one CR in front of it allowed).
bool ends_like_a_definition(std::string_view line, std::size_t position) {
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) {
        ++position;
    }
    if (position == line.size()) {
        return true;
    }
    if (line[position] == '(') {
        return true;
    }
    return line[position] == '\r' && position + 1 == line.size();
}

// The column of the first place on line where name stands as the landing
// rule asks, if any.
std::optional<std::size_t> name_column(std::string_view line, std::string_view name) {
    for (std::size_t at = line.find(name); at != std::string_view::npos;
         at = line.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        if ((at == 0 || !identifier_at(line, at - 1)) && !identifier_at(line, after) &&
            ends_like_a_definition(line, after)) {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<LandingPlace> find_landing_line(std::string_view text, std::string_view name,
                                              int entry_line, int first_line) {
    if (name.empty() || entry_line < 1 || entry_line < first_line) {
        return std::nullopt;
    }
    const int lowest = std::max(first_line, entry_line - LANDING_LINES_ABOVE);
    // The lines lowest .. entry_line, as far as text holds them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (int number = first_line; number <= entry_line && start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        if (number >= lowest) {
            lines.push_back(text.substr(start, end - start));
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    for (std::size_t k = lines.size(); k-- > 0;) {
        if (std::optional<std::size_t> column = name_column(lines[k], name)) {
            return LandingPlace{lowest + static_cast<int>(k), *column};
        }
    }
    return std::nullopt;
}

std::string read_landing_lines(ByteReader& stream, int entry_line, int& first_line,
                               std::size_t max_bytes) {
    first_line = std::max(1, entry_line - LANDING_LINES_ABOVE);
    std::string window;
    int line = 1;
    while (line <= entry_line) {
        if (stream.data() == stream.data_end() && !stream.refill()) {
            break;
        }
        const unsigned char* begin = stream.data();
        const unsigned char* end = stream.data_end();
        const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
        const unsigned char* stop =
            found != nullptr ? static_cast<const unsigned char*>(found) + 1 : end;
        if (line >= first_line && window.size() < max_bytes) {
            std::size_t take =
                std::min(static_cast<std::size_t>(stop - begin), max_bytes - window.size());
            window.append(reinterpret_cast<const char*>(begin), take);
        }
        stream.advance_to(stop);
        if (found != nullptr) {
            ++line;
        }
    }
    return window;
}
