/*
 * Turns the text of the search field into one predicate for the store. The text is cut into
 * pieces, SearchToken::parse() splits each piece into comparison, sign, domain and value, and
 * SearchPredicateBuilder makes an amount term, a text term or both from it. The terms of one token
 * are joined by OR, the tokens by AND. With a context, names of contacts, categories and tags are
 * first looked up as uids, so that the final predicate compares stored fields only; without one,
 * contacts and categories are compared through title key paths and tags are left out.
 */
#include "Lists/search-predicate.h"

#include "Database/CoreData/core-data-error.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/fetch-request.h"
#include "Platform/Store/managed-object-context.h"

#include <QRegularExpression>
#include <array>

namespace {

using Predicate = platform::Predicate;

// A number after white space (optional operator and sign), or a word: optional sign, optional
// domain with its colon, then a quoted phrase or a run of non-blanks. Compiled once.
const QRegularExpression &tokenExpression()
{
    // The extended syntax ignores the line breaks inside the pattern. The number branch needs
    // white space in front, so a number at the very start of the text is taken by the word branch.
    static const QRegularExpression expression(
        QStringLiteral("(?:$|\\s)\n"
                       "((<=|>=|<|>|=)?\\s*(\\+|\\-)?\\s*[0-9\\.\\,]+)|\n"
                       "((\\+|\\-)?\n"
                       "([a-z]+:)?\n"
                       "((\\\"([^\\\"]*)\\\")|\n"
                       "([^\\s]+)))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::ExtendedPatternSyntaxOption
            | QRegularExpression::MultilineOption);
    Q_ASSERT(expression.isValid());
    return expression;
}

// The two-character operators must come first, because parse() takes the first one that fits: with
// "<" ahead, "<=5" would be read as "<" followed by "=5".
constexpr std::array comparisonOrder {
    SearchToken::ComparisonOperator::lessThanOrEqual,
    SearchToken::ComparisonOperator::greaterThanOrEqual,
    SearchToken::ComparisonOperator::lessThan,
    SearchToken::ComparisonOperator::greaterThan,
    SearchToken::ComparisonOperator::equal,
};

const QString contactMarker = QStringLiteral("__contact__");
const QString categoryMarker = QStringLiteral("__category__");
const QString tagsMarker = QStringLiteral("__tags__");

// The fields a domain searches; the first prefix that matches decides.
QStringList fieldsForDomain(const std::optional<QString> &domain)
{
    // Without a domain every searchable field is tried, and as there are several, textTerm() looks
    // for the value anywhere in them.
    if (!domain)
        return {QStringLiteral("content"),
                QStringLiteral("notes"),
                QStringLiteral("title"),
                QStringLiteral("name"),
                QStringLiteral("currencyCode"),
                contactMarker,
                categoryMarker,
                tagsMarker};
    struct Rule
    {
        QStringList prefixes;
        QString field;
    };
    // Prefixes allow short forms: "ca", "cat" and "category" all reach the categories, "co" and
    // "contact" the contacts. They are lower case, which works because parse() lowers the domain.
    static const std::array rules {
        Rule {{QStringLiteral("id"), QStringLiteral("uid")}, QStringLiteral("uid")},
        Rule {{QStringLiteral("ca")}, categoryMarker},
        Rule {{QStringLiteral("p"), QStringLiteral("co")}, contactMarker},
        Rule {{QStringLiteral("t")}, tagsMarker},
    };
    for (const Rule &rule : rules) {
        for (const QString &prefix : rule.prefixes) {
            if (domain->startsWith(prefix))
                return {rule.field};
        }
    }
    // An unknown domain searches no field, so its token adds no condition.
    return {};
}

// Expects at least one term; the callers check for an empty list first.
Predicate orOf(const QList<Predicate> &terms)
{
    return terms.size() == 1 ? terms.first() : Predicate::orPredicate(terms);
}

Predicate textComparison(const QString &key, const QString &value, bool isExact)
{
    // "Exact" means from the beginning of the field, not equal to it. Both forms ignore case and
    // accents.
    return Predicate::fromFormat(isExact ? u"%K BEGINSWITH[cd] %@" : u"%K CONTAINS[cd] %@",
                                 {key, value});
}

} // namespace

QString SearchToken::rawValue(Sign sign)
{
    return sign == Sign::plus ? QStringLiteral("+") : QStringLiteral("-");
}

QString SearchToken::rawValue(ComparisonOperator comparison)
{
    switch (comparison) {
    case ComparisonOperator::lessThanOrEqual:
        return QStringLiteral("<=");
    case ComparisonOperator::greaterThanOrEqual:
        return QStringLiteral(">=");
    case ComparisonOperator::lessThan:
        return QStringLiteral("<");
    case ComparisonOperator::greaterThan:
        return QStringLiteral(">");
    case ComparisonOperator::equal:
        break;
    }
    // The texts double as operators in the format string of numberTerm(), so they must stay valid
    // predicate syntax.
    return QStringLiteral("==");
}

std::optional<SearchToken::Sign> SearchToken::signFromRawValue(QStringView raw)
{
    for (Sign sign : {Sign::plus, Sign::minus}) {
        if (raw == rawValue(sign))
            return sign;
    }
    return std::nullopt;
}

std::optional<SearchToken::ComparisonOperator> SearchToken::comparisonFromRawValue(QStringView raw)
{
    // Compares the whole text, unlike parse(), which looks at the beginning: "<=5" gives no
    // operator here.
    for (ComparisonOperator comparison : comparisonOrder) {
        if (raw == rawValue(comparison))
            return comparison;
    }
    return std::nullopt;
}

// Takes the parts off the front in a fixed order: comparison, sign, then a quoted phrase or a
// domain with its value. For -contact:"Miller" this gives a negated token with the domain
// "contact" and the value Miller.
std::optional<SearchToken> SearchToken::parse(QStringView text)
{
    SearchToken token;
    QString rest = text.toString();
    for (ComparisonOperator comparison : comparisonOrder) {
        if (rest.startsWith(rawValue(comparison))) {
            token.comparison = comparison;
            rest.remove(0, rawValue(comparison).size());
            break;
        }
    }
    if (rest.startsWith(u'+')) {
        token.sign = Sign::plus;
        rest.remove(0, 1);
    } else if (rest.startsWith(u'-')) {
        token.sign = Sign::minus;
        token.isNegated = true;
        rest.remove(0, 1);
    }
    bool shorthands = true;
    if (rest.startsWith(u'"')) {
        token.isPhrase = true;
        // A phrase is text, so an operator in front of it has no meaning and is dropped.
        token.comparison.reset();
        rest.remove(0, 1);
        if (rest.endsWith(u'"'))
            rest.chop(1);
    } else {
        // A word that begins with a slash is not searched for.
        if (rest.startsWith(u'/'))
            return std::nullopt;
        // Only the first colon splits, and both sides need text: "id:01ab" gives domain and value,
        // while "note:" and ":x" remain whole words.
        const qsizetype colon = rest.indexOf(u':');
        if (colon >= 0) {
            const QString head = rest.left(colon);
            const QString tail = rest.mid(colon + 1);
            if (!head.isEmpty() && !tail.isEmpty()) {
                token.domain = head.toLower();
                rest = tail;
                // The quotes are removed but isPhrase stays false; the domain alone already keeps
                // numberTerm() away.
                if (rest.startsWith(u'"')) {
                    rest.remove(0, 1);
                    if (rest.endsWith(u'"'))
                        rest.chop(1);
                }
                // After a written domain a leading mark belongs to the value, so "tag:#a" looks
                // for "#a".
                shorthands = false;
            }
        }
    }
    if (shorthands && !rest.isEmpty()) {
        // The names are chosen to fit the prefixes in fieldsForDomain(): "tag" is caught by "t",
        // "contact" by "co", "category" by "ca". The marks also work inside a quoted phrase, so a
        // tag title with blanks can be searched.
        static const std::array<std::pair<QChar, const char *>, 4> table {{
            {u'#', "tag"},
            {u'@', "contact"},
            {u'$', "category"},
            {QChar(0x00A7), "uid"},
        }};
        for (const auto &[mark, domain] : table) {
            if (rest.at(0) == mark) {
                token.domain = QString::fromLatin1(domain);
                rest.remove(0, 1);
                break;
            }
        }
    }
    // Nothing is left of pieces such as a lone sign, a lone mark or empty quotes.
    if (rest.isEmpty())
        return std::nullopt;
    token.value = rest;
    return token;
}

QStringList vqSearchTokenTexts(QStringView text)
{
    QStringList pieces;
    QRegularExpressionMatchIterator matches = tokenExpression().globalMatch(text);
    while (matches.hasNext()) {
        // The whole match includes the white space that the number branch needs in front, which is
        // why it is trimmed here.
        const QRegularExpressionMatch match = matches.next();
        // Trim blanks but keep line breaks, as the token expression's caller always has.
        QStringView piece = match.capturedView(0);
        const auto isBlank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
        while (!piece.isEmpty() && isBlank(piece.front()))
            piece = piece.mid(1);
        while (!piece.isEmpty() && isBlank(piece.back()))
            piece.chop(1);
        if (!piece.isEmpty())
            pieces.append(piece.toString());
    }
    return pieces;
}

// Accepts amounts as people write them: the last comma or point is the decimal separator and the
// earlier ones are dropped. "1.234.567,80" gives 1234567.80 and "1'234,50" gives 1234.50, but
// "1.234" stays 1.234 and does not become 1234.
std::optional<platform::Decimal> vqSearchNumber(QStringView value)
{
    QString text = value.toString();
    text.remove(u' ');
    text.remove(u'\'');
    text.replace(u',', u'.');
    QStringList parts = text.split(u'.');
    if (parts.size() >= 2) {
        const QString last = parts.takeLast();
        text = parts.join(QString()) + u'.' + last;
    }
    // Not anchored, so the first number inside a word counts: "12ab" gives 12.
    static const QRegularExpression number(QStringLiteral("[\\+\\-]?[\\d\\.]+"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::optional<platform::Decimal> decimal = platform::Decimal::fromString(match.capturedView());
    if (!decimal || decimal->isNaN())
        return std::nullopt;
    return decimal;
}

SearchPredicateBuilder::SearchPredicateBuilder(std::shared_ptr<platform::ManagedObjectContext> moc)
    : m_moc(std::move(moc))
{ }

std::optional<Predicate> SearchPredicateBuilder::predicate(const std::optional<QString> &text)
{
    // No predicate means no filter, as opposed to a filter that admits nothing.
    if (!text || text->isEmpty())
        return std::nullopt;
    QList<SearchToken> tokens;
    for (const QString &piece : vqSearchTokenTexts(*text)) {
        if (std::optional<SearchToken> token = SearchToken::parse(piece))
            tokens.append(*token);
    }
    vqLog().debug(
        QStringLiteral("#search Parsed %1 tokens from '%2'").arg(tokens.size()).arg(*text));
    QList<Predicate> predicates;
    // Tokens that yield no term are passed over; the others must all hold for a document.
    for (const SearchToken &token : std::as_const(tokens)) {
        if (std::optional<Predicate> part = predicate(token))
            predicates.append(*part);
    }
    if (predicates.isEmpty()) {
        vqLog().debug(QStringLiteral("#search No predicates generated"));
        return std::nullopt;
    }
    const Predicate result
        = predicates.size() == 1 ? predicates.first() : Predicate::andPredicate(predicates);
    vqLog().debug(QStringLiteral("#search Generated predicate: ") + result.predicateFormat());
    return result;
}

std::optional<Predicate> SearchPredicateBuilder::numberTerm(const SearchToken &token) const
{
    // A domain names the fields to search; amounts are not among them ("id:01ab" is a uid,
    // not the amounts from 1 to 2).
    if (token.isPhrase || token.domain)
        return std::nullopt;
    const std::optional<platform::Decimal> number = vqSearchNumber(token.value);
    // Zero and negative values yield no amount term, so such a token is searched as text only.
    if (!number || !(number->toDouble() > 0))
        return std::nullopt;
    // Chooses between a comparison and a range. A written operator is used as it is, and a value
    // with decimals but no operator must match exactly: "12,50" means == 12.50. A whole number
    // leaves `op` empty and becomes a range.
    QString op;
    if (token.value.contains(u'.'))
        op = SearchToken::rawValue(
            token.comparison.value_or(SearchToken::ComparisonOperator::equal));
    else if (token.comparison)
        op = SearchToken::rawValue(*token.comparison);
    else if (token.value.contains(u','))
        op = QStringLiteral("==");
    const QVariant n = QVariant::fromValue(*number);
    // "12" finds amounts from 12 up to but not including 13, in gross or in amount. Missing and
    // zero amounts are ruled out explicitly, because "<100" would otherwise also list the
    // documents with amount zero.
    Predicate term = op.isEmpty()
        ? Predicate::fromFormat(
            u"((gross <> nil AND gross <> 0 AND gross >= %@ AND gross < %@) OR "
            u"(amount <> nil AND amount <> 0 AND amount >= %@ AND amount < %@))",
            {n, QVariant::fromValue(*number + platform::Decimal::one()), n,
             QVariant::fromValue(*number + platform::Decimal::one())})
        : Predicate::fromFormat(QStringLiteral("(gross <> nil AND gross <> 0 AND gross %1 %@) OR "
                                               "(amount <> nil AND amount <> 0 AND amount %1 %@)")
                                    .arg(op),
                                {n, n});
    // A sign narrows the amounts by credit: "+12" asks for credit == TRUE together with the range
    // from 12 to 13.
    if (token.sign) {
        const Predicate credit = Predicate::fromFormat(
            token.sign == SearchToken::Sign::plus ? u"credit == TRUE" : u"credit <> TRUE");
        term = Predicate::andPredicate({credit, term});
    }
    return term;
}

std::optional<Predicate> SearchPredicateBuilder::predicate(const SearchToken &token)
{
    QList<Predicate> terms;
    bool withText = true;
    if (std::optional<Predicate> number = numberTerm(token)) {
        terms.append(*number);
        // A plain "12" may be an amount or part of a text, so both are searched. With an operator
        // or sign it can only be meant as an amount. Tokens without an amount term, such as
        // "+foo", keep their text search.
        withText = !token.sign && !token.comparison;
    }
    if (withText) {
        if (std::optional<Predicate> text = textTerm(token))
            terms.append(*text);
    }
    if (terms.isEmpty())
        return std::nullopt;
    const Predicate combined = orOf(terms);
    // The negation encloses the whole OR, so "-foo" admits only documents in which none of the
    // searched fields matches.
    return token.isNegated ? Predicate::notPredicate(combined) : combined;
}

std::optional<Predicate> SearchPredicateBuilder::textTerm(const SearchToken &token)
{
    const QStringList fields = fieldsForDomain(token.domain);
    // A domain leads to exactly one field, and there the value must match from the beginning:
    // "contact:mil" finds titles starting with "mil", while plain "mil" is found anywhere.
    const bool isExact = fields.size() == 1;
    QList<Predicate> terms;
    for (const QString &field : fields) {
        std::optional<Predicate> term;
        if (field == contactMarker)
            term = recordTerm(QStringLiteral("ContactSchema"), QStringLiteral("contact"),
                              QStringLiteral("vqContactTitle"), token, isExact);
        else if (field == categoryMarker)
            term = recordTerm(QStringLiteral("CategorySchema"), QStringLiteral("category"),
                              QStringLiteral("vqCategoryTitle"), token, isExact);
        else if (field == tagsMarker)
            term = tagPredicate(token.value, isExact);
        else
            term = textComparison(field, token.value, isExact);
        // A field without a term is left out and the remaining fields decide.
        if (term)
            terms.append(*term);
    }
    if (terms.isEmpty())
        return std::nullopt;
    return orOf(terms);
}

std::optional<Predicate> SearchPredicateBuilder::recordTerm(const QString &entityName,
                                                            const QString &key,
                                                            const QString &titleKeyPath,
                                                            const SearchToken &token, bool isExact)
{
    // Without a context no uids can be looked up, so the title is compared through the document's
    // own key path.
    if (!m_moc)
        return textComparison(titleKeyPath, token.value, isExact);
    // The matching uids are fetched now and written into the predicate. A contact or category
    // renamed or added later is not considered until the predicate is built again.
    const QStringList uids = fetchUIDs(entityName, token.value, isExact);
    if (uids.isEmpty())
        return std::nullopt;
    // A single uid needs only an equality; several are passed as one constant list for IN instead
    // of a long chain of ORs.
    if (uids.size() == 1)
        return Predicate::fromFormat(u"%K == %@", {key, uids.first()});
    return Predicate::comparison(
        platform::Expression::keyPath(key), Predicate::Operator::in,
        platform::Expression::constant(QVariant(QVariantList(uids.begin(), uids.end()))));
}

std::optional<Predicate> SearchPredicateBuilder::tagPredicate(const QString &title, bool isExact)
{
    // There is no title key path to fall back on here: without a context the list is empty and
    // tags take no part in the search.
    const QStringList uids = fetchUIDs(QStringLiteral("TagSchema"), title, isExact);
    if (uids.isEmpty())
        return std::nullopt;
    QList<Predicate> terms;
    // Looks for the text of an enabled entry in the stored JSON, for uid ab1 the piece "ab1":true.
    // The quotes keep it from matching the end of a longer uid, and the search depends on the JSON
    // having no blank after the colon.
    for (const QString &uid : uids)
        terms.append(Predicate::fromFormat(u"tagsJson CONTAINS %@",
                                           {QStringLiteral("\"%1\":true").arg(uid)}));
    return orOf(terms);
}

QStringList SearchPredicateBuilder::fetchUIDs(const QString &entityName, const QString &title,
                                              bool isExact)
{
    if (!m_moc || title.isEmpty())
        return {};
    platform::FetchRequest request(entityName);
    // Only the uid column is read, as dictionaries, so no contact, category or tag records are
    // created for a search.
    request.setResultType(platform::FetchRequest::ResultType::dictionary);
    request.setPropertiesToFetch({QStringLiteral("uid")});
    request.setPredicate(Predicate::fromFormat(isExact
                                                   ? u"deleted_ <> TRUE AND title BEGINSWITH[cd] %@"
                                                   : u"deleted_ <> TRUE AND title CONTAINS[cd] %@",
                                               {title}));
    QStringList uids;
    try {
        for (const QVariantMap &row : m_moc->execute(request).dictionaries) {
            const QVariant uid = row.value(QStringLiteral("uid"));
            // Rows whose uid is null or not a string are skipped, since they could not be
            // compared.
            if (uid.typeId() == QMetaType::QString)
                uids.append(uid.toString());
        }
    } catch (const std::exception &e) {
        vqLog().error(QStringLiteral("Error fetching UIDs for %1: %2")
                          .arg(entityName, vqErrorLocalizedDescription(e)));
        // A failed lookup counts as no match, so the search goes on with its other fields.
        return {};
    }
    return uids;
}

std::optional<Predicate>
QKDataSearchPredicate::predicateFromSearch(const std::optional<QString> &text)
{
    // For callers without a context.
    return SearchPredicateBuilder(nullptr).predicate(text);
}

std::optional<Predicate>
QKDataSearchPredicate::predicateFromSearch(const std::optional<QString> &text,
                                           std::shared_ptr<platform::ManagedObjectContext> moc)
{
    // Each call uses a new builder, so the uids are looked up afresh.
    return SearchPredicateBuilder(std::move(moc)).predicate(text);
}
