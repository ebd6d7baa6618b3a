#include "index/index_format.h"

#include <cstring>
#include <string>

#include "index/text_format.h"

namespace {

constexpr int NAME_FIELD = 25;
constexpr int LINE_FIELD = 4;
constexpr char CTRL_Z = 26;

void put(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

bool is_separator(char c) {
    return c == '\n' || c == '\t' || c == ' ';
}

// Splits the next token off the line in place (the delimiter after it becomes
// a zero byte); returns null when only separators remain.
char* next_token(char*& position) {
    while (*position != '\0' && is_separator(*position)) {
        ++position;
    }
    if (*position == '\0') {
        return nullptr;
    }
    char* token = position;
    while (*position != '\0' && !is_separator(*position)) {
        ++position;
    }
    if (*position != '\0') {
        *position++ = '\0';
    }
    return token;
}

}  // namespace

void write_heading(std::FILE* stream, const char* file_name) {
    std::string bytes = "\r\n";
    bytes += file_name;
    bytes += ':';
    put(stream, bytes);
}

void write_entry(std::FILE* stream, const char* function_name, std::int32_t line_number) {
    std::string bytes = "\r\n\t";
    text::append_padded(bytes, function_name, NAME_FIELD, true);
    std::string number;
    text::append_number(number, line_number, LINE_FIELD, false);
    // A long name is written whole with no padding behind it; keep it apart
    // from a number that fills its field, or a reader takes both as one name.
    if (std::strlen(function_name) >= static_cast<size_t>(NAME_FIELD) && number[0] != ' ') {
        bytes += ' ';
    }
    bytes += number;
    put(stream, bytes);
}

void write_terminator(std::FILE* stream, bool wrote_entry) {
    put(stream, wrote_entry ? ";\r\n" : "\r\n\t;\r\n");
}

int read_line(char* buffer, int room, ByteReader& stream) {
    int stored = 0;
    for (int taken = 0; taken < room - 1; ++taken) {
        int c = stream.get();
        if (c == ByteReader::END || c == CTRL_Z) {
            break;
        }
        if (c == '\r') {
            continue;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    return stored;
}

std::int32_t parse_line_number(const char* token) {
    while (*token == '+') {
        ++token;
    }
    bool negative = false;
    if (*token == '-') {
        negative = true;
        ++token;
    }
    std::uint32_t value = 0;
    while (*token >= '0' && *token <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(*token - '0');
        ++token;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}

SectionReader::Result SectionReader::next_entry(IndexEntry& entry) {
    for (;;) {
        if (!in_section) {
            if (read_line(heading_line, LINE_ROOM, stream) == 0) {
                return END;
            }
            char* position = heading_line;
            char* first = next_token(position);
            if (first == nullptr) {
                continue;
            }
            size_t length = std::strlen(first);
            if (first[length - 1] != ':') {
                return FORMAT_ERROR;
            }
            first[length - 1] = '\0';
            section_file = first;
            in_section = true;
            continue;
        }
        if (read_line(entry_line, LINE_ROOM, stream) == 0) {
            return END;
        }
        char* position = entry_line;
        char* name = next_token(position);
        if (name == nullptr) {
            continue;
        }
        char* number = next_token(position);
        entry.line = number != nullptr ? parse_line_number(number) : -1;
        char* last = number != nullptr ? number : name;
        size_t length = std::strlen(last);
        if (last[length - 1] == ';') {
            last[length - 1] = '\0';
            in_section = false;
        }
        entry.name = name;
        entry.file = section_file;
        return ENTRY;
    }
}
