#pragma once

#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The platform's decimal number: up to 38 significant decimal digits (a 128-bit unsigned
// mantissa), a sign and a decimal exponent, plus a not-a-number value. Arithmetic is exact
// while the result fits in 38 digits; beyond that it rounds to 38 digits (plain rounding).
// Every money value of the program is a Decimal, never a double.
class Decimal
{
public:
    enum class RoundingMode {
        plain, // half away from zero
        down, // toward negative infinity
        up, // toward positive infinity
        bankers, // half to even
    };

    static constexpr int maxDigits = 38;

    Decimal() = default; // zero
    Decimal(std::int64_t value); // NOLINT(google-explicit-constructor): integers are exact
    Decimal(int value) : Decimal(std::int64_t(value)) { }

    static Decimal notANumber();
    static Decimal zero() { return Decimal(); }
    static Decimal one() { return Decimal(1); }

    // mantissa × 10^exponent with a sign.
    static Decimal fromParts(unsigned __int128 mantissa, int exponent, bool negative);

    // Locale-free: optional sign, digits, optional "." fraction, optional exponent ("e"/"E").
    // Leading and trailing blanks are not accepted. No value for text that is not a number;
    // the text "NaN" (what toString writes for it) reads back as notANumber(). More than 38
    // significant digits round (plain); an exponent beyond the range gives notANumber()
    // when too large and zero when too small.
    static std::optional<Decimal> fromString(QStringView text);
    // The same for 8-bit text, such as the number text that a JSON reader hands over.
    static std::optional<Decimal> fromString(std::string_view text);
    // The same, but no value where the decimal cannot hold the number to 38 significant digits:
    // an exponent beyond the range, or significant digits below 10^minExponent (6e-129 and
    // 1.5e-128 have no decimal; 1e-128 and 1.5e-127 have). "NaN" is no number here.
    static std::optional<Decimal> fromStringInRange(std::string_view text);
    // Like the platform's text initialiser: parses the longest numeric prefix; text that does
    // not start with a number gives notANumber().
    static Decimal fromLeadingNumber(QStringView text);
    // By the shortest text that reads back as the same double ("0.1" → 0.1 exactly).
    static Decimal fromDouble(double value);
    // The same times 10^scale, exactly; no value where the result is beyond the range (above
    // about 1e165, or with digits below 10^minExponent such as 1e-300) or the double is not
    // finite.
    static std::optional<Decimal> fromDoubleInRange(double value, int scale = 0);

    bool isNaN() const;
    bool isZero() const;
    bool isNegative() const;

    // Plain text: no exponent, "." as separator, no trailing zeros in the fraction, "-" for
    // negative values, "NaN" for not-a-number. 12.50 → "12.5", 1e3 → "1000".
    QString toString() const;
    // The text of a JSON number (same as toString for every finite value).
    QString toJsonNumberText() const { return toString(); }
    // The nearest double (through the shortest text).
    double toDouble() const;
    std::optional<std::int64_t> toInt64() const; // none when not integral or out of range

    Decimal operator-() const;
    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator*(const Decimal &other) const;
    // Division is exact when the quotient has at most 38 digits, else rounded (plain) to 38;
    // dividing by zero gives notANumber().
    Decimal operator/(const Decimal &other) const;
    Decimal &operator+=(const Decimal &other);
    Decimal &operator-=(const Decimal &other);
    Decimal &operator*=(const Decimal &other);
    Decimal &operator/=(const Decimal &other);

    // Rounds to `scale` digits after the point (negative scale rounds left of it).
    Decimal rounded(int scale, RoundingMode mode) const;

    // Numeric comparison (1.50 == 1.5). NaN equals NaN and orders before every number, so that
    // sorting and equality stay total.
    std::strong_ordering operator<=>(const Decimal &other) const;
    bool operator==(const Decimal &other) const;

    // The stored parts; a value may carry trailing zeros (1.50 as 150 × 10^-2), so compare
    // values, not parts. Zero is always 0 × 10^0 and never negative.
    unsigned __int128 mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }

    // The exponent's range: larger values are notANumber(), smaller digits round away.
    static constexpr int minExponent = -128;
    static constexpr int maxExponent = 127;

private:
    struct Calculation; // the arithmetic core in decimal.cpp, allowed to build raw values

    unsigned __int128 m_mantissa = 0;
    std::int32_t m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Decimal)
