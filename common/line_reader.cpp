/*
 * Takes a line out of the ByteReader's own buffer in whole runs. Only the bytes buffered now are
 * searched, so a line that spans two pieces is put together over several rounds of the loop. Each
 * round moves the reader past what it took, and the next call starts there.
 */
#include "common/line_reader.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr char CTRL_Z = 26;

}  // namespace

int read_line(char* buffer, int room, ByteReader& stream, bool& ended) {
    int stored = 0;
    ended = true;
    // The line is found in the reader's buffer with memchr (its LF, a Ctrl-Z
    // in front of it, the CR bytes to drop) and copied in runs. Every byte
    // taken counts toward room - 1, the dropped CR bytes too.
    std::ptrdiff_t budget = room - 1;
    for (;;) {
        // Tested before the refill, so a full line asks the input for nothing more.
        if (budget == 0) {
            ended = false;
            break;
        }
        const unsigned char* start = stream.data();
        const unsigned char* end = stream.data_end();
        if (start == end) {
            if (!stream.refill()) {
                break;
            }
            continue;
        }
        // An LF just past the budget is not seen: with room 4, "abc" and its LF give "abc" with
        // ended false, and the next call gives the LF alone.
        if (end - start > budget) {
            end = start + budget;
        }
        const auto* line_feed = static_cast<const unsigned char*>(
            std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        const unsigned char* stop = line_feed != nullptr ? line_feed : end;
        const auto* ctrl_z = static_cast<const unsigned char*>(
            std::memchr(start, CTRL_Z, static_cast<std::size_t>(stop - start)));
        if (ctrl_z != nullptr) {
            stop = ctrl_z;
        }
        for (const unsigned char* run = start; run != stop;) {
            const auto* carriage_return = static_cast<const unsigned char*>(
                std::memchr(run, '\r', static_cast<std::size_t>(stop - run)));
            const unsigned char* run_end = carriage_return != nullptr ? carriage_return : stop;
            std::memcpy(buffer + stored, run, static_cast<std::size_t>(run_end - run));
            stored += static_cast<int>(run_end - run);
            run = carriage_return != nullptr ? carriage_return + 1 : stop;
        }
        // The LF is not subtracted, as the loop ends with it; it was found within the budget, so
        // it and the zero byte still fit.
        budget -= stop - start;
        if (ctrl_z != nullptr) {
            stream.advance_to(ctrl_z + 1);
            break;
        }
        if (line_feed != nullptr) {
            buffer[stored++] = '\n';
            stream.advance_to(line_feed + 1);
            break;
        }
        stream.advance_to(stop);
    }
    buffer[stored] = '\0';
    return stored;
}

int read_line(char* buffer, int room, ByteReader& stream) {
    bool ended = true;
    return read_line(buffer, room, stream, ended);
}
