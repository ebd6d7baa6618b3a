// The formatted output both programs share: a width pads with blanks, on the
// left, or on the right when left-aligned, and never cuts a longer text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

inline void append_number(std::string& out, std::int32_t value, int width, bool left_align) {
    append_padded(out, std::to_string(value), width, left_align);
}

}  // namespace text
