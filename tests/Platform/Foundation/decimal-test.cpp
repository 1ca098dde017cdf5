/*
 * Pins down the behaviour of platform::Decimal: reading and writing text, arithmetic with 38
 * significant digits, rounding, ordering, and conversion to and from doubles, 64-bit integers and
 * QVariant. Much of it is table driven: dec reads a row's input, the operation under test runs,
 * and text turns the result back into a string for comparison. The later tests therefore lean on
 * the parsing and writing tests at the top, so when those fail, look there first. Expected strings
 * use the form toString writes, with no exponent and no trailing zeros after the point.
 */
#include "Platform/Foundation/decimal.h"

#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
// Readable failure messages.
void PrintTo(const Decimal &value, std::ostream *out)
{
    *out << value.toString().toStdString();
}
} // namespace platform

namespace {

using platform::Decimal;
using Mode = Decimal::RoundingMode;

// Reads text that has to be a number. ADD_FAILURE records the failure without leaving the
// function, which the fatal ASSERT macros cannot do here because they return no value. The NaN
// fallback then lets the calling row finish. The input "NaN" itself parses, so it reports nothing.
Decimal dec(const std::string &text)
{
    // The explicit string_view selects the narrow overload; the QString one is exercised
    // separately in the parsing tests.
    const auto value = Decimal::fromString(std::string_view(text));
    if (!value)
        ADD_FAILURE() << "not a number: " << text;
    return value.value_or(Decimal::notANumber());
}

// Comparing text instead of values also checks the written form, which operator== would not
// notice.
std::string text(const Decimal &value)
{
    return value.toString().toStdString();
}

// The parentheses matter: braces would select the initializer-list constructor and treat count as
// a character. A negative count would turn into a huge size, so it must be zero or more.
std::string repeated(char c, int count)
{
    return std::string(count, c);
}

// Parsing and formatting

struct TextCase
{
    std::string input;
    std::string written; // toString of the parsed value
};

TEST(DecimalText, ParsesAndWritesPlainText)
{
    // At the bottom, 5e-129 is exactly half of 1e-128 and rounds away from zero to it, while
    // 4.9e-129 is less than half and becomes 0. At the top, 1e164 is a mantissa of 10^37 at
    // exponent 127; 1e165 would need 10^38, a 39th digit, and so is NaN.
    const std::vector<TextCase> cases = {
        {"0", "0"},
        {"-0", "0"},
        {"-0.000", "0"},
        {"+5", "5"},
        {"12.50", "12.5"},
        {"007.10", "7.1"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"5.", "5"},
        {"1e3", "1000"},
        {"1.5E-3", "0.0015"},
        {"25e-1", "2.5"},
        {"-1.25e+2", "-125"},
        {"0e999999", "0"},
        {"NaN", "NaN"},
        // 38 significant digits stay exact.
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"-0.12345678901234567890123456789012345678", "-0.12345678901234567890123456789012345678"},
        {"0.000" + repeated('7', 38), "0.000" + repeated('7', 38)},
        // A 39th digit rounds (plain), also when it carries into a new digit.
        {"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        {"-123456789012345678901234567890123456784", "-123456789012345678901234567890123456780"},
        {repeated('9', 38) + ".5", "1" + repeated('0', 38)},
        {"0.1" + repeated('0', 60) + "1", "0.1"},
        // Exponent range: 10^127 with 37 more zeros in the mantissa is the top, 10^-128 the
        // bottom; below it the value rounds once, to that last place.
        {"1e127", "1" + repeated('0', 127)},
        {"1e164", "1" + repeated('0', 164)},
        {"1e165", "NaN"},
        {"1e999999999999999999999", "NaN"},
        {"1e-128", "0." + repeated('0', 127) + "1"},
        {"5e-129", "0." + repeated('0', 127) + "1"},
        {"4.9e-129", "0"},
        {"1e-999999999999999999999", "0"},
        {"-1e-130", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const auto wide = Decimal::fromString(QString::fromStdString(c.input));
        const auto narrow = Decimal::fromString(std::string_view(c.input));
        // Both optionals are dereferenced below, which is undefined when they are empty, so a
        // failure here ends the whole test and not just this row.
        ASSERT_TRUE(wide.has_value());
        ASSERT_TRUE(narrow.has_value());
        EXPECT_EQ(text(*wide), c.written);
        EXPECT_EQ(text(*narrow), c.written);
        // What toString writes reads back as the same value.
        EXPECT_EQ(dec(c.written), *wide);
    }
}

// The entire text has to be a number: no surrounding blanks, group separators, hexadecimal or
// unfinished exponents. Not a number has the single spelling "NaN", without a sign and with its
// case as written.
TEST(DecimalText, StrictParsingRefusesAnythingButANumber)
{
    const std::vector<std::string> refused = {
        "",  " 1",  "1 ",    "abc",  "1,5", "1e",   "1e+",      "e5",  ".",
        "-", "+-1", "1.2.3", "0x10", "nan", "-NaN", "Infinity", "12€", "1_000",
    };
    for (const auto &input : refused) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(Decimal::fromString(QString::fromStdString(input)).has_value());
        EXPECT_FALSE(Decimal::fromString(std::string_view(input)).has_value());
    }
    // Digits of other scripts are not ASCII digits.
    EXPECT_FALSE(Decimal::fromString(QStringView(u"\uFF11")).has_value());
    // U+0661 is the Arabic-Indic digit one. QChar::isDigit holds for it and for the fullwidth one
    // above, so a reader built on that check would accept both.
    EXPECT_FALSE(Decimal::fromString(QStringView(u"\u0661")).has_value());
}

// An exponent counts only when it has digits: "1e-" gives 1 because the unfinished part is left
// out, while "2.e3" is read whole as 2000. Leading blanks are not skipped, and input with no
// number at its start gives NaN, not an empty optional as fromString does.
TEST(DecimalText, LeadingNumberTakesTheLongestPrefix)
{
    const std::vector<TextCase> cases = {
        {"12,50", "12"},   {"12.5abc", "12.5"}, {"1e5x", "100000"}, {"1e", "1"},
        {"1e-", "1"},      {"2.e3", "2000"},    {"-.5€", "-0.5"},   {"3.", "3"},
        {"7 apples", "7"}, {"abc", "NaN"},      {"", "NaN"},        {"-", "NaN"},
        {".", "NaN"},      {" 12", "NaN"},      {"€12", "NaN"},     {"0.5.5", "0.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(Decimal::fromLeadingNumber(QString::fromStdString(c.input))), c.written);
    }
}

TEST(DecimalText, IntegersAndPartsAreExact)
{
    EXPECT_EQ(text(Decimal(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(text(Decimal(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
    EXPECT_EQ(text(Decimal(-7)), "-7");
    // The parts mean mantissa × 10^exponent with the sign apart, so 150 and -2 make 1.5.
    EXPECT_EQ(Decimal::fromParts(150, -2, false), dec("1.5"));
    EXPECT_EQ(text(Decimal::fromParts(3, 2, true)), "-300");
    // More than 38 digits in the mantissa round plain.
    const auto largest = ~static_cast<unsigned __int128>(0);
    // The mantissa is 2^128 - 1 = 340282366920938463463374607431768211455, which has 39 digits.
    // The last digit, 5, is an exact tie and rounds away from zero, giving 460 at the end.
    EXPECT_EQ(text(Decimal::fromParts(largest, 0, false)),
              "340282366920938463463374607431768211460");
    // Zero has one representation: the sign and the exponent 5 passed in are both dropped.
    const Decimal negativeZero = Decimal::fromParts(0, 5, true);
    EXPECT_TRUE(negativeZero.isZero());
    EXPECT_FALSE(negativeZero.isNegative());
    EXPECT_EQ(negativeZero.exponent(), 0);
    EXPECT_TRUE(Decimal::fromParts(1, 200, false).isNaN());
}

// Exponents near the integer limits: overflow is NaN, underflow zero, never the other way.
TEST(DecimalText, PartsWithExtremeExponents)
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    const auto largest = ~static_cast<unsigned __int128>(0);
    // Cutting the 39-digit mantissa to 38 digits raises the exponent by one, which would overflow
    // an int that is already at its maximum. A wrapped exponent would turn NaN into zero, or zero
    // into NaN. The row at 127 + 37 is the opposite check, a large exponent that still fits: 5 ×
    // 10^164 is a 38-digit mantissa at exponent 127.
    const struct
    {
        unsigned __int128 mantissa;
        int exponent;
        bool negative;
        // Holds the magnitude only. The loop puts the minus sign in front, except for NaN and 0,
        // which are written without one.
        std::string value;
    } cases[] = {
        {5, most, false, "NaN"},
        {5, most - 1, true, "NaN"},
        {largest, most, false, "NaN"},
        {5, 1'000'001, false, "NaN"},
        {5, 127 + 37, false, "50000000000000000000000000000000000000" + std::string(127, '0')},
        {5, least, false, "0"},
        {largest, least, true, "0"},
        {5, -1'000'001, false, "0"},
        {0, most, false, "0"},
        {0, least, false, "0"},
        {5, -128, false, "0." + std::string(127, '0') + "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.exponent));
        EXPECT_EQ(text(Decimal::fromParts(c.mantissa, c.exponent, c.negative)),
                  c.value == "NaN" || c.value == "0"
                      ? c.value
                      : std::string(c.negative ? "-" : "") + c.value);
    }
}

// The reading that JSON numbers and double comparisons rely on: no value where rounding to the
// exponent floor would change the number's magnitude.
TEST(DecimalText, InRangeReadingRefusesNumbersBelowTheExponentFloor)
{
    // 6e-129 would round up to 1e-128 and 1.5e-128 to 2e-128, so both are refused. 1000e-131 is
    // accepted because dropping its trailing zeros gives exactly 1e-128. Zero passes with any
    // exponent here, and "NaN" gives no value although fromString accepts it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"6e-129", "none"},
        {"1.5e-128", "none"},
        {"-1.5e-128", "none"},
        {"1e-400", "none"},
        {"1e165", "none"},
        {"NaN", "none"},
        {"12x", "none"},
        {"1e-128", "0." + std::string(127, '0') + "1"},
        {"1000e-131", "0." + std::string(127, '0') + "1"},
        {"1.5e-127", "0." + std::string(126, '0') + "15"},
        {"0e-999", "0"},
        {"12.50", "12.5"},
        // Beyond 38 digits the nearest 38-digit value, as fromString gives.
        {"1.000000000000000000000000000000000000001", "1"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        const std::optional<Decimal> value = Decimal::fromStringInRange(input);
        EXPECT_EQ(value ? text(*value) : std::string("none"), expected);
    }
    // The three refusals are a value below the exponent floor, one above the top, and one that is
    // not finite. fromDouble answers such inputs with zero or NaN instead.
    EXPECT_FALSE(Decimal::fromDoubleInRange(1e-300));
    EXPECT_FALSE(Decimal::fromDoubleInRange(1e300));
    EXPECT_FALSE(Decimal::fromDoubleInRange(std::numeric_limits<double>::infinity()));
    // An empty optional is unequal to every Decimal, so this checks presence and value together.
    EXPECT_EQ(Decimal::fromDoubleInRange(0.1), dec("0.1"));
    // Scaled exactly: 1e-300 × 10^230 is 1e-70.
    EXPECT_EQ(Decimal::fromDoubleInRange(1e-300, 230), dec("1e-70"));
    // The scale applies to the shortest decimal text of the double. The smallest subnormal is
    // nearer to 4.94e-324 in binary but is written 5e-324, hence 5e-94.
    EXPECT_EQ(Decimal::fromDoubleInRange(5e-324, 230), dec("5e-94"));
}

// Arithmetic

struct ArithmeticCase
{
    std::string a;
    // One of '+', '-' and '*'; apply and applyInPlace treat any other character as division.
    char op;
    std::string b;
    std::string result;
};

Decimal apply(const Decimal &a, char op, const Decimal &b)
{
    switch (op) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    default:
        return a / b;
    }
}

// The compound operators write in place; they must agree with the plain ones.
Decimal applyInPlace(Decimal a, char op, const Decimal &b)
{
    // a is a copy taken by value, so writing in place changes only the parameter.
    switch (op) {
    case '+':
        return a += b;
    case '-':
        return a -= b;
    case '*':
        return a *= b;
    default:
        return a /= b;
    }
}

TEST(DecimalArithmetic, ExactWhileTheResultFitsAndRoundedBeyond)
{
    // 10^38 - 1, the largest mantissa that fits in 38 digits.
    const std::string nines = repeated('9', 38);
    // 1e37 + 0.5 needs 39 digits and its final 5 is a tie, so it rounds up to a last digit of 1;
    // 1e37 - 0.5 is 37 nines and a 5, just 38 digits, and stays exact. The long product has 40
    // digits but ends in two zeros, so its 38 significant digits are exact too. 1e-100 × 1e-100
    // lies below the floor and becomes 0.
    const std::vector<ArithmeticCase> cases = {
        {"0.1", '+', "0.2", "0.3"},
        {"12.50", '-', "12.5", "0"},
        {"-5", '+', "3", "-2"},
        {"3", '+', "-5", "-2"},
        {"-1.5", '-', "-1.5", "0"},
        {"19.99", '+', "0.01", "20"},
        {"1.1", '*', "1.1", "1.21"},
        {"-0.5", '*', "4", "-2"},
        {"0.1", '*', "3", "0.3"},
        {"1", '/', "3", "0." + repeated('3', 38)},
        {"2", '/', "3", "0." + repeated('6', 37) + "7"},
        {"-2", '/', "3", "-0." + repeated('6', 37) + "7"},
        {"1", '/', "4", "0.25"},
        {"10", '/', "-4", "-2.5"},
        {"1", '/', "1e-100", "1" + repeated('0', 100)},
        {"0", '/', "5", "0"},
        {"1", '/', nines, "0." + repeated('0', 37) + "1"},
        {nines, '/', nines, "1"},
        // Additions that need a 39th digit round it (plain); those that do not stay exact.
        {"1e37", '+', "0.5", "1" + repeated('0', 36) + "1"},
        {"1e37", '-', "0.5", repeated('9', 37) + ".5"},
        {"1e100", '+', "1", "1" + repeated('0', 100)},
        {"1e100", '-', "1", "1" + repeated('0', 100)},
        // The widest exact alignment (77 digits), and one digit beyond it.
        {"1e76", '-', nines, nines + repeated('0', 38)},
        {"1e77", '-', nines, "1" + repeated('0', 77)},
        {"1e39", '+', nines, "11" + repeated('0', 38)},
        // 76-digit product, rounded to 38: (10^38 - 1)^2 = 10^76 - 2·10^38 + 1.
        {nines, '*', nines, repeated('9', 37) + "8" + repeated('0', 38)},
        {"12345678901234567890", '*', "98765432109876543210",
         "1219326311370217952237463801111263526900"},
        // Exponent range: overflow is not a number, underflow is zero.
        {"1e127", '*', "10", "1" + repeated('0', 128)},
        {"1e100", '*', "1e100", "NaN"},
        {"1e-100", '*', "1e-100", "0"},
        {"1e-100", '/', "1e100", "0"},
        {"1e100", '/', "1e-100", "NaN"},
        {"1e164", '+', "1e164", "2" + repeated('0', 164)},
        {"9e164", '+', "1e164", "NaN"},
        // Not a number wins over everything; dividing by zero gives it.
        {"1", '/', "0", "NaN"},
        {"0", '/', "0", "NaN"},
        {"NaN", '+', "1", "NaN"},
        {"1", '-', "NaN", "NaN"},
        {"0", '*', "NaN", "NaN"},
        {"NaN", '/', "1", "NaN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a + " " + c.op + " " + c.b);
        EXPECT_EQ(text(apply(dec(c.a), c.op, dec(c.b))), c.result);
        // The operands are parsed again, and the same expected text serves both forms, so a
        // difference between the plain and the compound operator shows up as a failure of one line
        // only.
        EXPECT_EQ(text(applyInPlace(dec(c.a), c.op, dec(c.b))), c.result);
    }
}

TEST(DecimalArithmetic, DivisionUndoesMultiplicationWithWideDivisors)
{
    // Divisors above 64 bits take the long division path.
    const std::vector<std::string> divisors = {"98765432109876543210987", "3.000000000000000000001",
                                               "12345678901234567890123456789012345678", "7"};
    const Decimal factor = dec("123456789.123");
    for (const auto &divisor : divisors) {
        SCOPED_TRACE(divisor);
        // With the 38-digit divisor the exact product has 49 digits and is rounded to 38. Dividing
        // back leaves an error of about 4e-30, less than half of the quotient's last place
        // (5e-30), so rounding restores the factor exactly. The divisor 7 covers the case that
        // fits in 64 bits.
        EXPECT_EQ((factor * dec(divisor)) / dec(divisor), factor);
    }
}

// 0.01 has no finite binary form, so a double would drift here; 10000 decimal steps must reach
// exactly 100 and come back to exactly zero.
TEST(DecimalArithmetic, RepeatedSumsStayExact)
{
    Decimal sum;
    const Decimal cent = dec("0.01");
    for (int i = 0; i < 10000; ++i)
        sum += cent;
    EXPECT_EQ(text(sum), "100");
    for (int i = 0; i < 10000; ++i)
        sum -= cent;
    EXPECT_TRUE(sum.isZero());

    Decimal value = dec("1.5");
    // Left and right operand are the same object here, so an operator that wrote part of its
    // result before it had read the right side would go wrong. The values run 1.5 + 1.5 = 3, then
    // 3 × 3 = 9.
    value += value;
    EXPECT_EQ(text(value), "3");
    value *= value;
    EXPECT_EQ(text(value), "9");
}

TEST(DecimalArithmetic, NegationKeepsZeroAndNotANumber)
{
    EXPECT_EQ(text(-dec("1.5")), "-1.5");
    EXPECT_EQ(text(-dec("-1.5")), "1.5");
    // There is no negative zero: flipping the sign of zero must leave it unset. NaN likewise
    // reports neither a sign nor zero.
    EXPECT_FALSE((-Decimal()).isNegative());
    EXPECT_TRUE((-Decimal::notANumber()).isNaN());
    EXPECT_FALSE(Decimal::notANumber().isNegative());
    EXPECT_FALSE(Decimal::notANumber().isZero());
}

// Rounding

struct RoundingCase
{
    std::string value;
    // Digits kept after the decimal point; a negative scale rounds to places left of it, so -2
    // means hundreds.
    int scale;
    Mode mode;
    std::string result;
};

TEST(DecimalRounding, FollowsEachMode)
{
    // At scale -2 the unit is 100: 1234.5 is 12.345 units and gives 1200, while 1250 is 12.5
    // units, a tie, and gives 1300. Under bankers 2.665 stays at the even 2.66 and 2.675 goes to
    // the even 2.68, but 2.6651 is past the half and goes up. The row with the smallest int as
    // scale matters because negating that value overflows.
    const std::vector<RoundingCase> cases = {
        // plain: half away from zero
        {"2.675", 2, Mode::plain, "2.68"},
        {"10.005", 2, Mode::plain, "10.01"},
        {"-2.675", 2, Mode::plain, "-2.68"},
        {"2.674999", 2, Mode::plain, "2.67"},
        {"2.5", 0, Mode::plain, "3"},
        {"-2.5", 0, Mode::plain, "-3"},
        {"0.004", 2, Mode::plain, "0"},
        {"9.995", 2, Mode::plain, "10"},
        {"1234.5", -2, Mode::plain, "1200"},
        {"1250", -2, Mode::plain, "1300"},
        {repeated('9', 37) + ".9", 0, Mode::plain, "1" + repeated('0', 37)},
        // bankers: half to even, more than half away
        {"2.665", 2, Mode::bankers, "2.66"},
        {"2.675", 2, Mode::bankers, "2.68"},
        {"2.6651", 2, Mode::bankers, "2.67"},
        {"-2.665", 2, Mode::bankers, "-2.66"},
        {"-2.675", 2, Mode::bankers, "-2.68"},
        {"0.5", 0, Mode::bankers, "0"},
        {"1.5", 0, Mode::bankers, "2"},
        {"2.5", 0, Mode::bankers, "2"},
        {"-2.5", 0, Mode::bankers, "-2"},
        {"2.664", 2, Mode::bankers, "2.66"},
        // down: toward negative infinity
        {"-1.231", 2, Mode::down, "-1.24"},
        {"1.239", 2, Mode::down, "1.23"},
        {"-1.23", 2, Mode::down, "-1.23"},
        {"0.001", 2, Mode::down, "0"},
        {"-0.001", 2, Mode::down, "-0.01"},
        // up: toward positive infinity
        {"-1.239", 2, Mode::up, "-1.23"},
        {"1.231", 2, Mode::up, "1.24"},
        {"1.23", 2, Mode::up, "1.23"},
        {"0.001", 2, Mode::up, "0.01"},
        {"-0.001", 2, Mode::up, "0"},
        // Nothing to cut, or everything.
        {"1.5", 5, Mode::plain, "1.5"},
        {"1.5", std::numeric_limits<int>::max(), Mode::up, "1.5"},
        {"1.5", std::numeric_limits<int>::min(), Mode::plain, "0"},
        {"NaN", 2, Mode::plain, "NaN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value + " at " + std::to_string(c.scale) + " mode "
                     + std::to_string(int(c.mode)));
        // The result goes through text, so a carry such as 9.995 to 10.00 has to come out as "10".
        EXPECT_EQ(text(dec(c.value).rounded(c.scale, c.mode)), c.result);
    }
}

// Comparison

TEST(DecimalComparison, OrdersNumericallyWithNotANumberFirst)
{
    // Strictly ascending.
    const std::vector<Decimal> ascending = {
        Decimal::notANumber(), dec("-1e127"),  dec("-2"),
        dec("-1.5"),           dec("-1e-128"), Decimal(),
        dec("1e-128"),         dec("0.1"),     dec("0.10000000000000000000000000000000000001"),
        dec("1.4999"),         dec("1.5"),     dec("999"),
        dec("1e10"),           dec("9.9e126"), dec("1e127"),
        dec("1e164"),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(text(ascending[i]) + " vs " + text(ascending[j]));
            // The list is strictly ascending, so comparing the indices gives the expected order of
            // the values. Running over all pairs checks both directions and each value against
            // itself, including NaN, which here equals itself and sorts before everything else,
            // unlike a double.
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
}

TEST(DecimalComparison, EqualValuesWithDifferentParts)
{
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("1.50") <=> dec("1.5"), std::strong_ordering::equal);
    // 1 × 10^2 against 100 × 10^0: equality goes by the numeric value, whichever parts it was
    // built from.
    EXPECT_EQ(Decimal::fromParts(1, 2, false), Decimal(100));
    EXPECT_EQ(dec("-0"), Decimal());
    EXPECT_EQ(Decimal::notANumber(), Decimal::notANumber());
    EXPECT_NE(Decimal::notANumber(), Decimal());
    // A computed quotient must equal a parsed value that was written with a trailing zero.
    EXPECT_EQ(dec("1") / dec("4"), dec("0.250"));
}

// Conversions

TEST(DecimalConversion, FromDoubleByTheShortestText)
{
    // The digits are the fewest that read back as the same double, which is why 0.1 + 0.2 shows
    // its 0.30000000000000004. Values that fromDoubleInRange refuses get an answer here: 5e-324
    // rounds to 0, and 1e300 and the infinity become NaN.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e-7, "0.0000001"},
        {123456789.125, "123456789.125"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
        {6.983016521509962e16, "69830165215099620"}, // shortest digits, not the binary value
        {1e300, "NaN"}, // beyond the exponent range
        {5e-324, "0"},
        {std::numeric_limits<double>::infinity(), "NaN"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(text(Decimal::fromDouble(value)), expected);
    }
}

TEST(DecimalConversion, ToDoubleIsTheNearestDouble)
{
    // The shortest text identifies its double, so the round trip must be exact and EXPECT_EQ is
    // used without a tolerance. 9007199254740993 is 2^53 + 1, which a double cannot hold; the
    // literal is already 9007199254740992 when the loop sees it.
    for (double value : {0.1, -123.456, 1e-100, 1e120, 9007199254740993.0, 0.30000000000000004}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Decimal::fromDouble(value).toDouble(), value);
    }
    EXPECT_EQ((dec("1") / dec("3")).toDouble(), 1.0 / 3.0);
    EXPECT_EQ(dec("12.50").toDouble(), 12.5);
    EXPECT_EQ(dec("1e164").toDouble(), 1e164);
    EXPECT_EQ(Decimal().toDouble(), 0.0);
    // A NaN double is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(Decimal::notANumber().toDouble()));
}

TEST(DecimalConversion, ToInt64OnlyForIntegralValuesInRange)
{
    // What counts is the value, not the spelling: 12.00 and 922337203685477580.7e1 are integral,
    // 12.50 is not. The range is lopsided: 9223372036854775808 fits only with a minus sign, so
    // code that converts the magnitude first and negates afterwards would miss the smallest value.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"42", 42},
        {"-42", -42},
        {"1e3", 1000},
        {"12.00", 12},
        {"0", 0},
        {"1e-200", 0}, // rounds to zero when read
        {"12.50", std::nullopt},
        {"0.5", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", std::nullopt},
        {"922337203685477580.7e1", std::numeric_limits<std::int64_t>::max()},
        {"1e19", std::nullopt},
        {"1e100", std::nullopt},
        {"NaN", std::nullopt},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(dec(input).toInt64(), expected);
    }
}

TEST(DecimalConversion, TravelsInVariants)
{
    const QVariant stored = QVariant::fromValue(dec("12.50"));
    // Checked first because value<Decimal>() also converts, and gives a default Decimal when it
    // cannot, which would blur the cause of a failure.
    ASSERT_EQ(stored.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(stored.value<Decimal>(), dec("12.5"));
    // Variant equality is the numeric one.
    EXPECT_EQ(stored, QVariant::fromValue(dec("12.5")));
    EXPECT_NE(stored, QVariant::fromValue(dec("12.51")));
}

} // namespace
