// mkxref: writes the index of the functions that C source files define.
#include <new>

#include "builder/arguments.h"
#include "builder/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::console_init();
    platform::ignore_broken_pipe();
    try {
        return run_builder(expand_arguments(platform::read_command_tail(argc, argv)));
    } catch (const std::bad_alloc&) {
        platform::write_err("out of memory\r\n");
        return 1;
    }
}
