#include "index/index_writer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int NAME_FIELD = 25;
constexpr int LINE_FIELD = 4;
constexpr std::int32_t LINE_FIELD_LIMIT = 10000;  // the first number too long for the field

void put(std::FILE* stream, const char* bytes, std::size_t length) {
    std::fwrite(bytes, 1, length, stream);
}

// Writes value in decimal, with a '-' in front when it is negative, at out;
// returns the number of characters (at most 11).
int format_number(char* out, std::int32_t value) {
    char digits[10];
    int count = 0;
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) {
        out[length++] = '-';
    }
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

}  // namespace

void SectionWriter::write_heading(std::string_view file_name) {
    flush_entries();
    wrote_an_entry = false;
    put(stream, "\r\n", 2);
    put(stream, file_name.data(), file_name.size());
    put(stream, ":", 1);
}

void SectionWriter::write_entry(std::string_view function_name, std::int32_t line_number) {
    // The record is at most CR LF TAB, the name or its field, a blank and
    // the longest number: it is laid out in the buffer where it goes, unless
    // the name is too long for the buffer.
    wrote_an_entry = true;
    const std::size_t name_length = function_name.size();
    const std::size_t longest = 3 + std::max(name_length, std::size_t{NAME_FIELD}) + 1 + 11;
    if (longest > ROOM - used) {
        flush_entries();
    }
    char* out = buffer + used;
    if (longest > ROOM) {
        put(stream, "\r\n\t", 3);
        put(stream, function_name.data(), name_length);
    } else if (name_length < static_cast<std::size_t>(NAME_FIELD)) {
        // The field is laid out blank and the name put over its front (a
        // fill of fixed size needs no call).
        std::memcpy(out, "\r\n\t", 3);
        std::memset(out + 3, ' ', NAME_FIELD);
        std::memcpy(out + 3, function_name.data(), name_length);
        out += 3 + NAME_FIELD;
    } else {
        std::memcpy(out, "\r\n\t", 3);
        std::memcpy(out + 3, function_name.data(), name_length);
        out += 3 + name_length;
    }
    if (name_length < static_cast<std::size_t>(NAME_FIELD) && line_number >= 0 &&
        line_number < LINE_FIELD_LIMIT) {
        // The usual case: the name and the number fit their fields, and the
        // digits are put in from the right over a blank field.
        std::memset(out, ' ', LINE_FIELD);
        char* digit = out + LINE_FIELD;
        std::int32_t value = line_number;
        do {
            *--digit = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        used = static_cast<std::size_t>(out + LINE_FIELD - buffer);
        return;
    }
    char number[11];
    int number_length = format_number(number, line_number);
    // A long name is written whole with no padding behind it; keep it apart
    // from a number that fills its field, or a reader takes both as one name.
    if (name_length >= static_cast<std::size_t>(NAME_FIELD) && number_length >= LINE_FIELD) {
        *out++ = ' ';
    }
    if (number_length < LINE_FIELD) {
        std::memset(out, ' ', static_cast<std::size_t>(LINE_FIELD - number_length));
        out += LINE_FIELD - number_length;
    }
    std::memcpy(out, number, static_cast<std::size_t>(number_length));
    out += number_length;
    used = static_cast<std::size_t>(out - buffer);
}

void SectionWriter::write_terminator() {
    flush_entries();
    if (wrote_an_entry) {
        put(stream, ";\r\n", 3);
    } else {
        put(stream, "\r\n\t;\r\n", 6);
    }
}

void SectionWriter::flush_entries() {
    if (used != 0) {
        put(stream, buffer, used);
        used = 0;
    }
}
