// The builder's console while it indexes: progress lines on standard output,
// warnings and messages on standard error.
#pragma once

#include <cstddef>
#include <string_view>

// On a terminal every text is written at once, so that each progress line is
// on the screen while its file is scanned. Elsewhere (a file, a pipe) the
// texts for standard output are collected and written a buffer at a time,
// which spares a system call per file; what is collected is written before
// anything goes to standard error, and at the end, so that the two streams
// joined into one (2>&1) keep the order in which the texts were given.
class ConsoleOutput {
  public:
    ConsoleOutput();
    ~ConsoleOutput();  // writes what is collected
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    void out(std::string_view text);
    // Writes what is collected first; an empty text writes nothing.
    void err(std::string_view text);
    void flush();

  private:
    static constexpr std::size_t ROOM = 64 * 1024;

    bool collect;
    std::size_t used = 0;
    char buffer[ROOM];
};
