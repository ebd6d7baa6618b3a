// mkxref: writes the index of the functions that C source files define.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "builder/arguments.h"
#include "builder/driver.h"
#include "common/text_format.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::console_init();
    platform::ignore_broken_pipe();
    try {
        // The command tail is let go before the run: it can be long.
        std::vector<Argument> arguments;
        {
            const std::string tail = platform::read_command_tail(argc, argv);
            arguments = expand_arguments(tail, search_threads(tail));
        }
        return run_builder(std::move(arguments));
    } catch (const std::bad_alloc&) {
        platform::write_err(text::console_text("out of memory\n"));
        return 1;
    }
}
