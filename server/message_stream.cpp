#include "server/message_stream.h"

#include <algorithm>
#include <string_view>

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        char x = a[k] >= 'A' && a[k] <= 'Z' ? static_cast<char>(a[k] - 'A' + 'a') : a[k];
        char y = b[k] >= 'A' && b[k] <= 'Z' ? static_cast<char>(b[k] - 'A' + 'a') : b[k];
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of a Content-Length field: decimal digits only, and no more than
// the largest body allowed, plus one to tell a body that is too large.
bool length_value(std::string_view text, std::size_t& value) {
    if (text.empty()) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
        if (value > MessageReader::MAX_BODY) {
            value = MessageReader::MAX_BODY + 1;
        }
    }
    return true;
}

}  // namespace

MessageReader::Line MessageReader::read_header_line(std::string& line, std::string& problem) {
    line.clear();
    for (;;) {
        int c = input.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (line.empty()) {
                return Line::END;
            }
            problem = "the input ended inside a header";
            return Line::BROKEN;
        }
        if (c == '\n') {
            if (line.empty() || line.back() != '\r') {
                problem = "a header line ended without CR LF";
                return Line::BROKEN;
            }
            line.pop_back();
            return Line::READ;
        }
        if (line.size() == MAX_HEADER_LINE) {
            problem = "a header line longer than " + std::to_string(MAX_HEADER_LINE) + " bytes";
            return Line::BROKEN;
        }
        line += static_cast<char>(c);
    }
}

MessageReader::Result MessageReader::next(std::string& body, std::string& problem) {
    bool has_length = false;
    std::size_t length = 0;
    std::string line;
    for (bool first = true;; first = false) {
        Line read = read_header_line(line, problem);
        if (read == Line::END) {
            if (first) {
                return END;
            }
            problem = "the input ended inside a header";
            return BROKEN;
        }
        if (read == Line::BROKEN) {
            return BROKEN;
        }
        if (line.empty()) {
            break;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            problem = "a header line without a field name and ':'";
            return BROKEN;
        }
        if (!same_ignoring_case(std::string_view(line).substr(0, colon), "Content-Length")) {
            continue;  // Content-Type and any other field say nothing we need
        }
        std::size_t value = 0;
        if (!length_value(trimmed(std::string_view(line).substr(colon + 1)), value) ||
            (has_length && value != length)) {
            problem = "a Content-Length that is no length";
            return BROKEN;
        }
        has_length = true;
        length = value;
    }
    if (!has_length) {
        problem = "a header without Content-Length";
        return BROKEN;
    }
    if (length > MAX_BODY) {
        problem = "a message longer than 64 MiB";
        return BROKEN;
    }
    // Read in pieces, so that a header that names more than follows costs no
    // more memory than what does follow.
    constexpr std::size_t PIECE = 1024 * 1024;
    body.clear();
    while (body.size() < length) {
        const std::size_t have = body.size();
        const std::size_t piece = std::min(PIECE, length - have);
        body.resize(have + piece);
        std::streamsize got = input.sgetn(body.data() + have, static_cast<std::streamsize>(piece));
        if (got != static_cast<std::streamsize>(piece)) {
            body.resize(have + static_cast<std::size_t>(got < 0 ? 0 : got));
            problem = "the input ended inside a message";
            return BROKEN;
        }
    }
    return MESSAGE;
}

void MessageWriter::write(const std::string& body) {
    output << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    output.flush();
}
