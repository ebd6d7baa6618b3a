// Where the entries of a scan go: for each source file its heading, its
// entries in the order they were found, and the end of its section. The
// index file's SectionWriter is one such sink; an index can as well be
// gathered in memory.
#pragma once

#include <cstdint>
#include <string_view>

class EntrySink {
  public:
    virtual ~EntrySink() = default;

    virtual void write_heading(std::string_view file_name) = 0;
    virtual void write_entry(std::string_view function_name, std::int32_t line_number) = 0;
    // The end of the section whose heading came last.
    virtual void write_terminator() = 0;
};
