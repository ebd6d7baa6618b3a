/*
 * Turns text into a form that can be shown on a console: control characters and, on a UTF-8
 * console, invalid bytes and characters that change the writing direction are spelled out in
 * ASCII. shown walks the value, and each step takes either one byte or a whole sequence that
 * utf8_sequence accepted.
 */
#include "common/text_format.h"

#include <cstddef>

#include "platform/platform.h"

namespace text {

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at value[i] (its shortest form, no
// surrogate, at most U+10FFFF) and its code point; 0 when there is none.
std::size_t utf8_sequence(std::string_view value, std::size_t i, char32_t& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(value[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be a longer form of a code point under 0x800;
        // after ED, one above 9F would give a surrogate (ED A0 80 is U+D800).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so that byte(1) is not read past the end.
    if (value.size() - i < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    // The mask keeps the lead's payload bits: for E2 80 AE it is 0x0F, and 2, 0x80, 0x202E follow
    // in turn.
    code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (!is_continuation(byte(k))) {
            return 0;
        }
        code_point = (code_point << 6) | (byte(k) & 0x3F);
    }
    return length;
}

bool changes_direction(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Flipping bit 6 gives the caret letter: 0x1B becomes ^[ and 127 becomes ^?.
void append_control(std::string& out, unsigned char byte) {
    out += '^';
    out += static_cast<char>(byte ^ 64);
}

// "M-" and the byte less 0x80, as cat -v writes a byte of 0x80 or more.
void append_meta(std::string& out, unsigned char byte) {
    out += "M-";
    unsigned char low = static_cast<unsigned char>(byte - 0x80);
    if (low < 32 || low == 127) {
        append_control(out, low);
    } else {
        out += static_cast<char>(low);
    }
}

void append_code_point(std::string& out, char32_t c) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += "<U+";
    // Four digits are enough for what changes_direction picks, at most U+2069; a code point above
    // U+FFFF would lose its upper digits.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += DIGITS[(c >> shift) & 0xF];
    }
    out += '>';
}

}  // namespace

std::string shown(std::string_view value, bool utf8) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 32 || byte == 127) {
            append_control(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += value[i];
            ++i;
        } else if (!utf8) {
            if (byte < 0xA0) {
                append_meta(out, byte);
            } else {
                out += value[i];
            }
            ++i;
        } else if (char32_t c = 0; std::size_t length = utf8_sequence(value, i, c)) {
            if (c < 0xA0) {
                // Only the lead is taken here; the byte after it is no valid lead and comes out
                // below, so C2 85 gives M-BM-^E.
                append_meta(out, byte);  // a C1 control: each of its bytes alone
                ++i;
                continue;
            }
            if (changes_direction(c)) {
                append_code_point(out, c);
            } else {
                out.append(value.substr(i, length));
            }
            i += length;
        } else {
            // Moving on by one byte keeps what follows a broken sequence: E2 41 gives M-bA.
            append_meta(out, byte);
            ++i;
        }
    }
    return out;
}

std::string shown(std::string_view value) {
    return shown(value, platform::console_is_utf8());
}

}  // namespace text
