// mkxref_plain: the shipped driver and argument expansion over the reference
// scan (plain_chain.h). These are the entry points that they call.
#include <cstdio>

#include "bench/reference/plain_chain.h"
#include "builder/recognizer.h"
#include "platform/platform.h"

bool is_white_space(int c) {
    return plain::is_white_space(c);
}

bool is_identifier_character(int c) {
    return plain::is_identifier_character(c);
}

int process_file(const char* name, std::FILE* index) {
    platform::InputFile source;
    if (!source.open(name)) {
        return 1;
    }
    plain::write_heading(index, name);
    bool wrote_entry;
    {
        ByteReader reader(source);
        wrote_entry = plain::scan_definitions(reader, index);
    }
    plain::write_terminator(index, wrote_entry);
    return 0;
}
