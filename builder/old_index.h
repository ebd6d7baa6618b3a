// The old index of an update, read in parts on threads of their own and
// handed over part by part in its order, so that the new index can be
// written while the rest is still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "index/index_sections.h"
#include "platform/platform.h"

// What one section of the old index is to the update, told by its heading
// alone (on the thread that reads its part): a section to keep, of a file to
// scan (index in the files wanted), of a typed name of no file (index in the
// removals), of a file that a wildcard would match and that is gone, or
// (when every file is scanned) of a file that is there. Sections to keep
// that stand together are handed over as one.
struct OldSection {
    enum Kind : unsigned char { KEEP, WANTED, REMOVED, GONE, PRESENT };
    Kind kind = KEEP;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::size_t index = 0;
    std::string heading;  // WANTED and PRESENT
};

using JudgeSection = std::function<OldSection(SectionSplitter::Section&)>;

// A large index is read in parts, one thread each, the parts divided behind
// a ';' that ends a line, where a section is taken to end: each part is read
// as if it began a section. When a part does not end as a section does (the
// ';' ended none), the parts behind it were read wrongly: the rest is read
// again in one piece, from where that part began. judge must be safe to call
// from several threads at once.
class OldIndexReading {
  public:
    // Starts reading old, whose size is size; small indexes are read in one
    // part, on the caller's thread, when the first part is asked for.
    OldIndexReading(platform::InputFile& old, std::uint64_t size, JudgeSection judge);
    ~OldIndexReading();  // waits for the threads
    OldIndexReading(const OldIndexReading&) = delete;
    OldIndexReading& operator=(const OldIndexReading&) = delete;

    // The sections of the next part, in their order; false when none is left
    // (then whole() tells whether the index is whole).
    bool next_part(std::vector<OldSection>& sections);

    // Read to its end with no format error, its last section ended by its
    // terminator, nothing hidden behind a line that ends the reading, no read
    // error, and its last byte other than CR, LF, blank and TAB a ';'.
    bool whole() const { return is_whole; }

    // How far the file was read: the offset behind the last part handed over
    // (the whole file's size once the index is whole).
    std::uint64_t read_to() const { return bytes_read; }

  private:
    enum class Outcome { WHOLE, OPEN_AT_END, BROKEN };
    struct Part {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;  // 0: the end of the file
        std::vector<OldSection> sections;
        std::uint64_t size = 0;  // the bytes read
        Outcome outcome = Outcome::BROKEN;
        std::thread thread;
    };

    void read(Part& part);
    void stop();

    platform::InputFile& old;
    JudgeSection judge;
    std::vector<Part> parts;
    std::size_t next = 0;
    std::uint64_t bytes_read = 0;
    bool is_whole = false;
    bool over = false;
};
