// A text of 0 to 255 bytes with its length: the form in which labels,
// number texts and report pieces pass between the parts of the run-time.
// It lies in the lowest layer, which every other one builds on; it needs
// nothing of the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct CountedString {
    static constexpr int capacity = 255;

    std::uint8_t length = 0;
    char bytes[capacity];  // only the first `length` bytes are meaningful

    constexpr CountedString() = default;

    // From a string literal; a literal longer than the capacity does not
    // compile.
    template <std::size_t N>
    constexpr CountedString(const char (&literal)[N]) {  // NOLINT: implicit on purpose
        static_assert(N - 1 <= capacity, "a counted string holds at most 255 bytes");
        for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = literal[i];
        length = static_cast<std::uint8_t>(N - 1);
    }

    // Appends as much of `piece` as there is room for.
    constexpr CountedString& operator+=(const CountedString& piece) {
        for (int i = 0; i < piece.length && length < capacity; ++i) bytes[length++] = piece.bytes[i];
        return *this;
    }

    constexpr bool operator==(const CountedString& other) const {
        if (length != other.length) return false;
        for (int i = 0; i < length; ++i) {
            if (bytes[i] != other.bytes[i]) return false;
        }
        return true;
    }
};

}  // namespace platform
