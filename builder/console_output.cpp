/*
 * Sends terminal text straight on and otherwise gathers standard output in a fixed buffer, which
 * out, err and the destructor empty through flush.
 */
#include "builder/console_output.h"

#include <cstring>

#include "platform/platform.h"

ConsoleOutput::ConsoleOutput() : collect(!platform::output_is_terminal()) {}

ConsoleOutput::~ConsoleOutput() {
    flush();
}

void ConsoleOutput::out(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (!collect) {
        platform::write_out(text);
        return;
    }
    // used never exceeds ROOM, so the subtraction cannot wrap. A text larger than the whole buffer
    // goes out directly, after what came before it.
    if (text.size() > ROOM - used) {
        flush();
        if (text.size() > ROOM) {
            platform::write_out(text);
            return;
        }
    }
    std::memcpy(buffer + used, text.data(), text.size());
    used += text.size();
}

void ConsoleOutput::err(std::string_view text) {
    if (text.empty()) {
        return;
    }
    flush();
    platform::write_err(text);
}

void ConsoleOutput::flush() {
    if (used != 0) {
        platform::write_out(std::string_view(buffer, used));
        used = 0;
    }
}
