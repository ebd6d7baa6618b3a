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

// A text as the console shows it: each control byte (0 to 31, and 127) as
// '^' and the byte XOR 64 (ESC as "^[", TAB as "^I", DEL as "^?"), every other
// byte as it is. A name read from a file or a directory is shown this way, so
// that it cannot move the cursor or send the terminal a command. A width
// counts what is shown: pad the shown text, not the original.
inline std::string shown(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            out += '^';
            out += static_cast<char>(byte ^ 64);
        } else {
            out += c;
        }
    }
    return out;
}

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
