// The framing of the language server's messages: a header of "Name: value"
// lines, each ended by CR LF, with the body's length in Content-Length, an
// empty line, and the body of exactly that many bytes.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

class MessageReader {
  public:
    // A longer body ends the server: it is no message a client sends.
    static constexpr std::size_t MAX_BODY = 64 * 1024 * 1024;
    // A header line that has not ended within this many bytes is broken.
    static constexpr std::size_t MAX_HEADER_LINE = 4096;

    // MESSAGE: body holds the next message. END: the input ended between
    // two messages. BROKEN: the header is broken, the body too large, or the
    // input ended inside a message; problem tells which. After END or
    // BROKEN nothing more is read.
    enum Result { MESSAGE, END, BROKEN };

    explicit MessageReader(std::streambuf& input) : input(input) {}
    Result next(std::string& body, std::string& problem);

  private:
    enum class Line { READ, END, BROKEN };
    Line read_header_line(std::string& line, std::string& problem);

    std::streambuf& input;
};

// Writes each body with its header and flushes it at once, so that the
// client has every answer as soon as it is made.
class MessageWriter {
  public:
    explicit MessageWriter(std::ostream& output) : output(output) {}
    virtual ~MessageWriter() = default;
    virtual void write(const std::string& body);

  private:
    std::ostream& output;
};
