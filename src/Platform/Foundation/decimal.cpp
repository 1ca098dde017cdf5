#include "Platform/Foundation/decimal.h"

#include "Platform/Foundation/decimal-text.h"
#include "Platform/Foundation/decimal-wide-integer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

using decimal_detail::u128;
using decimal_detail::WideInteger;

namespace {

constexpr int maxWideDigits = 77; // 10^77 < 2^256

constexpr std::array<u128, Decimal::maxDigits + 1> makePowersOfTen()
{
    std::array<u128, Decimal::maxDigits + 1> powers {};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}
constexpr auto powerOfTen = makePowersOfTen(); // 10^0 .. 10^38

constexpr std::array<WideInteger, maxWideDigits + 1> makeWidePowersOfTen()
{
    std::array<WideInteger, maxWideDigits + 1> powers {};
    powers[0] = WideInteger(1);
    for (std::size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1];
        powers[i].multiplyBy(10);
    }
    return powers;
}
constexpr auto widePowerOfTen = makeWidePowersOfTen(); // 10^0 .. 10^77

constexpr u128 mantissaLimit = powerOfTen[Decimal::maxDigits]; // every mantissa stays below
constexpr int chunkDigits = 19; // 10^19 is the largest power of ten in 64 bits
constexpr std::uint64_t chunkPower = 10'000'000'000'000'000'000ULL;

// Number of decimal digits; 0 for 0. The bit length gives the count to within one.
int digitCount(u128 value)
{
    const int bits = 128
        - (value >> 64 ? std::countl_zero(std::uint64_t(value >> 64))
                       : 64 + std::countl_zero(std::uint64_t(value)));
    const int estimate = (bits * 1233) >> 12; // bits × log10(2), never above the count
    return estimate + (value >= powerOfTen[estimate] ? 1 : 0);
}

int digitCount(const WideInteger &value)
{
    if (value.fitsIn128())
        return digitCount(value.low128());
    const int estimate = (value.bitLength() * 1233) >> 12;
    return estimate + (value >= widePowerOfTen[estimate] ? 1 : 0);
}

// value × 10^digits; the caller keeps the product below 10^77.
WideInteger scaledUp(u128 value, int digits)
{
    WideInteger scaled(value);
    for (int left = digits; left > 0;) {
        const int step = std::min(left, chunkDigits);
        scaled.multiplyBy(std::uint64_t(powerOfTen[step]));
        left -= step;
    }
    return scaled;
}

// What a rounding cut off: the first dropped digit and whether anything below it was not 0.
struct Dropped
{
    int digit = 0;
    bool sticky = false;

    bool isZero() const { return digit == 0 && !sticky; }
    // This part lies above `below`, which then only counts as "something non-zero".
    Dropped above(Dropped below) const { return {digit, sticky || !below.isZero()}; }
};

// Removes the last `count` (>= 1) digits of value.
Dropped dropDigits(u128 &value, int count)
{
    if (count > Decimal::maxDigits + 1) {
        const Dropped dropped {0, value != 0};
        value = 0;
        return dropped;
    }
    const u128 divisor = powerOfTen[count - 1];
    const u128 upper = value / divisor;
    const Dropped dropped {int(upper % 10), value % divisor != 0};
    value = upper / 10;
    return dropped;
}

Dropped dropDigits(WideInteger &value, int count)
{
    if (count > maxWideDigits + 1) {
        const Dropped dropped {0, !value.isZero()};
        value = WideInteger();
        return dropped;
    }
    bool sticky = false;
    for (int left = count - 1; left > 0;) {
        const int step = std::min(left, chunkDigits);
        sticky |= value.divideBy(std::uint64_t(powerOfTen[step])) != 0;
        left -= step;
    }
    return {int(value.divideBy(10)), sticky};
}

// Whether cutting off `dropped` rounds the kept magnitude up by one unit.
bool roundsAway(Dropped dropped, Decimal::RoundingMode mode, bool negative, bool keptIsOdd)
{
    if (dropped.isZero())
        return false;
    switch (mode) {
    case Decimal::RoundingMode::plain:
        return dropped.digit >= 5;
    case Decimal::RoundingMode::bankers:
        return dropped.digit > 5 || (dropped.digit == 5 && (dropped.sticky || keptIsOdd));
    case Decimal::RoundingMode::up:
        return !negative;
    case Decimal::RoundingMode::down:
        return negative;
    }
    return false;
}

// Writes the digits of value (not 0) to out; answers their number (at most 39).
int writeDigits(u128 value, char *out)
{
    std::array<std::uint64_t, 3> chunks {}; // most significant last
    int count = 0;
    while (value >> 64) {
        chunks[count++] = std::uint64_t(value % chunkPower);
        value /= chunkPower;
    }
    char *end = std::to_chars(out, out + chunkDigits + 1, std::uint64_t(value)).ptr;
    while (count > 0) {
        char *chunkEnd = end + chunkDigits;
        const std::uint64_t chunk = chunks[--count];
        char *written = std::to_chars(end, chunkEnd, chunk).ptr;
        // Left-pad the inner chunk with zeros to its full width.
        std::move_backward(end, written, chunkEnd);
        std::fill(end, chunkEnd - (written - end), '0');
        end = chunkEnd;
    }
    return int(end - out);
}

} // namespace

// The shortest digits of a finite double in scientific form: the plain form would write every
// digit of a large integral double (6.983016521509962e16 as 69830165215099616).
class ShortestText
{
public:
    explicit ShortestText(double value)
        : m_end(std::to_chars(m_text.data(), m_text.data() + m_text.size(), value,
                              std::chars_format::scientific)
                    .ptr)
    { }
    const char *begin() const { return m_text.data(); }
    const char *end() const { return m_end; }

private:
    std::array<char, 32> m_text {};
    const char *m_end;
};

// The arithmetic core: every result passes through finish(), the one place that rounds to 38
// digits and keeps the exponent in range, so that no operation rounds twice.
struct Decimal::Calculation
{
    static Decimal make(u128 mantissa, int exponent, bool negative)
    {
        Decimal value;
        value.m_mantissa = mantissa;
        value.m_exponent = exponent;
        value.m_negative = negative;
        return value;
    }

    // mantissa × 10^exponent, where `below` are digits already cut off under the mantissa's
    // last digit. Rounds plain to 38 digits and to the smallest exponent in one step.
    [[gnu::always_inline]] static Decimal finish(u128 mantissa, int exponent, bool negative,
                                                 Dropped below = {})
    {
        // Most money results need nothing more; the rest goes out of line so that sums stay
        // a few instructions.
        if (mantissa < mantissaLimit && exponent >= minExponent && exponent <= maxExponent
            && below.isZero())
            return mantissa == 0 ? Decimal() : make(mantissa, exponent, negative);
        return roundAndRange(mantissa, exponent, negative, below);
    }

    [[gnu::noinline]] static Decimal roundAndRange(u128 mantissa, int exponent, bool negative,
                                                   Dropped below)
    {
        const int cut = std::max({0, digitCount(mantissa) - maxDigits, minExponent - exponent});
        if (cut > 0) {
            below = dropDigits(mantissa, cut).above(below);
            exponent += cut;
        }
        if (roundsAway(below, RoundingMode::plain, negative, mantissa & 1)) {
            if (++mantissa == mantissaLimit) {
                mantissa = powerOfTen[maxDigits - 1];
                ++exponent;
            }
        }
        if (mantissa == 0)
            return Decimal();
        if (exponent > maxExponent) {
            // Trade exponent for trailing zeros while the mantissa has room.
            const int shift = exponent - maxExponent;
            if (digitCount(mantissa) + shift > maxDigits)
                return notANumber();
            mantissa *= powerOfTen[shift];
            exponent = maxExponent;
        }
        return make(mantissa, exponent, negative);
    }

    static Decimal finish(WideInteger mantissa, int exponent, bool negative, Dropped below = {})
    {
        if (mantissa.fitsIn128())
            return finish(mantissa.low128(), exponent, negative, below);
        const int cut = std::max(digitCount(mantissa) - maxDigits, minExponent - exponent);
        below = dropDigits(mantissa, cut).above(below);
        // Now below 10^38 (or the exponent floor); the narrow finish only applies `below`.
        return finish(mantissa.low128(), exponent + cut, negative, below);
    }

    [[gnu::always_inline]] static Decimal negated(const Decimal &value)
    {
        Decimal result = value;
        result.m_negative = !value.m_nan && value.m_mantissa != 0 && !value.m_negative;
        return result;
    }

    [[gnu::always_inline]] static Decimal sum(const Decimal &a, const Decimal &b)
    {
        if (a.m_nan || b.m_nan)
            return notANumber();
        if (b.m_mantissa == 0)
            return a;
        if (a.m_mantissa == 0)
            return b;
        return add(a, b);
    }

    static Decimal product(const Decimal &a, const Decimal &b)
    {
        if (a.m_nan || b.m_nan)
            return notANumber();
        if (a.m_mantissa == 0 || b.m_mantissa == 0)
            return Decimal();
        return multiply(a, b);
    }

    static Decimal quotient(const Decimal &a, const Decimal &b)
    {
        if (a.m_nan || b.m_nan || b.m_mantissa == 0)
            return notANumber();
        if (a.m_mantissa == 0)
            return Decimal();
        return divide(a, b);
    }

    // |a| + |b| or |a| − |b| with the sign that the larger magnitude has.
    [[gnu::always_inline]] static Decimal add(const Decimal &a, const Decimal &b)
    {
        const Decimal &high = a.m_exponent >= b.m_exponent ? a : b;
        const Decimal &low = a.m_exponent >= b.m_exponent ? b : a;
        const int shift = high.m_exponent - low.m_exponent;
        const bool subtract = high.m_negative != low.m_negative;

        if (shift <= maxDigits && high.m_mantissa < powerOfTen[maxDigits - shift]) {
            // Both aligned mantissas lie below 10^38, so the sum fits in 128 bits.
            const u128 aligned = high.m_mantissa * powerOfTen[shift];
            if (!subtract)
                return finish(aligned + low.m_mantissa, low.m_exponent, high.m_negative);
            if (aligned >= low.m_mantissa)
                return finish(aligned - low.m_mantissa, low.m_exponent, high.m_negative);
            return finish(low.m_mantissa - aligned, low.m_exponent, low.m_negative);
        }
        return addWide(high, low, shift, subtract);
    }

    [[gnu::noinline]] static Decimal addWide(const Decimal &high, const Decimal &low, int shift,
                                             bool subtract)
    {
        if (digitCount(high.m_mantissa) + shift > maxWideDigits) {
            // The smaller value lies wholly below the last kept digit of the larger and cannot
            // reach its rounding point: the sum rounds back to the larger value.
            return high;
        }
        const WideInteger aligned = scaledUp(high.m_mantissa, shift);
        const WideInteger other(low.m_mantissa);
        // aligned has more digits than low's mantissa, so it is the larger magnitude.
        WideInteger result = aligned;
        return finish(subtract ? result -= other : result += other, low.m_exponent,
                      high.m_negative);
    }

    static Decimal multiply(const Decimal &a, const Decimal &b)
    {
        const bool negative = a.m_negative != b.m_negative;
        const int exponent = a.m_exponent + b.m_exponent;
        if ((a.m_mantissa >> 64) == 0 && (b.m_mantissa >> 64) == 0)
            return finish(a.m_mantissa * b.m_mantissa, exponent, negative);
        return finish(decimal_detail::multiply(a.m_mantissa, b.m_mantissa), exponent, negative);
    }

    static Decimal divide(const Decimal &a, const Decimal &b)
    {
        // Scale the dividend so that the quotient has 39 or 40 digits: enough for the 38 kept
        // digits and the rounding digit; the remainder then only decides "exactly or more".
        const int scale = maxDigits + 1 + digitCount(b.m_mantissa) - digitCount(a.m_mantissa);
        const auto [quotient, remainder]
            = decimal_detail::divide(scaledUp(a.m_mantissa, scale), b.m_mantissa);
        Decimal result = finish(quotient, a.m_exponent - b.m_exponent - scale,
                                a.m_negative != b.m_negative, Dropped {0, remainder != 0});
        stripTrailingZeros(result);
        return result;
    }

    // The scaling of a division leaves zeros that would only slow later additions.
    static void stripTrailingZeros(Decimal &value)
    {
        while (value.m_mantissa != 0 && value.m_exponent < maxExponent
               && value.m_mantissa % 10 == 0) {
            value.m_mantissa /= 10;
            ++value.m_exponent;
        }
    }

    static Decimal rounded(const Decimal &value, int scale, RoundingMode mode)
    {
        // Beyond these scales rounding either keeps every digit or cuts them all.
        scale = std::clamp(scale, -(maxExponent + maxDigits + 1), 1 - minExponent);
        const int cut = -scale - value.m_exponent;
        if (cut <= 0 || value.m_mantissa == 0)
            return value;
        u128 mantissa = value.m_mantissa;
        const Dropped dropped = dropDigits(mantissa, cut);
        if (roundsAway(dropped, mode, value.m_negative, mantissa & 1))
            ++mantissa;
        return finish(mantissa, -scale, value.m_negative);
    }

    // Compares |a| with |b|, both finite.
    static std::strong_ordering compareMagnitude(const Decimal &a, const Decimal &b)
    {
        if (a.m_mantissa == 0 || b.m_mantissa == 0)
            return (a.m_mantissa != 0) <=> (b.m_mantissa != 0);
        const int digitsA = digitCount(a.m_mantissa), digitsB = digitCount(b.m_mantissa);
        if (digitsA + a.m_exponent != digitsB + b.m_exponent)
            return digitsA + a.m_exponent <=> digitsB + b.m_exponent;
        // Same leading position: aligning the one with more room keeps both below 10^38.
        if (a.m_exponent >= b.m_exponent)
            return a.m_mantissa * powerOfTen[a.m_exponent - b.m_exponent] <=> b.m_mantissa;
        return a.m_mantissa <=> b.m_mantissa * powerOfTen[b.m_exponent - a.m_exponent];
    }

    // Reads the longest number at the start of [begin, end): optional sign, digits with an
    // optional "." fraction (at least one digit), optional exponent. Answers the value and
    // the end of the number, or no value when the text does not start with a number.
    // A number's text before rounding: up to 38 digits, the digits cut off after them, and an
    // exponent within ±exponentClamp.
    template<typename Char>
    struct Scanned
    {
        u128 mantissa = 0;
        long long exponent = 0;
        bool negative = false;
        Dropped dropped;
        const Char *end = nullptr;

        Decimal finished() const { return finish(mantissa, int(exponent), negative, dropped); }
        // Whether rounding to the exponent floor would change the value (6e-129 is no 1e-128).
        bool cutByFloor() const
        {
            if (mantissa == 0 || exponent >= minExponent)
                return false;
            const long long cut = minExponent - exponent;
            return !dropped.isZero() || cut > maxDigits || mantissa % powerOfTen[cut] != 0;
        }
    };

    template<typename Char>
    static std::optional<Scanned<Char>> scanParts(const Char *begin, const Char *end)
    {
        const auto isDigit = [](Char c) { return c >= Char('0') && c <= Char('9'); };
        const Char *pos = begin;
        bool negative = false;
        if (pos != end && (*pos == Char('+') || *pos == Char('-')))
            negative = *pos++ == Char('-');

        u128 mantissa = 0;
        int keptDigits = 0;
        long long exponent = 0; // wide enough for any text length
        Dropped dropped;
        bool anyDigit = false, firstDropped = true;
        const auto take = [&](int digit, bool inFraction) {
            anyDigit = true;
            if (mantissa == 0 && digit == 0) {
                exponent -= inFraction ? 1 : 0; // leading zero
            } else if (keptDigits < maxDigits) {
                mantissa = mantissa * 10 + digit;
                ++keptDigits;
                exponent -= inFraction ? 1 : 0;
            } else {
                exponent += inFraction ? 0 : 1;
                if (firstDropped)
                    dropped.digit = digit;
                else
                    dropped.sticky |= digit != 0;
                firstDropped = false;
            }
        };
        for (; pos != end && isDigit(*pos); ++pos)
            take(int(*pos - Char('0')), false);
        if (pos != end && *pos == Char('.')) {
            const Char *afterPoint = pos + 1;
            if (anyDigit || (afterPoint != end && isDigit(*afterPoint))) {
                for (pos = afterPoint; pos != end && isDigit(*pos); ++pos)
                    take(int(*pos - Char('0')), true);
            }
        }
        if (!anyDigit)
            return std::nullopt;

        if (pos != end && (*pos == Char('e') || *pos == Char('E'))) {
            const Char *digits = pos + 1;
            bool exponentNegative = false;
            if (digits != end && (*digits == Char('+') || *digits == Char('-')))
                exponentNegative = *digits++ == Char('-');
            if (digits != end && isDigit(*digits)) {
                long long written = 0;
                for (pos = digits; pos != end && isDigit(*pos); ++pos)
                    written = std::min(written * 10 + (*pos - Char('0')), exponentClamp);
                exponent += exponentNegative ? -written : written;
            }
        }
        exponent = std::clamp(exponent, -exponentClamp, exponentClamp);
        return Scanned<Char> {mantissa, exponent, negative, dropped, pos};
    }

    template<typename Char>
    static std::optional<std::pair<Decimal, const Char *>> scanNumber(const Char *begin,
                                                                      const Char *end)
    {
        const auto scanned = scanParts(begin, end);
        if (!scanned)
            return std::nullopt;
        return std::pair {scanned->finished(), scanned->end};
    }

    // Beyond this an exponent is out of range whatever the mantissa holds.
    static constexpr long long exponentClamp = 1'000'000;

    template<typename Char>
    static std::optional<Decimal> parseWhole(const Char *begin, const Char *end)
    {
        static constexpr char nanText[] = "NaN";
        if (std::equal(begin, end, std::begin(nanText), std::end(nanText) - 1))
            return notANumber();
        const auto scanned = scanNumber(begin, end);
        if (!scanned || scanned->second != end)
            return std::nullopt;
        return scanned->first;
    }

    // Sign, digits and an exponent that std::from_chars reads; no heap.
    static std::size_t writeScientific(const Decimal &value, char *out, std::size_t size)
    {
        char *pos = out;
        if (value.m_negative)
            *pos++ = '-';
        pos += writeDigits(value.m_mantissa, pos);
        *pos++ = 'e';
        pos = std::to_chars(pos, out + size, value.m_exponent).ptr;
        return std::size_t(pos - out);
    }
};

Decimal::Decimal(std::int64_t value)
    : m_mantissa(value < 0 ? u128(-(value + 1)) + 1 : u128(value)), m_negative(value < 0)
{ }

Decimal Decimal::notANumber()
{
    Decimal value;
    value.m_nan = true;
    return value;
}

Decimal Decimal::fromParts(unsigned __int128 mantissa, int exponent, bool negative)
{
    // Beyond the clamp the result is NaN or zero whatever the mantissa, and the rounding's
    // exponent arithmetic stays far from the integer limits.
    const int clamped = int(
        std::clamp<long long>(exponent, -Calculation::exponentClamp, Calculation::exponentClamp));
    return Calculation::finish(mantissa, clamped, negative);
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    const char16_t *begin = text.utf16();
    return Calculation::parseWhole(begin, begin + text.size());
}

std::optional<Decimal> Decimal::fromString(std::string_view text)
{
    return Calculation::parseWhole(text.data(), text.data() + text.size());
}

std::optional<Decimal> Decimal::fromStringInRange(std::string_view text)
{
    const auto scanned = Calculation::scanParts(text.data(), text.data() + text.size());
    if (!scanned || scanned->end != text.data() + text.size() || scanned->cutByFloor())
        return std::nullopt;
    const Decimal value = scanned->finished();
    if (value.isNaN())
        return std::nullopt;
    return value;
}

Decimal Decimal::fromLeadingNumber(QStringView text)
{
    const char16_t *begin = text.utf16();
    const auto scanned = Calculation::scanNumber(begin, begin + text.size());
    return scanned ? scanned->first : notANumber();
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    const ShortestText text(value);
    return Calculation::scanNumber(text.begin(), text.end())->first;
}

std::optional<Decimal> Decimal::fromDoubleInRange(double value, int scale)
{
    if (!std::isfinite(value))
        return std::nullopt;
    ShortestText text(value);
    auto scanned = Calculation::scanParts(text.begin(), text.end());
    scanned->exponent
        += std::clamp<long long>(scale, -Calculation::exponentClamp, Calculation::exponentClamp);
    if (scanned->cutByFloor())
        return std::nullopt;
    const Decimal decimal = scanned->finished();
    if (decimal.isNaN())
        return std::nullopt;
    return decimal;
}

bool Decimal::isNaN() const
{
    return m_nan;
}

bool Decimal::isZero() const
{
    return !m_nan && m_mantissa == 0;
}

bool Decimal::isNegative() const
{
    return !m_nan && m_negative;
}

namespace {

// At most "-", 38 digits and 127 zeros, or "-0." with 128 fraction digits.
constexpr std::size_t textCapacity
    = 1 + Decimal::maxDigits + Decimal::maxExponent + 3 - Decimal::minExponent;

// toString's text into `out` (textCapacity bytes); answers its length.
std::size_t writeText(const Decimal &value, char *out)
{
    if (value.isNaN())
        return std::size_t(std::copy_n("NaN", 3, out) - out);
    u128 mantissa = value.mantissa();
    if (mantissa == 0) {
        *out = '0';
        return 1;
    }
    int exponent = value.exponent();
    while (exponent < 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    std::array<char, Decimal::maxDigits + 1> digits {};
    const int count = writeDigits(mantissa, digits.data());

    char *pos = out;
    if (value.isNegative())
        *pos++ = '-';
    const int pointAt = count + exponent; // digits before the point
    if (exponent >= 0) {
        pos = std::copy_n(digits.data(), count, pos);
        pos = std::fill_n(pos, exponent, '0');
    } else if (pointAt > 0) {
        pos = std::copy_n(digits.data(), pointAt, pos);
        *pos++ = '.';
        pos = std::copy_n(digits.data() + pointAt, count - pointAt, pos);
    } else {
        *pos++ = '0';
        *pos++ = '.';
        pos = std::fill_n(pos, -pointAt, '0');
        pos = std::copy_n(digits.data(), count, pos);
    }
    return std::size_t(pos - out);
}

} // namespace

QString Decimal::toString() const
{
    std::array<char, textCapacity> text;
    return QString::fromLatin1(text.data(), qsizetype(writeText(*this, text.data())));
}

void appendDecimalText(std::string &out, const Decimal &value)
{
    std::array<char, textCapacity> text;
    out.append(text.data(), writeText(value, text.data()));
}

double Decimal::toDouble() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    if (m_mantissa == 0)
        return 0.0;
    std::array<char, maxDigits + 16> text {};
    const std::size_t length = Calculation::writeScientific(*this, text.data(), text.size());
    double value = 0;
    std::from_chars(text.data(), text.data() + length, value);
    return value;
}

std::optional<std::int64_t> Decimal::toInt64() const
{
    if (m_nan)
        return std::nullopt;
    u128 magnitude = m_mantissa;
    if (m_exponent < 0) {
        if (-m_exponent > maxDigits)
            return magnitude == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
        if (magnitude % powerOfTen[-m_exponent] != 0)
            return std::nullopt;
        magnitude /= powerOfTen[-m_exponent];
    }
    const u128 limit = u128(std::numeric_limits<std::int64_t>::max()) + (m_negative ? 1 : 0);
    if (m_exponent > 0) {
        if (m_exponent > maxDigits || magnitude > limit / powerOfTen[m_exponent])
            return std::nullopt;
        magnitude *= powerOfTen[m_exponent];
    }
    if (magnitude > limit)
        return std::nullopt;
    if (m_negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

Decimal Decimal::operator-() const
{
    return Calculation::negated(*this);
}

Decimal Decimal::operator+(const Decimal &other) const
{
    return Calculation::sum(*this, other);
}

Decimal Decimal::operator-(const Decimal &other) const
{
    return Calculation::sum(*this, Calculation::negated(other));
}

Decimal Decimal::operator*(const Decimal &other) const
{
    return Calculation::product(*this, other);
}

Decimal Decimal::operator/(const Decimal &other) const
{
    return Calculation::quotient(*this, other);
}

// Out of line, so that the result lands in *this field by field: a copy from a returned
// temporary would stall on every step of a long sum.
Decimal &Decimal::operator+=(const Decimal &other)
{
    return *this = Calculation::sum(*this, other);
}

Decimal &Decimal::operator-=(const Decimal &other)
{
    return *this = Calculation::sum(*this, Calculation::negated(other));
}

Decimal &Decimal::operator*=(const Decimal &other)
{
    return *this = Calculation::product(*this, other);
}

Decimal &Decimal::operator/=(const Decimal &other)
{
    return *this = Calculation::quotient(*this, other);
}

Decimal Decimal::rounded(int scale, RoundingMode mode) const
{
    if (m_nan)
        return *this;
    return Calculation::rounded(*this, scale, mode);
}

std::strong_ordering Decimal::operator<=>(const Decimal &other) const
{
    if (m_nan || other.m_nan)
        return other.m_nan <=> m_nan; // NaN first
    const int signThis = m_mantissa == 0 ? 0 : (m_negative ? -1 : 1);
    const int signOther = other.m_mantissa == 0 ? 0 : (other.m_negative ? -1 : 1);
    if (signThis != signOther)
        return signThis <=> signOther;
    const auto magnitude = Calculation::compareMagnitude(*this, other);
    return signThis < 0 ? 0 <=> magnitude : magnitude;
}

bool Decimal::operator==(const Decimal &other) const
{
    return (*this <=> other) == 0;
}

} // namespace platform
