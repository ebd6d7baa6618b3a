// reference_index: the index of the files named on the command line, written
// to funcs.txt in the current directory from the plain reading of
// reference_scan.h, for the benchmark to compare the builder's index with
// byte for byte.
//
//   reference_index FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/reference/reference_scan.h"

int main(int argc, char** argv) {
    std::string index;
    for (int i = 1; i < argc; ++i) {
        std::ifstream source(argv[i], std::ios::binary);
        if (!source) {
            std::fprintf(stderr, "reference_index: can't read %s\n", argv[i]);
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(source)),
                         std::istreambuf_iterator<char>());
        index += reference::index_section(argv[i], text);
    }
    std::FILE* out = std::fopen("funcs.txt", "wb");
    if (out == nullptr || std::fwrite(index.data(), 1, index.size(), out) != index.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "reference_index: can't write funcs.txt\n");
        return 1;
    }
    return 0;
}
