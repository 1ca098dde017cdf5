// Parsing and canonical writing of transaction change lines, against a plain DOM parse by the
// JSON library of the same lines.
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "support/ratio.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int lineCount = 100000;

// `lines` points into the buffer of `text`, so `text` must not change once the views are made, and
// a copy of this struct would still view the original's buffer.
struct ChangeLines
{
    std::string text; // the lines, each ending in "\n"
    std::vector<std::string_view> lines;
};

std::string uid(std::mt19937_64 &random)
{
    // Exactly 32 characters, matching the modulus below, so each is equally likely and the
    // terminating null is never picked.
    static constexpr char alphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";
    std::string id(26, '0');
    for (char &c : id)
        c = alphabet[random() % 32];
    return id;
}

std::string amount(std::mt19937_64 &random)
{
    // Whole cents from 0 to 999999 keep two decimals without floating point: 1234 becomes 12.34, 5
    // becomes 0.05, and the longest result is 9999.99.
    const unsigned cents = unsigned(random() % 1000000);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u.%02u", cents / 100, cents % 100);
    return buffer;
}

const ChangeLines &changeLines()
{
    static const ChangeLines data = [] {
        ChangeLines d;
        // The fixed seed gives the same binary the same lines on every run, so results of separate
        // runs stay comparable.
        std::mt19937_64 random(20240305);
        // These go into the JSON text unescaped by the code, so they must already be valid string
        // content: the third holds backslash-quote pairs, which make the parsers handle escapes.
        const char *titles[]
            = {"Invoice 2024-0815 Bürobedarf Müller GmbH", "Receipt fuel station",
               "Hosting \\\"Pro\\\" plan / monthly", "Train ticket Berlin-München"};
        for (int i = 0; i < lineCount; ++i) {
            // Keys are written in sorted order. The date stays within 20240101 to 20240128, and
            // the break in `notes` is a backslash and an n, not a real newline, which would split
            // the line in two below.
            std::string line = "{\"_deleted\":false,\"_id\":\"" + uid(random)
                + "\",\"_type\":\"doc\",\"amount\":" + amount(random) + ",\"category\":\""
                + uid(random) + "\",\"confirmed\":" + (random() % 2 ? "true" : "false")
                + ",\"contact\":\"" + uid(random)
                + "\",\"created\":" + std::to_string(1700000000 + int(random() % 10000000))
                + ".125,\"currency\":\"EUR\",\"date\":" + std::to_string(20240101 + i % 28)
                + ",\"gross\":" + amount(random) + ",\"iban\":\"DE89370400440532013000\""
                + ",\"notes\":\"paid by card\\nsee mail\",\"star\":false,\"tags\":{\"" + uid(random)
                + "\":true,\"" + uid(random) + "\":true},\"tax\":" + amount(random)
                + ",\"title\":\"" + titles[i % 4] + "\",\"updated\":"
                + std::to_string(1710000000 + int(random() % 10000000)) + ".5}\n";
            d.text += line;
        }
        // Views are taken only after the text is complete, since appending can reallocate the
        // buffer. Every line ends in a newline, so `find` always succeeds.
        size_t start = 0;
        while (start < d.text.size()) {
            const size_t end = d.text.find('\n', start);
            d.lines.emplace_back(d.text.data() + start, end - start);
            start = end + 1;
        }
        // Returning the local elides or moves it; a move hands over the long string's heap buffer,
        // so the views stay valid.
        return d;
    }();
    return data;
}

void BM_JSONParseOurs(benchmark::State &state)
{
    const ChangeLines &data = changeLines();
    for (auto _ : state) {
        for (std::string_view line : data.lines) {
            QVariant tree = vqJSONParse(QByteArrayView(line.data(), qsizetype(line.size())));
            benchmark::DoNotOptimize(tree);
        }
    }
    // The size includes one newline per line that the parser never sees. The reference counts the
    // same bytes, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.text.size()));
}

void BM_JSONWriteOurs(benchmark::State &state)
{
    const ChangeLines &data = changeLines();
    // Parsed ahead of the timed loop, so that only the writing is measured.
    std::vector<QVariant> trees;
    trees.reserve(data.lines.size());
    for (std::string_view line : data.lines)
        trees.push_back(vqJSONParse(QByteArrayView(line.data(), qsizetype(line.size()))));
    for (auto _ : state) {
        for (const QVariant &tree : trees) {
            QByteArray text = vqJSONData(tree);
            benchmark::DoNotOptimize(text);
        }
    }
    // Counts the bytes of the source lines, not of the text written.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.text.size()));
}

void BM_JSONParseReference(benchmark::State &state)
{
    const ChangeLines &data = changeLines();
    for (auto _ : state) {
        for (std::string_view line : data.lines) {
            nlohmann::json dom = nlohmann::json::parse(line.begin(), line.end());
            benchmark::DoNotOptimize(dom);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.text.size()));
}

// The minimum time appears in the reported name as `min_time:2.000`, which the goal in `main` has
// to repeat exactly.
BENCHMARK(BM_JSONParseOurs)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JSONWriteOurs)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JSONParseReference)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    // This call also builds the lines before any benchmark starts, keeping their generation out of
    // the timings.
    std::printf("%d change lines, %zu bytes\n", lineCount, changeLines().text.size());
    // Only parsing has a goal; the writing benchmark is run without one.
    return bench::runWithGoals(argc, argv,
                               {{"json-parse", "BM_JSONParseOurs/min_time:2.000",
                                 "BM_JSONParseReference/min_time:2.000", ">=", 0.5, true}});
}
