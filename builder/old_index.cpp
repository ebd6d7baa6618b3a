#include "builder/old_index.h"

#include <algorithm>
#include <utility>

namespace {

// Parts of at least this size, at most this many.
constexpr std::uint64_t PART_SIZE = 2 * 1024 * 1024;
constexpr unsigned MAX_PARTS = 4;

// Where each part begins: the first at 0, each other one behind the first
// line end behind a ';' from its share of the file on.
std::vector<std::uint64_t> part_starts(platform::InputFile& old, std::uint64_t size) {
    unsigned parts = static_cast<unsigned>(std::min<std::uint64_t>(size / PART_SIZE, MAX_PARTS));
    parts = std::min(parts, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::uint64_t> starts{0};
    unsigned char window[4096];
    for (unsigned k = 1; k < parts; ++k) {
        const std::uint64_t from = size * k / parts;
        const long count = old.read_at(window, sizeof window, from);
        for (long i = 1; i + 1 < count; ++i) {
            const bool line_end = window[i] == '\n' || (window[i] == '\r' && window[i + 1] == '\n');
            if (window[i - 1] == ';' && line_end) {
                const std::uint64_t start =
                    from + static_cast<std::uint64_t>(i) + (window[i] == '\r' ? 2 : 1);
                if (start > starts.back()) {
                    starts.push_back(start);
                }
                break;
            }
        }
    }
    return starts;
}

}  // namespace

OldIndexReading::OldIndexReading(platform::InputFile& old, std::uint64_t size, JudgeSection judge)
    : old(old), judge(std::move(judge)) {
    const std::vector<std::uint64_t> starts = part_starts(old, size);
    parts.resize(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        parts[k].begin = starts[k];
        parts[k].end = k + 1 < starts.size() ? starts[k + 1] : 0;
    }
    if (parts.size() > 1) {
        for (Part& part : parts) {
            part.thread = std::thread([this, &part] { read(part); });
        }
    }
}

OldIndexReading::~OldIndexReading() {
    stop();
}

void OldIndexReading::stop() {
    for (Part& part : parts) {
        if (part.thread.joinable()) {
            part.thread.join();
        }
    }
}

void OldIndexReading::read(Part& part) {
    std::uint64_t at = part.begin;
    SectionSplitter splitter([this, &part, &at](unsigned char* to, std::size_t room) -> long {
        if (part.end != 0 && at + room > part.end) {
            room = static_cast<std::size_t>(part.end - at);
        }
        long count = room == 0 ? 0 : old.read_at(to, room, at);
        at += count > 0 ? static_cast<std::uint64_t>(count) : 0;
        return count;
    });
    SectionSplitter::Section section;
    SectionSplitter::Result result;
    while ((result = splitter.next(section)) == SectionSplitter::SECTION) {
        section.begin += part.begin;
        section.end += part.begin;
        OldSection told = judge(section);
        if (told.kind == OldSection::KEEP && !part.sections.empty() &&
            part.sections.back().kind == OldSection::KEEP &&
            part.sections.back().end == told.begin) {
            part.sections.back().end = told.end;
        } else {
            part.sections.push_back(std::move(told));
        }
    }
    part.size = splitter.size();
    const bool read_whole = result == SectionSplitter::END && !splitter.read_failed() &&
                            !splitter.ended_before_the_end() &&
                            (part.end == 0 || part.begin + splitter.size() == part.end);
    if (!read_whole) {
        part.outcome = Outcome::BROKEN;
    } else if (splitter.ended_inside_a_section()) {
        part.outcome = Outcome::OPEN_AT_END;
    } else {
        part.outcome = splitter.last_byte() == ';' ? Outcome::WHOLE : Outcome::BROKEN;
    }
}

bool OldIndexReading::next_part(std::vector<OldSection>& sections) {
    sections.clear();
    if (over) {
        return false;
    }
    Part& part = parts[next++];
    if (part.thread.joinable()) {
        part.thread.join();
    } else {
        read(part);
    }
    const bool last = next == parts.size();
    if (part.outcome == Outcome::OPEN_AT_END && !last) {
        // The ';' behind this part ended no section: the parts behind it
        // were read from a wrong place. The rest is read in one piece.
        stop();
        part.end = 0;
        part.sections.clear();
        read(part);
        next = parts.size();
        over = true;
        is_whole = part.outcome == Outcome::WHOLE;
    } else if (part.outcome != Outcome::WHOLE) {
        over = true;
        return false;
    } else if (last) {
        over = true;
        is_whole = true;
    }
    if (part.outcome != Outcome::WHOLE) {
        return false;
    }
    sections = std::move(part.sections);
    bytes_read = part.begin + part.size;
    return true;
}
