/*
 * Both entry points go through compiledPattern, which takes an ICU pattern from a small per-thread
 * list or compiles and adds it. regexMatches then makes a new matcher for the text at hand, while
 * isValidRegularExpression only asks whether the pattern compiled. As the list is thread_local, it
 * needs no lock.
 */
#include "Platform/Store/regex-match.h"

#include "Platform/Store/icu-text.h"

#include <deque>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

constexpr int32_t matchStepLimit = 2000;
constexpr size_t cachedPatterns = 16;

struct CachedPattern
{
    QString pattern;
    bool caseInsensitive;
    std::unique_ptr<icu::RegexPattern> compiled; // null: the pattern does not compile
};

// The result borrows the characters without copying them, so the text must outlive it and any
// matcher that reads it.
icu::UnicodeString aliasOf(QStringView text)
{
    return icu::UnicodeString(false, icuUnits(text), int32_t(text.size()));
}

// The pointer belongs to the cache: use it before the next call on this thread, which may drop the
// entry. A hit does not move an entry, so the one added first goes first.
const icu::RegexPattern *compiledPattern(QStringView pattern, bool caseInsensitive)
{
    thread_local std::deque<CachedPattern> cache;
    for (const CachedPattern &entry : cache) {
        if (entry.caseInsensitive == caseInsensitive && entry.pattern == pattern)
            return entry.compiled.get();
    }
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(icuUnits(pattern), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        source, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    // A failed pattern is kept as null, so asking for it again does not compile it again.
    if (U_FAILURE(status))
        compiled.reset();
    if (cache.size() >= cachedPatterns)
        cache.pop_front();
    cache.push_back({pattern.toString(), caseInsensitive, std::move(compiled)});
    return cache.back().compiled.get();
}

} // namespace

std::optional<bool> regexMatches(QStringView pattern, QStringView text, bool caseInsensitive)
{
    const icu::RegexPattern *compiled = compiledPattern(pattern, caseInsensitive);
    if (!compiled)
        return std::nullopt;
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    matcher->setTimeLimit(matchStepLimit, status);
    const bool matched = matcher->matches(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return matched;
}

bool isValidRegularExpression(QStringView pattern)
{
    return compiledPattern(pattern, false) != nullptr;
}

} // namespace platform
