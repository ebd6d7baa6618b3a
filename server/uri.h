// file:// URIs and the absolute paths they name (RFC 3986 percent-encoding;
// RFC 8089 for the file scheme).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The URI of an absolute path: "file://" and the path, every byte other than
// the unreserved characters (letters, digits, '-', '.', '_', '~') and '/'
// written as '%' and two capital hexadecimal digits.
std::string file_uri(std::string_view path);

// The absolute path a file URI names: "file:" followed by "//" and an empty
// or "localhost" authority, or directly by the path; the path's escapes
// decoded. Empty for another scheme, another host, a relative path, a broken
// escape or an escaped zero byte (which no path can hold).
std::optional<std::string> uri_path(std::string_view uri);
