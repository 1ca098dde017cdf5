#pragma once

#include <array>
#include <bit>
#include <cstdint>

// The unsigned 256-bit integer that Decimal needs between two 38-digit mantissas and the
// 38-digit result: a product has up to 76 digits, an aligned sum and a scaled dividend up
// to 77 (10^77 < 2^256). Only the operations Decimal uses; everything stays on the stack.
namespace platform::decimal_detail {

using u128 = unsigned __int128;

struct WideInteger
{
    std::array<std::uint64_t, 4> limbs {}; // least significant first

    constexpr WideInteger() = default;
    constexpr explicit WideInteger(u128 value)
        : limbs {std::uint64_t(value), std::uint64_t(value >> 64), 0, 0}
    { }

    constexpr bool fitsIn128() const { return limbs[2] == 0 && limbs[3] == 0; }
    constexpr u128 low128() const { return (u128(limbs[1]) << 64) | limbs[0]; }
    constexpr bool isZero() const { return (limbs[0] | limbs[1] | limbs[2] | limbs[3]) == 0; }

    constexpr int bitLength() const
    {
        for (int i = 3; i >= 0; --i) {
            if (limbs[i] != 0)
                return 64 * i + 64 - std::countl_zero(limbs[i]);
        }
        return 0;
    }

    constexpr bool bit(int index) const { return (limbs[index / 64] >> (index % 64)) & 1; }

    // this × factor; the caller keeps the product below 2^256.
    constexpr void multiplyBy(std::uint64_t factor)
    {
        u128 carry = 0;
        for (auto &limb : limbs) {
            const u128 part = u128(limb) * factor + carry;
            limb = std::uint64_t(part);
            carry = part >> 64;
        }
    }

    // this / divisor in place; answers the remainder.
    constexpr std::uint64_t divideBy(std::uint64_t divisor)
    {
        u128 remainder = 0;
        for (int i = 3; i >= 0; --i) {
            const u128 current = (remainder << 64) | limbs[i];
            limbs[i] = std::uint64_t(current / divisor);
            remainder = current % divisor;
        }
        return std::uint64_t(remainder);
    }

    constexpr WideInteger &operator+=(const WideInteger &other)
    {
        u128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const u128 part = u128(limbs[i]) + other.limbs[i] + carry;
            limbs[i] = std::uint64_t(part);
            carry = part >> 64;
        }
        return *this;
    }

    // this − other; the caller guarantees other <= this.
    constexpr WideInteger &operator-=(const WideInteger &other)
    {
        std::uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t subtrahend = other.limbs[i] + borrow;
            const bool wrapped = subtrahend < borrow; // other.limbs[i] was all ones
            borrow = (wrapped || limbs[i] < subtrahend) ? 1 : 0;
            limbs[i] -= subtrahend;
        }
        return *this;
    }

    friend constexpr auto operator<=>(const WideInteger &a, const WideInteger &b)
    {
        for (int i = 3; i >= 0; --i) {
            if (a.limbs[i] != b.limbs[i])
                return a.limbs[i] <=> b.limbs[i];
        }
        return std::strong_ordering::equal;
    }
    friend constexpr bool operator==(const WideInteger &, const WideInteger &) = default;
};

// The full product of two 128-bit values.
constexpr WideInteger multiply(u128 a, u128 b)
{
    const std::uint64_t a0 = std::uint64_t(a), a1 = std::uint64_t(a >> 64);
    const std::uint64_t b0 = std::uint64_t(b), b1 = std::uint64_t(b >> 64);
    const u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;

    const u128 middle = (p00 >> 64) + std::uint64_t(p01) + std::uint64_t(p10);
    const u128 high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);

    WideInteger product;
    product.limbs = {std::uint64_t(p00), std::uint64_t(middle), std::uint64_t(high),
                     std::uint64_t(high >> 64)};
    return product;
}

// dividend / divisor with the remainder; divisor must be below 2^127 and not zero.
struct WideQuotient
{
    WideInteger quotient;
    u128 remainder = 0;
};

constexpr WideQuotient divide(const WideInteger &dividend, u128 divisor)
{
    WideQuotient result;
    if (divisor >> 64 == 0) {
        result.quotient = dividend;
        result.remainder = result.quotient.divideBy(std::uint64_t(divisor));
        return result;
    }
    // Shift and subtract: rare (a divisor of more than 19 digits), and the remainder stays
    // below the divisor < 2^127, so shifting it left never overflows.
    for (int i = dividend.bitLength() - 1; i >= 0; --i) {
        result.remainder = (result.remainder << 1) | u128(dividend.bit(i));
        if (result.remainder >= divisor) {
            result.remainder -= divisor;
            result.quotient.limbs[i / 64] |= std::uint64_t(1) << (i % 64);
        }
    }
    return result;
}

} // namespace platform::decimal_detail
