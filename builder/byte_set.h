// Sets of bytes that a fast path must stop at. A fast path passes over a run
// of bytes that cannot matter where it stands and stops in front of the first
// one that does; the set says which those are.
#pragma once

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <unsigned char... Bytes>
struct ByteSet {
    // The table of the set, one entry per byte value.
    static constexpr std::array<bool, 256> MEMBERS = [] {
        std::array<bool, 256> members{};
        ((members[Bytes] = true), ...);
        return members;
    }();

#if defined(__SSE2__)
    // 0xFF in each of the 16 bytes that is in the set, 0 in the others.
    static __m128i matches(__m128i bytes) {
        __m128i found = _mm_setzero_si128();
        ((found =
              _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Bytes))))),
         ...);
        return found;
    }
#endif

    // The first byte from p on that is in the set, or limit when none is.
    // Where the processor has 16-byte compares, 16 bytes are looked at a
    // time: they are compared with each byte of the set at once, as memchr
    // does it. The rest byte by byte in the table.
    static const unsigned char* find_first(const unsigned char* p, const unsigned char* limit) {
#if defined(__SSE2__)
        while (limit - p >= 16) {
            unsigned members = static_cast<unsigned>(
                _mm_movemask_epi8(matches(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))));
            if (members != 0) {
                return p + std::countr_zero(members);
            }
            p += 16;
        }
#endif
        while (p != limit && !MEMBERS[*p]) {
            ++p;
        }
        return p;
    }
};
