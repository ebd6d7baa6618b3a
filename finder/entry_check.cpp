#include "finder/entry_check.h"

#include "common/text_format.h"
#include "index/index_format.h"
#include "platform/platform.h"

namespace {

bool guarded_beginning(char c) {
    return c == '-' || c == '+' || c == '~';
}

std::string message(std::string_view file, std::string_view what) {
    std::string text = "defjump: ";
    text += text::shown(file);
    text += ": ";
    text += what;
    text += platform::text_line_end();
    return text;
}

}  // namespace

std::string editor_file_name(std::string_view file) {
    std::string name;
    if (!file.empty() && guarded_beginning(file[0]) && !platform::is_absolute_path(file)) {
        name = platform::current_directory_prefix();
    }
    name += file;
    return name;
}

EntryCheck check_entry(std::string_view file, std::string_view function_name,
                       bool (*is_regular_file)(const std::string&)) {
    if (!is_function_name(function_name)) {
        return {EntryVerdict::NOT_A_NAME, std::string("defjump: incorrect file format in ") +
                                              INDEX_FILE_NAME +
                                              std::string(platform::text_line_end())};
    }
    // Every ':' stands in some component, so the whole name is searched.
    if (file.find(':', platform::drive_length(file)) != std::string_view::npos) {
        return {EntryVerdict::NOT_LOCAL, message(file, "not a local file name")};
    }
    if (!is_regular_file(std::string(file))) {
        return {EntryVerdict::NO_SUCH_FILE, message(file, "no such file")};
    }
    return {};
}

EntryCheck check_entry(std::string_view file, std::string_view function_name) {
    return check_entry(file, function_name, platform::is_regular_file);
}
