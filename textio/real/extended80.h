// A view of the x87 80-bit extended format: a sign bit and a 15-bit biased
// exponent (bias 16383) above a 64-bit significand whose integer bit is
// explicit. Only 10 of the 16 bytes of a `long double` belong to the value.
#pragma once

#include <cstdint>
#include <cstring>

namespace textio::real {

class Extended80 {
public:
    static constexpr std::uint16_t exponent_mask = 0x7FFF;
    static constexpr std::uint16_t sign_mask = 0x8000;
    static constexpr int exponent_bias = 16383;
    static constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t fraction_mask = integer_bit - 1;

    constexpr Extended80(std::uint16_t sign_exponent, std::uint64_t significand)
        : significand_(significand), sign_exponent_(sign_exponent) {}

    // The bits of a value in memory, read where it lies: a constant's bits
    // come without a trip through the unit's register.
    static Extended80 at(const long double* value) {
        Extended80 bits(0, 0);
        std::memcpy(&bits.significand_, value, 8);
        std::memcpy(&bits.sign_exponent_, reinterpret_cast<const unsigned char*>(value) + 8, 2);
        return bits;
    }

    // A double's value, built from its bits: the value the unit's widening
    // load gives, without a trip through the unit (and without the invalid
    // operation its load raises for a signalling NaN, which it makes
    // quiet, as the load does).
    static Extended80 from_double(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        const auto sign = static_cast<std::uint16_t>((bits >> 48) & sign_mask);
        const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        if (exponent == 0x7FF) {  // infinities and NaNs
            const std::uint64_t quiet = fraction != 0 ? std::uint64_t{1} << 62 : 0;
            return {static_cast<std::uint16_t>(sign | exponent_mask),
                    integer_bit | quiet | (fraction << 11)};
        }
        if (exponent == 0) {
            if (fraction == 0) return {sign, 0};
            // A subnormal double is a normal extended value.
            const int shift = __builtin_clzll(fraction) - 11;
            return {static_cast<std::uint16_t>(sign | (15361 - shift)), fraction << (11 + shift)};
        }
        return {static_cast<std::uint16_t>(sign | (exponent + 15360)),
                integer_bit | (fraction << 11)};
    }

    explicit Extended80(long double value) {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &value, sizeof bytes);
        std::memcpy(&significand_, bytes, 8);
        std::memcpy(&sign_exponent_, bytes + 8, 2);
    }

    long double value() const {
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &significand_, 8);
        std::memcpy(bytes + 8, &sign_exponent_, 2);
        long double result;
        std::memcpy(&result, bytes, sizeof result);
        return result;
    }

    bool operator==(const Extended80& other) const {
        return significand_ == other.significand_ && sign_exponent_ == other.sign_exponent_;
    }

    bool negative() const { return (sign_exponent_ & sign_mask) != 0; }
    std::uint16_t biased_exponent() const { return sign_exponent_ & exponent_mask; }
    std::uint64_t significand() const { return significand_; }
    std::uint16_t sign_exponent() const { return sign_exponent_; }

    // Infinities and NaNs: the exponent is all ones.
    bool is_special() const { return biased_exponent() == exponent_mask; }
    bool is_infinity() const { return is_special() && (significand_ & fraction_mask) == 0; }

    // The same value in the encoding the unit produces itself. An unnormal
    // (integer bit clear under a non-zero exponent) makes the unit fault
    // with an invalid operation; it is shifted into a normal number, or a
    // subnormal one where the exponent runs out. Other values stay as they
    // are.
    Extended80 canonical() const {
        std::uint16_t exponent = biased_exponent();
        if (exponent == 0 || exponent == exponent_mask || (significand_ & integer_bit)) {
            return *this;
        }
        std::uint64_t significand = significand_;
        if (significand == 0) return {static_cast<std::uint16_t>(sign_exponent_ & sign_mask), 0};
        while (!(significand & integer_bit) && exponent > 1) {
            significand <<= 1;
            --exponent;
        }
        if (!(significand & integer_bit)) exponent = 0;  // still short: subnormal
        return {static_cast<std::uint16_t>((sign_exponent_ & sign_mask) | exponent), significand};
    }

    // The unbiased exponent of the integer bit; below zero means |value| < 1.
    int unbiased_exponent() const { return static_cast<int>(biased_exponent()) - exponent_bias; }

private:
    std::uint64_t significand_ = 0;
    std::uint16_t sign_exponent_ = 0;
};

}  // namespace textio::real
