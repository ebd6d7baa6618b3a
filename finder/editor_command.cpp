#include "finder/editor_command.h"

#include "common/text_format.h"
#include "platform/platform.h"

namespace {

// A wider field could not be passed anyway: the system refuses a single
// argument of this length, so the start of the editor then fails.
constexpr int MAX_WIDTH = 1000000;

bool begins_like_an_option(std::string_view text) {
    return !text.empty() && (text[0] == '-' || text[0] == '+');
}

std::string with_dot_slash(std::string_view text) {
    std::string argument = "./";
    argument += text;
    return argument;
}

// A function name as it goes into the command tail: with ALL, one that an
// editor could take for an option or a command gets "./" in front too.
std::string name_argument(std::string_view name, ArgumentGuards guards) {
    if (guards == ArgumentGuards::ALL && begins_like_an_option(name)) {
        return with_dot_slash(name);
    }
    return std::string(name);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

ArgumentGuards editor_argument_guards() {
    return platform::guard_all_editor_arguments() ? ArgumentGuards::ALL
                                                  : ArgumentGuards::FILE_OPTIONS;
}

// One that an editor could take for an option or a command ('-', '+'), or
// with ALL for an address that it fetches from the network (a relative name
// holding "://"), is made a path of the current directory.
std::string editor_file_argument(std::string_view file, ArgumentGuards guards) {
    bool address = guards == ArgumentGuards::ALL && !file.starts_with('/') &&
                   file.find("://") != std::string_view::npos;
    if (begins_like_an_option(file) || address) {
        return with_dot_slash(file);
    }
    return std::string(file);
}

bool parse_editor_command(std::string_view value, EditorCommand& command) {
    size_t first = value.find("%s");
    if (first == std::string_view::npos) {
        return false;
    }
    // Only a blank ends the program token; a TAB belongs to it.
    size_t start = value.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        start = value.size();
    }
    size_t blank = value.find(' ', start);
    if (blank == std::string_view::npos) {
        command.editor_program = std::string(value.substr(start));
        command.command_template.clear();
    } else {
        command.editor_program = std::string(value.substr(start, blank - start));
        command.command_template = std::string(value.substr(blank + 1));
    }
    return true;
}

std::string fill_template(std::string_view command_template, std::string_view file,
                          std::string_view name, std::int32_t line, ArgumentGuards guards) {
    std::string tail;
    int texts_used = 0;
    size_t i = 0;
    while (i < command_template.size()) {
        char c = command_template[i];
        if (c != '%') {
            tail += c;
            ++i;
            continue;
        }
        // A conversion: '%', an optional '-', the width digits, 's' or 'd'.
        size_t k = i + 1;
        if (k < command_template.size() && command_template[k] == '%') {
            tail += '%';
            i = k + 1;
            continue;
        }
        bool left_align = false;
        if (k < command_template.size() && command_template[k] == '-') {
            left_align = true;
            ++k;
        }
        int width = 0;
        while (k < command_template.size() && is_digit(command_template[k])) {
            width = width * 10 + (command_template[k] - '0');
            if (width > MAX_WIDTH) {
                width = MAX_WIDTH;
            }
            ++k;
        }
        char conversion = k < command_template.size() ? command_template[k] : '\0';
        if (conversion == 'd') {
            text::append_number(tail, line, width, left_align);
            i = k + 1;
        } else if (conversion == 's' && texts_used < 2) {
            std::string value =
                texts_used == 0 ? editor_file_argument(file, guards) : name_argument(name, guards);
            text::append_padded(tail, value, width, left_align);
            ++texts_used;
            i = k + 1;
        } else {
            // Not a conversion that has a value: the '%' stands for itself,
            // and the scan goes on behind it.
            tail += '%';
            ++i;
        }
    }
    return tail;
}

int launch_editor(const EditorCommand& command, const std::string& name, const std::string& file,
                  std::int32_t line) {
    std::string command_tail =
        fill_template(command.command_template, file, name, line, editor_argument_guards());
    platform::exec_program(command.editor_program, command_tail);
    platform::write_err(std::string("defjump: exec failed") +
                        std::string(text::closing_line_end()));
    return 1;
}
