#pragma once

#include "Platform/Foundation/decimal.h"
#include "Platform/Store/predicate.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

// One term of the search field's text: a word or a quoted phrase, with the domain it searches
// and the prefixes it carried.
struct SearchToken
{
    enum class Sign { plus, minus };
    // In the order in which prefixes are tried.
    enum class ComparisonOperator {
        lessThanOrEqual,
        greaterThanOrEqual,
        lessThan,
        greaterThan,
        equal
    };

    QString value; // never empty
    std::optional<QString> domain; // lower case; none searches the default fields
    bool isNegated = false;
    bool isPhrase = false;
    std::optional<ComparisonOperator> comparison;
    std::optional<Sign> sign;

    static QString rawValue(Sign sign);
    static QString rawValue(ComparisonOperator comparison);
    static std::optional<Sign> signFromRawValue(QStringView raw);
    static std::optional<ComparisonOperator> comparisonFromRawValue(QStringView raw);

    // The token of one matched piece of the text (trimmed); none for an empty remainder or the
    // dropped "/" form.
    static std::optional<SearchToken> parse(QStringView text);

    bool operator==(const SearchToken &other) const = default;
};

// The pieces of a search text in order, as the token expression cuts it.
QStringList vqSearchTokenTexts(QStringView text);

// The number a token's value stands for: blanks and apostrophes dropped, commas read as points,
// only the last point kept as decimal point; none when no number can be read.
std::optional<platform::Decimal> vqSearchNumber(QStringView value);

// Turns the search field's text into one predicate over DocumentSchema: the AND of its tokens'
// predicates. Contacts, categories and tags are looked up by title in `moc` (synchronously, on
// the calling thread, which must be the context's); without a context those terms compare
// the documents' computed titles, which suits only filtering in memory.
class SearchPredicateBuilder
{
public:
    explicit SearchPredicateBuilder(std::shared_ptr<platform::ManagedObjectContext> moc);
    virtual ~SearchPredicateBuilder() = default;

    // None for no text, a text without tokens, or tokens that yield no predicate.
    virtual std::optional<platform::Predicate> predicate(const std::optional<QString> &text);
    virtual std::optional<platform::Predicate> predicate(const SearchToken &token);
    virtual std::optional<platform::Predicate> tagPredicate(const QString &title, bool isExact);
    // The uids of the not deleted records of the entity whose title begins with (exact) or
    // contains the title, in fetch order; empty without a context, for an empty title or when
    // the fetch fails (logged).
    virtual QStringList fetchUIDs(const QString &entityName, const QString &title, bool isExact);

private:
    std::optional<platform::Predicate> numberTerm(const SearchToken &token) const;
    std::optional<platform::Predicate> textTerm(const SearchToken &token);
    std::optional<platform::Predicate> recordTerm(const QString &entityName, const QString &key,
                                                  const QString &titleKeyPath,
                                                  const SearchToken &token, bool isExact);

    std::shared_ptr<platform::ManagedObjectContext> m_moc;
};

// The two entry points for callers that hold only a text (and perhaps a context).
class QKDataSearchPredicate
{
public:
    static std::optional<platform::Predicate>
    predicateFromSearch(const std::optional<QString> &text);
    static std::optional<platform::Predicate>
    predicateFromSearch(const std::optional<QString> &text,
                        std::shared_ptr<platform::ManagedObjectContext> moc);
};
