// defjump: starts the user's editor at the definition of a C function.
#include <new>

#include "common/text_format.h"
#include "finder/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::console_init();
    try {
        return run_finder(platform::command_words(argc, argv));
    } catch (const std::bad_alloc&) {
        platform::write_err(text::console_text("defjump: out of memory\n"));
        return 1;
    }
}
