// A buffered byte reader over a file, a stdio stream or text in memory. The
// filter chain, the index reader and the menu take their bytes from it, in
// bulk, straight from its buffer: large reads, no call per byte.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/platform.h"

class ByteReader {
  public:
    static constexpr int END = -1;
    static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

    // Reads from file, which stays owned by the caller. A file that is an
    // interactive device (standard input) should be read with by_byte set, so
    // that nothing beyond the current line is taken from it.
    explicit ByteReader(std::FILE* file, bool by_byte = false)
        : file(file), by_byte(by_byte), buffer(new unsigned char[BUFFER_SIZE]) {}

    // Reads from file in pieces of piece_size bytes (at least 1)
    // instead of BUFFER_SIZE, so that a test can end a piece at the place it
    // chooses without a buffer's worth of text in front.
    ByteReader(std::FILE* file, std::size_t piece_size)
        : file(file), piece_size(piece_size), buffer(new unsigned char[piece_size]) {}

    // Reads from a regular file, which stays owned by the caller.
    explicit ByteReader(platform::InputFile& input)
        : ByteReader(
              [&input](unsigned char* to, std::size_t size) { return input.read(to, size); }) {}

    // Reads what read_piece gives, as platform::InputFile::read gives it: up
    // to the size asked for, 0 at the end, -1 after an error. A short piece
    // is not the end: the input ends only with 0 (or an error).
    using ReadPiece = std::function<long(unsigned char*, std::size_t)>;
    explicit ByteReader(ReadPiece read_piece)
        : read_piece(std::move(read_piece)), buffer(new unsigned char[BUFFER_SIZE]) {}

    // Reads the given text; the text must outlive the reader.
    explicit ByteReader(std::string_view text)
        : next(reinterpret_cast<const unsigned char*>(text.data())), limit(next + text.size()) {}

    ~ByteReader() { delete[] buffer; }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // True once the end of the input has been met.
    bool at_end() const { return ended; }

    // True when the input of a platform::InputFile (or a ReadPiece) ended in
    // a read error, not at the end of the file.
    bool failed() const { return read_failed; }

    // The buffered bytes: those from data() up to data_end() are next in
    // line. A reader takes them by moving past them with advance_to.
    const unsigned char* data() const { return next; }
    const unsigned char* data_end() const { return limit; }
    void advance_to(const unsigned char* position) { next = position; }

    // Loads the next piece of the input into the buffer; false at the end.
    bool refill() {
        if ((file == nullptr && !read_piece) || ended || last_piece) {
            ended = true;
            return false;
        }
        std::size_t count;
        if (read_piece) {
            long read = read_piece(buffer, BUFFER_SIZE);
            count = read > 0 ? static_cast<std::size_t>(read) : 0;
            read_failed = read < 0;
        } else if (by_byte) {
            int c = std::fgetc(file);
            count = 0;
            if (c != EOF) {
                buffer[0] = static_cast<unsigned char>(c);
                count = 1;
            }
        } else {
            count = std::fread(buffer, 1, piece_size, file);
            // fread gives less than a whole piece only at the end of the
            // file or after an error, so this is the last piece: the next
            // refill need not ask the file again.
            last_piece = count < piece_size;
        }
        if (count == 0) {
            ended = true;
            return false;
        }
        next = buffer;
        limit = buffer + count;
        return true;
    }

  private:
    std::FILE* file = nullptr;
    ReadPiece read_piece;
    bool by_byte = false;
    std::size_t piece_size = BUFFER_SIZE;  // read from file at a time
    bool ended = false;
    bool last_piece = false;
    bool read_failed = false;
    unsigned char* buffer = nullptr;
    const unsigned char* next = nullptr;
    const unsigned char* limit = nullptr;
};
