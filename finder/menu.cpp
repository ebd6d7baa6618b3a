#include "finder/menu.h"

#include <cstring>
#include <memory>

#include "common/line_reader.h"
#include "common/text_format.h"
#include "platform/platform.h"

namespace {

// An answer is read as the index reader reads a line: whole when it ends
// within ANSWER_ROOM - 1 bytes.
constexpr int ANSWER_ROOM = 65536;

// Drops the rest of an answer that did not end within the room: the bytes up
// to its LF, that LF included, or up to the end of the input.
void drop_rest_of_line(ByteReader& input) {
    for (;;) {
        const unsigned char* start = input.data();
        const unsigned char* end = input.data_end();
        if (start == end) {
            if (!input.refill()) {
                return;
            }
            continue;
        }
        const void* line_feed = std::memchr(start, '\n', static_cast<std::size_t>(end - start));
        if (line_feed != nullptr) {
            input.advance_to(static_cast<const unsigned char*>(line_feed) + 1);
            return;
        }
        input.advance_to(end);
    }
}

}  // namespace

std::string format_menu(const MatchList& matches) {
    const std::string_view line_end = platform::text_line_end();
    std::string menu = "which one? (CR to exit)";
    menu += line_end;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        menu += '\t';
        text::append_number(menu, static_cast<std::int32_t>(i + 1), 3, false);
        menu += ": ";
        text::append_padded(menu, text::shown(matches[i].name), 20, false);
        menu += " in ";
        text::append_padded(menu, text::shown(matches[i].file), 30, true);
        menu += line_end;
    }
    menu += line_end;
    menu += "enter number: ";
    return menu;
}

std::size_t parse_choice(const char* answer, std::size_t match_count) {
    while (*answer == ' ' || *answer == '\t' || *answer == '+') {
        ++answer;
    }
    bool negative = false;
    if (*answer == '-') {
        negative = true;
        ++answer;
    }
    // The number is taken at its full value, however many digits it has:
    // once it is past match_count, further digits only make it larger, so
    // they are passed over.
    std::size_t value = 0;
    bool too_large = false;
    while (*answer >= '0' && *answer <= '9') {
        if (!too_large) {
            value = value * 10 + static_cast<std::size_t>(*answer - '0');
            too_large = value > match_count;
        }
        ++answer;
    }
    if (negative || too_large || value == 0) {
        return 0;
    }
    return value;
}

int choose_entry(const EditorCommand& command, const MatchList& matches, ByteReader& input) {
    std::unique_ptr<char[]> answer(new char[ANSWER_ROOM]);
    for (;;) {
        platform::write_out(format_menu(matches));
        bool ended = true;
        if (read_line(answer.get(), ANSWER_ROOM, input, ended) == 0 && ended && input.at_end()) {
            return 0;
        }
        if (!ended) {
            drop_rest_of_line(input);
        } else if (answer[0] == '\n') {
            return 0;
        } else if (std::size_t choice = parse_choice(answer.get(), matches.size()); choice != 0) {
            const Match& chosen = matches[choice - 1];
            if (launch_editor(command, chosen.name, chosen.file, chosen.line) ==
                Launch::EXEC_FAILED) {
                return 1;
            }
            continue;  // refused, with its message: the menu again
        }
        platform::write_out(text::console_text("\ninvalid choice\n"));
    }
}
