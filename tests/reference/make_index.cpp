// make_index: an index file laid out from a plain description, so that the
// test scripts and the benchmark write every index they need in one way, the
// layout of tests/reference/reference_index.h.
//
//   make_index <DESCRIPTION >funcs.txt
//
// Each line of the description is either FILE followed by ':', which opens
// that file's section, or NAME and LINE separated by one blank, an entry of
// the section opened last. Each section ends with the terminator that fits
// it.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/reference/reference_index.h"

int main() {
    std::vector<reference::IndexSection> sections;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == ':') {
            sections.push_back({line.substr(0, line.size() - 1), {}});
            continue;
        }
        std::size_t blank = line.find(' ');
        if (sections.empty() || blank == std::string::npos) {
            std::fprintf(stderr, "make_index: not a heading or an entry: %s\n", line.c_str());
            return 2;
        }
        sections.back().entries.push_back(
            {line.substr(0, blank), sections.back().file, std::stoi(line.substr(blank + 1))});
    }
    std::string bytes = reference::index_bytes(sections);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
