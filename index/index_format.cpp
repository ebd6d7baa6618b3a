#include "index/index_format.h"

#include <vector>

#include "platform/platform.h"

namespace {

// Whether name is normal already, joined with separator: no empty, "." or
// ".." component (a relative name may begin with ".." components), no other
// separator, none at the end. Most headings are, and are taken as they are.
bool is_normal(std::string_view name, char separator) {
    if (name.empty() || platform::drive_length(name) != 0) {
        return false;
    }
    // Most names hold no "." component, no empty one and no other
    // separator: told by a few searches.
    static const bool backslash = platform::is_path_separator('\\');
    if (name.find("/.") == std::string_view::npos && name.find("//") == std::string_view::npos &&
        name[0] != '.' && name.back() != '/' &&
        (!backslash || name.find('\\') == std::string_view::npos) && separator == '/') {
        return true;
    }
    std::size_t position = 0;
    bool leading = true;  // only ".." components so far
    if (name[0] == separator) {
        if (name.size() == 1) {
            return true;
        }
        position = 1;
        leading = false;  // ".." at the top is no normal name
    }
    for (;;) {
        std::size_t end = position;
        while (end < name.size() && !platform::is_path_separator(name[end])) {
            ++end;
        }
        std::string_view component = name.substr(position, end - position);
        if (component.empty() || component == ".") {
            return false;
        }
        if (component == "..") {
            if (!leading) {
                return false;
            }
        } else {
            leading = false;
        }
        if (end == name.size()) {
            return true;
        }
        if (name[end] != separator || end + 1 == name.size()) {
            return false;
        }
        position = end + 1;
    }
}

}  // namespace

bool is_normalised_file_name(std::string_view name, char separator) {
    return is_normal(name, separator);
}

std::string normalised_file_name(std::string_view name, char separator) {
    if (is_normal(name, separator)) {
        return std::string(name);
    }
    const std::size_t drive = platform::drive_length(name);
    const std::string_view path = name.substr(drive);
    const bool absolute = !path.empty() && platform::is_path_separator(path[0]);
    std::vector<std::string_view> components;
    std::size_t leading_up = 0;  // ".." components kept at the front
    std::size_t position = 0;
    while (position <= path.size()) {
        std::size_t end = position;
        while (end < path.size() && !platform::is_path_separator(path[end])) {
            ++end;
        }
        std::string_view component = path.substr(position, end - position);
        if (component == "..") {
            if (components.size() > leading_up) {
                components.pop_back();
            } else if (!absolute) {
                components.push_back(component);
                ++leading_up;
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        position = end + 1;
    }
    if (components.empty() && !absolute && drive == 0) {
        return path.empty() ? std::string() : std::string(".");
    }
    std::string normal;
    normal.reserve(name.size());
    normal.append(name.data(), drive);
    if (absolute) {
        normal.push_back(separator);
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            normal.push_back(separator);
        }
        normal.append(components[i].data(), components[i].size());
    }
    return normal;
}
