#include "server/document_text.h"

#include "builder/char_class.h"

namespace {

// The length of the UTF-8 sequence at text[at] and the UTF-16 units its
// character takes; an invalid or cut sequence is one byte of one unit.
void sequence_at(std::string_view text, std::size_t at, std::size_t& bytes, std::size_t& units) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    bytes = 1;
    units = 1;
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if (lead < 0x80) {
        return;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07u;
    } else {
        return;
    }
    if (at + length > text.size()) {
        return;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0u) != 0x80u) {
            return;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return;
    }
    bytes = length;
    units = length == 4 ? 2 : 1;
}

}  // namespace

std::string_view line_of(std::string_view text, std::size_t line) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < line; ++k) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return std::string_view();
        }
        start = end + 1;
    }
    std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::size_t byte_offset(std::string_view line, std::size_t column, PositionEncoding encoding) {
    if (encoding == PositionEncoding::UTF8) {
        return column < line.size() ? column : line.size();
    }
    std::size_t at = 0;
    std::size_t units_before = 0;
    while (at < line.size() && units_before < column) {
        std::size_t bytes = 0;
        std::size_t units = 0;
        sequence_at(line, at, bytes, units);
        at += bytes;
        units_before += units;
    }
    return at;
}

std::size_t column_of(std::string_view line, std::size_t offset, PositionEncoding encoding) {
    if (offset > line.size()) {
        offset = line.size();
    }
    if (encoding == PositionEncoding::UTF8) {
        return offset;
    }
    std::size_t at = 0;
    std::size_t column = 0;
    while (at < offset) {
        std::size_t bytes = 0;
        std::size_t units = 0;
        sequence_at(line, at, bytes, units);
        at += bytes;
        column += units;
    }
    return column;
}

std::string identifier_at(std::string_view text, std::size_t line, std::size_t column,
                          PositionEncoding encoding) {
    const std::string_view row = line_of(text, line);
    const std::size_t at = byte_offset(row, column, encoding);
    auto identifier = [&row](std::size_t k) {
        return k < row.size() && is_identifier_byte(static_cast<unsigned char>(row[k]));
    };
    std::size_t begin = at;
    if (!identifier(at)) {
        if (at == 0 || !identifier(at - 1)) {
            return std::string();
        }
    }
    while (begin > 0 && identifier(begin - 1)) {
        --begin;
    }
    std::size_t end = at;
    while (identifier(end)) {
        ++end;
    }
    return std::string(row.substr(begin, end - begin));
}
