// A small, fixed pseudo-random sequence for the tests that sweep many
// values: the same cases on every run and every machine.
#pragma once

#include <cstdint>

struct XorShift {
    std::uint64_t state;

    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    template <std::size_t N, typename T>
    T pick(const T (&values)[N]) {
        return values[next() % N];
    }
};
