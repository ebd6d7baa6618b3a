// The limit for mkxref: reads every byte of the files named on the command
// line with read() into a buffer of the builder's size and sums them, nothing
// else. It prints the number of bytes and their sum (so that nothing can be
// left out), and exits with 1 when a file cannot be read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    static unsigned char buffer[64 * 1024];
    std::uint64_t bytes = 0;
    std::uint64_t sum = 0;
    for (int i = 1; i < argc; ++i) {
        int file = open(argv[i], O_RDONLY);
        if (file < 0) {
            std::fprintf(stderr, "read_limit: cannot open %s\n", argv[i]);
            return 1;
        }
        for (;;) {
            ssize_t count = read(file, buffer, sizeof buffer);
            if (count < 0) {
                std::fprintf(stderr, "read_limit: cannot read %s\n", argv[i]);
                return 1;
            }
            if (count == 0) {
                break;
            }
            for (ssize_t k = 0; k < count; ++k) {
                sum += buffer[k];
            }
            bytes += static_cast<std::uint64_t>(count);
        }
        close(file);
    }
    std::printf("%llu bytes, sum %llu\n", static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(sum));
    return 0;
}
