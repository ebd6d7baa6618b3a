// The formatted output both programs share: a width pads with blanks, on the
// left, or on the right when left-aligned, and never cuts a longer text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace text {

inline void append_padded(std::string& out, std::string_view value, int width, bool left_align) {
    int padding = width - static_cast<int>(value.size());
    if (!left_align && padding > 0) {
        out.append(static_cast<size_t>(padding), ' ');
    }
    out.append(value);
    if (left_align && padding > 0) {
        out.append(static_cast<size_t>(padding), ' ');
    }
}

// A text as the console shows it, so that a name read from a file or a
// directory cannot move the cursor, change what the screen shows or send
// the terminal a command. Each control byte (0 to 31, and 127) is shown as
// '^' and the byte XOR 64 (ESC as "^[", TAB as "^I", DEL as "^?"). A byte of
// 0x80 or more is shown as cat -v shows it, "M-" and the byte less 0x80 (that
// one as ^X when it is a control byte: 0x9B as "M-^["), unless it belongs to
// a character the console shows as one:
//   - with utf8, the valid UTF-8 encoding of a character of U+00A0 or above
//     stands as it is (so C2 80 ... C2 9F, the C1 controls, do not), except
//     the marks and overrides of the text's direction, U+200E, U+200F,
//     U+202A to U+202E and U+2066 to U+2069, shown as "<U+202E>";
//   - without, the bytes 0xA0 to 0xFF stand as they are.
// A width counts what is shown: pad the shown text, not the value.
std::string shown(std::string_view value, bool utf8);

// The same for the console of this run (platform::console_is_utf8).
std::string shown(std::string_view value);

// A fixed text of the programs' own, written with '\n' for each line end, as
// the console writes it: each '\n' becomes the console's line end.
inline std::string console_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += platform::text_line_end();
        } else {
            out += c;
        }
    }
    return out;
}

// The line end behind a text that ends the program's output: a message
// before the program ends with status 1, the help text. The console's line
// end on POSIX; none on Windows, whose texts stand as they always have.
inline std::string_view closing_line_end() {
    return platform::console_style() == platform::ConsoleStyle::POSIX ? platform::text_line_end()
                                                                      : std::string_view();
}

inline void append_number(std::string& out, std::int32_t value, int width, bool left_align) {
    append_padded(out, std::to_string(value), width, left_align);
}

}  // namespace text
