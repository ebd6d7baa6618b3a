#include "finder/matcher.h"

#include <cstddef>
#include <cstring>

#include "common/text_format.h"
#include "platform/platform.h"

namespace {

// A position is the offset in the pattern of a character at which an element
// begins; the offset of the terminating NUL is the pattern end. Patterns are
// taken whole, so a position can lie far beyond 63.
using Position = std::size_t;

// The slot value behind the last position of a list; no pattern reaches it.
constexpr Position END_MARKER = static_cast<Position>(-1);

// A list of positions: in strictly increasing order, followed by the end
// marker. Each match keeps its two lists to itself.
using PositionList = Position[MAX_POSITIONS + 1];

// Whether the character c of a pattern is a literal element: one that
// matches only itself. Every other one begins a star run, '?', a class or an
// escape.
bool is_literal(char c) {
    return c != '*' && c != '?' && c != '[' && c != '\\';
}

bool is_in_range(unsigned char c, unsigned char lo, unsigned char hi) {
    return lo <= c && c <= hi;
}

// Builds current_positions from next_positions: each position, and behind a
// star run the position of the first character after the run.
void build_closure(const char* pattern, const PositionList& next_positions,
                   PositionList& current_positions) {
    int count = 0;
    for (int i = 0; next_positions[i] != END_MARKER; ++i) {
        if (count == MAX_POSITIONS) {
            break;
        }
        Position p = next_positions[i];
        current_positions[count++] = p;
        if (pattern[p] == '*') {
            Position r = p;
            while (pattern[r] == '*') {
                ++r;
            }
            if (r != next_positions[i + 1]) {
                if (count == MAX_POSITIONS) {
                    break;
                }
                current_positions[count++] = r;
            }
        }
    }
    current_positions[count] = END_MARKER;
}

// Examines the class whose '[' stands at p against c. Returns the position of
// its closing ']' and sets matched; returns END_MARKER when the pattern has
// no ']' behind p.
Position match_class(const char* pattern, Position p, unsigned char c, bool& matched) {
    const char* closing = std::strchr(pattern + p + 1, ']');
    if (closing == nullptr) {
        return END_MARKER;
    }
    Position q = static_cast<Position>(closing - pattern);
    Position s = p + 1;
    bool negated = false;
    if (pattern[s] == '~') {
        negated = true;
        ++s;
    }
    bool hit = false;
    while (s < q && !hit) {
        unsigned char item = static_cast<unsigned char>(pattern[s]);
        if (item == '-' && pattern[s - 1] != '[' && pattern[s + 1] != ']') {
            hit = is_in_range(c, static_cast<unsigned char>(pattern[s - 1]),
                              static_cast<unsigned char>(pattern[s + 1]));
            ++s;
        } else if (item == '\\' && s + 1 < q) {
            ++s;
            hit = static_cast<unsigned char>(pattern[s]) == c;
            ++s;
        } else {
            // A '\' right in front of the closing ']' has nothing left to
            // escape and stands for itself.
            hit = item == c;
            ++s;
        }
    }
    matched = hit != negated;
    return q;
}

// Builds next_positions from current_positions for the name character c.
// Returns false when a class without its ']' was reached.
bool take_step(const char* pattern, unsigned char c, const PositionList& current_positions,
               PositionList& next_positions) {
    int count = 0;
    for (int i = 0; current_positions[i] != END_MARKER; ++i) {
        Position p = current_positions[i];
        unsigned char at_p = static_cast<unsigned char>(pattern[p]);
        if (is_literal(pattern[p])) {
            // The pattern end too: its NUL never equals a name character.
            if (at_p == c) {
                next_positions[count++] = p + 1;
            }
        } else if (at_p == '?') {
            next_positions[count++] = p + 1;
        } else if (at_p == '*') {
            if (count == 0 || next_positions[count - 1] != p) {
                next_positions[count++] = p;
            }
        } else if (at_p == '[') {
            bool matched = false;
            Position q = match_class(pattern, p, c, matched);
            if (q == END_MARKER) {
                return false;
            }
            if (matched) {
                next_positions[count++] = q + 1;
            }
        } else if (static_cast<unsigned char>(pattern[p + 1]) == c) {
            // An escape: the character behind the '\' matches itself.
            next_positions[count++] = p + 2;
        }
    }
    next_positions[count] = END_MARKER;
    return true;
}

}  // namespace

int match_name(const char* pattern, const char* name, bool& missing_bracket) {
    missing_bracket = false;
    Position pattern_end = std::strlen(pattern);
    PositionList current_positions;
    PositionList next_positions;
    next_positions[0] = 0;
    next_positions[1] = END_MARKER;
    for (const char* next = name;; ++next) {
        if (next_positions[0] == END_MARKER) {
            return 0;
        }
        build_closure(pattern, next_positions, current_positions);
        if (*next == '\0') {
            int last = 0;
            while (current_positions[last + 1] != END_MARKER) {
                ++last;
            }
            return current_positions[last] == pattern_end ? 1 : 0;
        }
        if (!take_step(pattern, static_cast<unsigned char>(*next), current_positions,
                       next_positions)) {
            missing_bracket = true;
            return 0;
        }
    }
}

std::string_view literal_beginning(const char* pattern) {
    const char* end = pattern;
    while (*end != '\0' && is_literal(*end)) {
        ++end;
    }
    return std::string_view(pattern, static_cast<std::size_t>(end - pattern));
}

int match_pattern(const char* pattern, const char* name) {
    bool missing_bracket = false;
    int result = match_name(pattern, name, missing_bracket);
    if (missing_bracket) {
        platform::write_err(text::console_text("missing ]\n"));
    }
    return result;
}
