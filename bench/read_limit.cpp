// The limit for mkxref: reads every byte of the files named on the command
// line with read() into a buffer of the builder's size and sums them, nothing
// else. The sum takes 16 bytes at a time where the processor can, so that it
// costs next to nothing beside the reading. It prints the number of bytes and
// their sum (so that nothing can be left out), and exits with 1 when a file
// cannot be read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
            bytes += static_cast<std::uint64_t>(count);
        }
        close(file);
    }
    std::printf("%llu bytes, sum %llu\n", static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(sum));
    return 0;
}
