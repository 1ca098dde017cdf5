// Money sums over a large library: Decimal against the same work in doubles, which is what
// the decimal's exactness costs.
#include "Platform/Foundation/decimal.h"
#include "support/ratio.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

using platform::Decimal;

constexpr int documentCount = 100'000;

// Amounts as documents hold them: cents and whole units mixed, some negative.
struct Amounts
{
    std::vector<Decimal> decimals;
    std::vector<double> doubles;
    std::vector<Decimal> rates;
    std::vector<double> doubleRates;
};

const Amounts &amounts()
{
    static const Amounts made = [] {
        Amounts a;
        std::mt19937 random(42);
        std::uniform_int_distribution<int> cents(-5'000, 500'000);
        std::uniform_int_distribution<int> rateDigits(9'000, 11'000);
        for (int i = 0; i < documentCount; ++i) {
            // Every fifth amount is in whole units, as read from "120" rather than "120.00".
            const int value = cents(random);
            const bool whole = i % 5 == 0;
            const int magnitude = whole ? std::abs(value / 100) : std::abs(value);
            a.decimals.push_back(Decimal::fromParts(magnitude, whole ? 0 : -2, value < 0));
            a.doubles.push_back(a.decimals.back().toDouble());
            const int rate = rateDigits(random);
            a.rates.push_back(Decimal::fromParts(rate, -4, false));
            a.doubleRates.push_back(rate / 10'000.0);
        }
        return a;
    }();
    return made;
}

void decimalSum(benchmark::State &state)
{
    const auto &values = amounts().decimals;
    for (auto _ : state) {
        Decimal sum;
        for (const Decimal &value : values)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(decimalSum);

void doubleSum(benchmark::State &state)
{
    const auto &values = amounts().doubles;
    for (auto _ : state) {
        double sum = 0;
        for (double value : values)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(doubleSum);

// Converting each amount by an exchange rate and rounding it to cents, then summing.
void decimalConvertedSum(benchmark::State &state)
{
    const auto &a = amounts();
    for (auto _ : state) {
        Decimal sum;
        for (int i = 0; i < documentCount; ++i)
            sum += (a.decimals[i] * a.rates[i]).rounded(2, Decimal::RoundingMode::plain);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(decimalConvertedSum);

void doubleConvertedSum(benchmark::State &state)
{
    const auto &a = amounts();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < documentCount; ++i)
            sum += std::round(a.doubles[i] * a.doubleRates[i] * 100) / 100;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(doubleConvertedSum);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithGoals(
        argc, argv,
        {
            {"decimal-sum", "decimalSum", "doubleSum", "<=", 20},
            {"decimal-converted-sum", "decimalConvertedSum", "doubleConvertedSum", "<=", 20},
        });
}
