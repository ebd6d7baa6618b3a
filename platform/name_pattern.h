// The wildcards of the builder's own expansion on POSIX, matched against the
// names of one directory: '*' matches any run of bytes, '?' any one byte, a
// class one byte of its set, every other byte itself.
//
// A class is '[', an optional '!' or '^' (the bytes not in the set), one or
// more members, then ']'. A ']' directly after the opening (or after its '!'
// or '^') is a member; "a-b" is the range of the bytes a to b, taken
// unsigned; a '-' first or last is a member. There are no escapes and no
// "[:name:]" forms. A '[' with no ']' after its first member is an ordinary
// byte.
#pragma once

#include <string_view>

namespace platform {

// Whether a word holds a wildcard: '*', '?', or a '[' with a ']' after it.
inline bool holds_name_wildcard(std::string_view word) {
    if (word.find_first_of("*?") != std::string_view::npos) {
        return true;
    }
    std::size_t open = word.find('[');
    return open != std::string_view::npos && word.find(']', open + 1) != std::string_view::npos;
}

namespace name_pattern_detail {

// The class that opens at pattern[0] ('['): where its members begin and end
// and whether it is negated; false when the '[' opens no class.
struct Class {
    const char* members;
    const char* end;  // its closing ']'
    bool negated;
};

inline bool parse_class(const char* pattern, Class& found) {
    const char* p = pattern + 1;
    found.negated = *p == '!' || *p == '^';
    if (found.negated) {
        ++p;
    }
    found.members = p;
    if (*p == ']') {
        ++p;
    }
    while (*p != '\0' && *p != ']') {
        ++p;
    }
    if (*p != ']') {
        return false;
    }
    found.end = p;
    return true;
}

inline bool class_holds(const Class& set, unsigned char byte) {
    bool held = false;
    for (const char* m = set.members; m < set.end && !held;) {
        unsigned char first = static_cast<unsigned char>(m[0]);
        if (m + 2 < set.end && m[1] == '-') {
            held = byte >= first && byte <= static_cast<unsigned char>(m[2]);
            m += 3;
        } else {
            held = byte == first;
            m += 1;
        }
    }
    return held != set.negated;
}

// Whether the pattern's element at pattern (not a '*') matches byte; sets
// next to the element behind it.
inline bool element_matches(const char* pattern, unsigned char byte, const char*& next) {
    if (*pattern == '?') {
        next = pattern + 1;
        return true;
    }
    Class set;
    if (*pattern == '[' && parse_class(pattern, set)) {
        next = set.end + 1;
        return class_holds(set, byte);
    }
    next = pattern + 1;
    return static_cast<unsigned char>(*pattern) == byte;
}

}  // namespace name_pattern_detail

// Whether name matches pattern as a whole. Iterative, with one remembered
// star: every element other than '*' matches exactly one byte, so going back
// to the last star is enough, and no recursion is needed.
inline bool name_matches(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        const char* next = nullptr;
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && name_pattern_detail::element_matches(
                                           pattern, static_cast<unsigned char>(*name), next)) {
            pattern = next;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

}  // namespace platform
