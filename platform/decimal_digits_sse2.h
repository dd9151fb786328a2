// Sixteen decimal digits at once in the processor's 128-bit registers,
// where the target has them (SSE2, which every x86-64 processor has and
// the i386 builds do not ask for). The number engine writes a double's
// sixteen digits this way; without SSE2 it takes them eight at a time.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::sse2 {

#if defined(__SSE2__)
inline constexpr bool has_sixteen_digits = true;

// The eight digits of `high`, then the eight of `low`, each below 10^8 and
// with zeros in front, as ASCII into the 16 bytes at `out`. Each step
// splits every lane in two narrower ones, every product staying within its
// lane: n / 10^4 = (n 3518437209) >> 45 for n below 10^8, in 64-bit lanes;
// n / 100 = ((n 5243) >> 16) >> 3 for n below 10^4, and n / 10 = (n 6554)
// >> 16 for n below 100, in 16-bit lanes. Each quotient is exact over its
// range; the remainders come from the quotients.
inline void sixteen_digits(std::uint32_t high, std::uint32_t low, char* out) {
    const __m128i halves = _mm_set_epi64x(low, high);
    const __m128i upper =
        _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(static_cast<int>(3518437209u))), 45);
    const __m128i lower = _mm_sub_epi64(halves, _mm_mul_epu32(upper, _mm_set1_epi32(10000)));
    // 32-bit lanes of four digits each, in the order of the text.
    const __m128i fours = _mm_or_si128(upper, _mm_slli_epi64(lower, 32));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
    const __m128i rest = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    // 16-bit lanes of two digits each.
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rest, 16));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(digits, _mm_set1_epi8('0')));
}
#else
inline constexpr bool has_sixteen_digits = false;

inline void sixteen_digits(std::uint32_t, std::uint32_t, char*) {}
#endif

}  // namespace platform::sse2
