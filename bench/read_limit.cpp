// The limits for mkxref: what it takes only to find the files and to read
// every byte of them, with nothing scanned or written.
//
//   read_limit [--threads N] FILE...   reads the files with read() into a
//                                      buffer of the builder's size, on N
//                                      threads (1 by default), each thread
//                                      taking the next file of the list
//   read_limit --threads N --list F    the same for the names in file F, one
//                                      a line
//   read_limit --walk DIR              walks the tree below DIR as a tree
//                                      wildcard does (a directory's own names
//                                      first, then its subdirectories depth
//                                      first; no names beginning with '.', no
//                                      links to directories entered) and reads
//                                      each regular .c file it finds, on one
//                                      thread
//   read_limit --walk-only DIR         the same walk, reading no file
//   read_limit --names DIR             the same walk, printing the names of
//                                      the files, one a line
//
// The bytes are summed 16 at a time where the processor can, so that the sum
// costs next to nothing beside the reading. It prints the number of files and
// bytes and their sum (so that nothing can be left out), and exits with 1 when
// a file cannot be read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t sum = 0;
};

std::uint64_t sum_of(const unsigned char* buffer, ssize_t count) {
    std::uint64_t sum = 0;
    ssize_t k = 0;
#if defined(__SSE2__)
    // Each 16 bytes are added up in two halves of 8, into two 64-bit sums.
    __m128i sums = _mm_setzero_si128();
    for (; k + 16 <= count; k += 16) {
        __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + k));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(piece, _mm_setzero_si128()));
    }
    alignas(16) std::uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
    sum += halves[0] + halves[1];
#endif
    for (; k < count; ++k) {
        sum += buffer[k];
    }
    return sum;
}

// Reads the file into buffer piece by piece; false when it cannot be read.
bool read_file(const char* name, unsigned char* buffer, Totals& totals) {
    int file = open(name, O_RDONLY);
    if (file < 0) {
        std::fprintf(stderr, "read_limit: cannot open %s\n", name);
        return false;
    }
    for (;;) {
        ssize_t count = read(file, buffer, BUFFER_SIZE);
        if (count < 0) {
            std::fprintf(stderr, "read_limit: cannot read %s\n", name);
            close(file);
            return false;
        }
        if (count == 0) {
            break;
        }
        totals.sum += sum_of(buffer, count);
        totals.bytes += static_cast<std::uint64_t>(count);
    }
    close(file);
    ++totals.files;
    return true;
}

bool read_list(char** names, int count, int threads) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<Totals> totals(static_cast<std::size_t>(threads));
    auto work = [&](Totals& mine) {
        std::vector<unsigned char> buffer(BUFFER_SIZE);
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            if (!read_file(names[i], buffer.data(), mine)) {
                failed = true;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        workers.emplace_back(work, std::ref(totals[static_cast<std::size_t>(t)]));
    }
    work(totals[0]);
    for (std::thread& worker : workers) {
        worker.join();
    }
    Totals all;
    for (const Totals& part : totals) {
        all.files += part.files;
        all.bytes += part.bytes;
        all.sum += part.sum;
    }
    std::printf("%llu files, %llu bytes, sum %llu\n", static_cast<unsigned long long>(all.files),
                static_cast<unsigned long long>(all.bytes),
                static_cast<unsigned long long>(all.sum));
    return !failed;
}

bool is_c_file(const char* name) {
    std::size_t length = std::strlen(name);
    return length > 2 && std::strcmp(name + length - 2, ".c") == 0;
}

enum class Walk { READ, COUNT, PRINT };

// Walks the directory at path ("" or ending in '/') and does what is asked
// with each file it finds (buffer is for the reading).
bool walk(const std::string& path, Walk what, unsigned char* buffer, Totals& totals) {
    DIR* directory = opendir(path.empty() ? "." : path.c_str());
    if (directory == nullptr) {
        return true;  // passed over, as by the tree search
    }
    bool read_all = true;
    std::vector<std::string> subdirectories;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string name = path + entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            type = lstat(name.c_str(), &info) != 0 ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode)         ? DT_DIR
                   : S_ISLNK(info.st_mode)         ? DT_LNK
                   : S_ISREG(info.st_mode)         ? DT_REG
                                                   : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            subdirectories.push_back(entry->d_name);
            continue;
        }
        if (!is_c_file(entry->d_name)) {
            continue;
        }
        if (type == DT_LNK) {
            struct stat info;
            if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                continue;
            }
        } else if (type != DT_REG) {
            continue;
        }
        if (what == Walk::READ) {
            read_all = read_file(name.c_str(), buffer, totals) && read_all;
        } else {
            if (what == Walk::PRINT) {
                std::printf("%s\n", name.c_str());
            }
            ++totals.files;
        }
    }
    closedir(directory);
    for (const std::string& below : subdirectories) {
        read_all = walk(path + below + "/", what, buffer, totals) && read_all;
    }
    return read_all;
}

int walk_tree(const char* mode, std::string top) {
    const Walk what = std::strcmp(mode, "--walk") == 0        ? Walk::READ
                      : std::strcmp(mode, "--walk-only") == 0 ? Walk::COUNT
                                                              : Walk::PRINT;
    if (!top.empty() && top.back() != '/') {
        top += '/';
    }
    std::vector<unsigned char> buffer(BUFFER_SIZE);
    Totals totals;
    bool read_all = walk(top, what, buffer.data(), totals);
    if (what != Walk::PRINT) {
        std::printf("%llu files, %llu bytes, sum %llu\n",
                    static_cast<unsigned long long>(totals.files),
                    static_cast<unsigned long long>(totals.bytes),
                    static_cast<unsigned long long>(totals.sum));
    }
    return read_all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--walk") == 0 || std::strcmp(argv[1], "--walk-only") == 0 ||
         std::strcmp(argv[1], "--names") == 0)) {
        return walk_tree(argv[1], argv[2]);
    }
    int first = 1;
    int threads = 1;
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        threads = std::atoi(argv[2]);
        first = 3;
        if (threads < 1) {
            std::fprintf(stderr, "read_limit: --threads needs a number of at least 1\n");
            return 2;
        }
    }
    if (argc == first + 2 && std::strcmp(argv[first], "--list") == 0) {
        std::ifstream list(argv[first + 1]);
        if (!list) {
            std::fprintf(stderr, "read_limit: cannot open %s\n", argv[first + 1]);
            return 1;
        }
        std::vector<std::string> lines;
        for (std::string line; std::getline(list, line);) {
            lines.push_back(line);
        }
        std::vector<char*> names;
        for (std::string& line : lines) {
            names.push_back(line.data());
        }
        return read_list(names.data(), static_cast<int>(names.size()), threads) ? 0 : 1;
    }
    return read_list(argv + first, argc - first, threads) ? 0 : 1;
}
