// list_entries: the entries of an index file as the finder reads them back,
// one line each: the section's file name, a TAB and the function name. The
// entries of sections without any (empty names) are left out. For
// bench/recall.sh, which compares them with what universal-ctags finds.
//
//   list_entries [FILE]      (funcs.txt by default)
#include <cstdio>
#include <string>

#include "common/byte_reader.h"
#include "index/index_format.h"
#include "index/index_reader.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : INDEX_FILE_NAME;
    platform::InputFile index;
    if (!index.open(name)) {
        std::fprintf(stderr, "list_entries: can't open %s\n", name);
        return 1;
    }
    ByteReader stream(index);
    SectionReader sections(stream);
    IndexEntry entry;
    std::string out;
    for (;;) {
        SectionReader::Result result = sections.next_entry(entry);
        if (result == SectionReader::END) {
            break;
        }
        if (result == SectionReader::FORMAT_ERROR) {
            std::fprintf(stderr, "list_entries: incorrect file format in %s\n", name);
            return 1;
        }
        if (entry.name[0] != '\0') {
            out.append(entry.file).append("\t").append(entry.name).append("\n");
        }
        if (out.size() >= 64 * 1024) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
