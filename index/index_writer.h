// The writer of the index file: one file section at a time, as heading line,
// entry lines and terminator, CR LF line ends. The layout of the records,
// byte for byte:
//
//   heading line                        CR LF, the file name, ':'
//   entry line                          CR LF, TAB, the function name left-
//                                       aligned in 25 columns, the line
//                                       number right-aligned in 4 (a blank
//                                       between a name of 25 or more and a
//                                       number that fills its field)
//   terminator, section with entries    ';', CR LF
//   terminator, section without         CR LF, TAB, ';', CR LF
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "index/entry_sink.h"

// Sections written in their order by one object, each as its heading, its
// entries and the terminator that fits them. The entry lines are gathered in a buffer of
// the writer's own and handed to the stream a buffer at a time, so that a
// section costs a few writes instead of one per entry; the terminator (and a
// heading) writes out what is gathered first, so the bytes always come in the
// order of the calls. The stream's error state is checked by the caller.
class SectionWriter final : public EntrySink {
  public:
    explicit SectionWriter(std::FILE* stream) : stream(stream) {}
    SectionWriter(const SectionWriter&) = delete;
    SectionWriter& operator=(const SectionWriter&) = delete;

    void write_heading(std::string_view file_name) override;
    void write_entry(std::string_view function_name, std::int32_t line_number) override;
    // The terminator for a section with entry lines, or for one without.
    void write_terminator() override;

    bool wrote_entry() const { return wrote_an_entry; }

  private:
    static constexpr std::size_t ROOM = 16 * 1024;

    void flush_entries();

    std::FILE* stream;
    bool wrote_an_entry = false;
    std::size_t used = 0;
    char buffer[ROOM];
};
