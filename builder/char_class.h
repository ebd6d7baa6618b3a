// The character classes of the builder, on source bytes (a special code of
// the filter chain belongs to neither): white space is blank, TAB, LF, CR and
// FF (not VT); identifier characters are the ASCII letters, the digits and
// '_', and no byte from 128 up.
#pragma once

#include <array>

inline bool is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// One entry per byte value: true for an identifier character.
constexpr std::array<bool, 256> IDENTIFIER_BYTES = [] {
    std::array<bool, 256> members{};
    for (int c = 0; c < 256; ++c) {
        members[c] =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    return members;
}();

inline bool is_identifier_byte(unsigned char c) {
    return IDENTIFIER_BYTES[c];
}
