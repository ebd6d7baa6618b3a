#include "finder/entry_check.h"

#include "common/text_format.h"
#include "index/index_format.h"
#include "platform/platform.h"

namespace {

bool guarded_beginning(char c) {
    return c == '-' || c == '+' || c == '~';
}

// A refusal: the reason names what is refused as the console shows it.
EntryCheck refused(EntryVerdict verdict, std::string_view refused_text, std::string_view what) {
    EntryCheck check;
    check.verdict = verdict;
    check.reason = text::shown(refused_text) + ": " + std::string(what);
    check.message = "defjump: " + check.reason + std::string(platform::text_line_end());
    return check;
}

}  // namespace

std::string format_error_message() {
    return std::string("defjump: incorrect file format in ") + INDEX_FILE_NAME +
           std::string(text::closing_line_end());
}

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
    if (function_name.empty() || !is_function_name(function_name)) {
        EntryCheck check = refused(EntryVerdict::NOT_A_NAME, function_name, "not a function name");
        check.message = format_error_message();
        return check;
    }
    // Every ':' stands in some component, so the whole name is searched.
    if (file.find(':', platform::drive_length(file)) != std::string_view::npos) {
        return refused(EntryVerdict::NOT_LOCAL, file, "not a local file name");
    }
    if (!is_regular_file(std::string(file))) {
        return refused(EntryVerdict::NO_SUCH_FILE, file, "no such file");
    }
    return {};
}

EntryCheck check_entry(std::string_view file, std::string_view function_name) {
    return check_entry(file, function_name, platform::is_regular_file);
}
