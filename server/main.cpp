// defjump-lsp: a language server over standard input and output that answers
// from the funcs.txt index, for editors that jump through such a server.
#include <iostream>
#include <new>
#include <string_view>

#include "platform/platform.h"
#include "server/event_loop.h"

int main(int argc, char** argv) {
    platform::console_init();
    platform::ignore_broken_pipe();
    constexpr std::string_view USAGE =
        "usage:  defjump-lsp [--stdio]   a language server on standard input and output\n"
        "   or:  defjump-lsp --version | -h | --help\n";
    for (int k = 1; k < argc; ++k) {
        std::string_view word = argv[k];
        if (word == "--version") {
            platform::write_out("defjump-lsp " XREF_VERSION "\n");
            return 0;
        }
        if (word == "-h" || word == "--help") {
            platform::write_out(USAGE);
            return 0;
        }
        if (word != "--stdio") {
            platform::write_err(USAGE);
            return 1;
        }
    }
    std::ios::sync_with_stdio(false);
    ServerOptions options;
    platform::get_environment("HOME", options.home);
    try {
        return run_server(std::cin, std::cout, std::cerr, options);
    } catch (const std::bad_alloc&) {
        platform::write_err("defjump-lsp: out of memory\n");
        return 1;
    }
}
