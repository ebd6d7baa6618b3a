#include "server/uri.h"

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The scheme's name compares without regard to case.
bool begins_with_file_scheme(std::string_view uri) {
    constexpr std::string_view SCHEME = "file:";
    if (uri.size() < SCHEME.size()) {
        return false;
    }
    for (std::size_t k = 0; k < SCHEME.size(); ++k) {
        char c = uri[k];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != SCHEME[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string file_uri(std::string_view path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size());
    for (char c : path) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte) || byte == '/') {
            uri += c;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 15];
        }
    }
    return uri;
}

std::optional<std::string> uri_path(std::string_view uri) {
    if (!begins_with_file_scheme(uri)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view authority = rest.substr(0, slash);
        if (!authority.empty() && authority != "localhost") {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    // A query or a fragment is no part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    std::string path;
    path.reserve(rest.size());
    for (std::size_t k = 0; k < rest.size(); ++k) {
        if (rest[k] != '%') {
            path += rest[k];
            continue;
        }
        int high = k + 1 < rest.size() ? hex_value(rest[k + 1]) : -1;
        int low = k + 2 < rest.size() ? hex_value(rest[k + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        k += 2;
    }
    return path;
}
