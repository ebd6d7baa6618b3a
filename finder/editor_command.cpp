#include "finder/editor_command.h"

#include "common/text_format.h"
#include "finder/entry_check.h"
#include "platform/platform.h"

namespace {

// A wider field could not be passed anyway: the system refuses a single
// argument of this length, so the start of the editor then fails.
constexpr int MAX_WIDTH = 1000000;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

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
                          std::string_view name, std::int32_t line) {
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
            text::append_padded(tail, texts_used == 0 ? file : name, width, left_align);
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

Launch launch_editor(const EditorCommand& command, const std::string& name, const std::string& file,
                     std::int32_t line) {
    const std::string argument = editor_file_name(file);
    EntryCheck check = check_entry(argument, name);
    if (check.verdict != EntryVerdict::OPEN) {
        platform::write_err(check.message);
        return Launch::REFUSED;
    }
    platform::exec_program(command.editor_program,
                           fill_template(command.command_template, argument, name, line));
    platform::write_err(std::string("defjump: exec failed") +
                        std::string(text::closing_line_end()));
    return Launch::EXEC_FAILED;
}
