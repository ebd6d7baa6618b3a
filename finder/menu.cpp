#include "finder/menu.h"

#include "index/index_format.h"
#include "index/text_format.h"
#include "platform/platform.h"

namespace {

constexpr int ANSWER_ROOM = 256;

}  // namespace

void append_match(MatchList& matches, const char* name, const char* file, std::int32_t line) {
    matches.match_names.emplace_back(name);
    matches.match_files.emplace_back(file);
    matches.match_lines.push_back(line);
    ++matches.match_count;
}

std::string format_menu(const MatchList& matches) {
    std::string menu = "which one? (CR to exit)\r\n";
    for (std::size_t i = 0; i < matches.match_count; ++i) {
        menu += '\t';
        text::append_number(menu, static_cast<std::int32_t>(i + 1), 3, false);
        menu += ": ";
        text::append_padded(menu, matches.match_names[i], 20, false);
        menu += " in ";
        text::append_padded(menu, matches.match_files[i], 30, true);
        menu += "\r\n";
    }
    menu += "\r\nenter number: ";
    return menu;
}

std::int16_t parse_choice(const char* answer) {
    while (*answer == ' ' || *answer == '\t' || *answer == '+') {
        ++answer;
    }
    bool negative = false;
    if (*answer == '-') {
        negative = true;
        ++answer;
    }
    std::uint16_t value = 0;
    while (*answer >= '0' && *answer <= '9') {
        value = static_cast<std::uint16_t>(value * 10 + (*answer - '0'));
        ++answer;
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0 - value);
    }
    return static_cast<std::int16_t>(value);
}

int choose_entry(const EditorCommand& command, const MatchList& matches, ByteReader& input) {
    for (;;) {
        platform::write_out(format_menu(matches));
        char answer[ANSWER_ROOM];
        if (read_line(answer, ANSWER_ROOM, input) == 0 && input.at_end()) {
            return 0;
        }
        if (answer[0] == '\n') {
            return 0;
        }
        std::int16_t choice = parse_choice(answer);
        if (choice >= 1 && static_cast<std::size_t>(choice) <= matches.match_count) {
            std::size_t entry = static_cast<std::size_t>(choice - 1);
            return launch_editor(command, matches.match_names[entry], matches.match_files[entry],
                                 matches.match_lines[entry]);
        }
        platform::write_out("\r\ninvalid choice\r\n");
    }
}

int launch_editor(const EditorCommand& command, const std::string& name, const std::string& file,
                  std::int32_t line) {
    std::string command_tail = fill_template(command.command_template, file, name, line);
    platform::exec_program(command.editor_program, command_tail);
    platform::write_err("defjump: exec failed");
    return 1;
}
