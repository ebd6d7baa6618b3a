// mkxref: writes the index of the functions that C source files define.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "builder/arguments.h"
#include "builder/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::console_init();
    platform::ignore_broken_pipe();
    try {
        std::string tail = platform::read_command_tail(argc, argv);
        std::vector<bool> found_by_wildcard;
        std::vector<std::string> arguments =
            expand_arguments(tail, platform::program_path(argc, argv), found_by_wildcard);
        return run_builder(std::move(arguments), found_by_wildcard);
    } catch (const std::bad_alloc&) {
        platform::write_err("out of memory\r\n");
        return 1;
    }
}
