// The server's log: one line per event on standard error (never on standard
// output, which carries the protocol), each beginning with the program's
// name. Lines from the background indexing and from the main loop do not mix.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

class Log {
  public:
    explicit Log(std::ostream& output) : output(output) {}
    virtual ~Log() = default;

    void write(std::string_view text) {
        std::lock_guard<std::mutex> hold(lock);
        output << "defjump-lsp: " << text << '\n';
        output.flush();
    }

  private:
    std::ostream& output;
    std::mutex lock;
};
