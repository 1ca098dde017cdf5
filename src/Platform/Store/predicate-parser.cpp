// Reading the platform's predicate format text into a Predicate.
#include "Platform/Foundation/decimal.h"
#include "Platform/Store/predicate-error.h"
#include "Platform/Store/predicate-syntax.h"
#include "Platform/Store/predicate.h"
#include "Platform/Store/value-comparison.h"

#include <QDateTime>
#include <cmath>
#include <vector>

namespace platform {

namespace {

using Code = PredicateError::Code;

// The lexer does not tell keywords from keys: both are `word`, and the parser decides by the place
// in the text. Comparison symbols share one type as well and differ by their text.
enum class TokenType {
    end,
    leftParen,
    rightParen,
    leftBrace,
    rightBrace,
    leftBracket,
    rightBracket,
    comma,
    dot,
    minus,
    comparison, // ==, =, !=, <>, <, <=, =<, >, >=, =>
    bang,
    andAnd,
    orOr,
    word, // identifier or keyword; `escaped` when written with "#"
    string,
    number,
    valueArgument, // %@
    keyArgument, // %K
    integerArgument, // %d, %i, %ld, %lld, %u, …
    realArgument, // %f, %lf, %g, %e
    variable, // $name
};

// Position and length cover the source as written, with quotes or a leading '#', so that messages
// can quote it; text holds the decoded value. The source 'a\n' has length 5 but a text of two
// characters.
struct Token
{
    TokenType type = TokenType::end;
    qsizetype position = 0;
    qsizetype length = 0;
    QString text; // word, variable name, string value, comparison symbol
    // Set for number tokens only: a qint64, or a double for a literal with a fraction or exponent
    // or one too large for qint64.
    QVariant number;
    bool escaped = false;
};

[[noreturn]] void fail(Code code, const QString &message, qsizetype position)
{
    throw PredicateError(code, message, position);
}

// ASCII letters only. A key with other letters cannot be written in the format text; outside
// quotes such a letter ends in unexpectedCharacter.
bool isWordStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// QChar::isDigit() would also accept the digits of other scripts, so the range is spelled out.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c)
{
    return isWordStart(c) || isDigit(c);
}

// Splits the whole text in one pass, before any parsing, so a bad character near the end is
// reported ahead of a grammar error near the start. It holds only a view: the text must outlive
// the lexer.
class Lexer
{
public:
    explicit Lexer(QStringView text) : m_text(text) { }

    // The result ends with exactly one end token and is therefore never empty. Parser relies on
    // this to look at the current token without a bounds check.
    std::vector<Token> tokens()
    {
        std::vector<Token> result;
        for (;;) {
            skipBlanks();
            Token token = next();
            const bool atEnd = token.type == TokenType::end;
            result.push_back(std::move(token));
            if (atEnd)
                return result;
        }
    }

private:
    // Past the end this gives a null QChar, which is neither digit, letter nor symbol, so callers
    // can look ahead without checking the length.
    QChar peek(qsizetype offset = 0) const
    {
        const qsizetype at = m_pos + offset;
        return at < m_text.size() ? m_text[at] : QChar();
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // Call it after m_pos has moved past the token, since the length is taken from m_pos.
    Token make(TokenType type, qsizetype start, QString text = {})
    {
        Token token;
        token.type = type;
        token.position = start;
        token.length = m_pos - start;
        token.text = std::move(text);
        return token;
    }

    Token next()
    {
        const qsizetype start = m_pos;
        if (m_pos >= m_text.size())
            return make(TokenType::end, start);
        const QChar c = m_text[m_pos];
        switch (c.unicode()) {
        case u'(':
            return single(TokenType::leftParen);
        case u')':
            return single(TokenType::rightParen);
        case u'{':
            return single(TokenType::leftBrace);
        case u'}':
            return single(TokenType::rightBrace);
        case u'[':
            return single(TokenType::leftBracket);
        case u']':
            return single(TokenType::rightBracket);
        case u',':
            return single(TokenType::comma);
        case u'.':
            return single(TokenType::dot);
        case u'-':
            // The sign is a token of its own, so "-5" is a minus and a number; parseExpression()
            // joins them.
            return single(TokenType::minus);
        case u'\'':
        case u'"':
            return quoted(c);
        case u'%':
            return argument();
        case u'$':
            return variable();
        case u'#':
            return escapedWord();
        case u'&':
        case u'|':
            if (peek(1) == c) {
                m_pos += 2;
                return make(c == u'&' ? TokenType::andAnd : TokenType::orOr, start);
            }
            // A lone '&' or '|' leaves the switch and fails below as an unexpected character.
            break;
        case u'!':
            if (peek(1) == u'=')
                return symbol(2);
            ++m_pos;
            return make(TokenType::bang, start);
        case u'=':
            // Two-character symbols are tried first; otherwise "a =< 3" would give "=" and then a
            // stray "<".
            return symbol(peek(1) == u'=' || peek(1) == u'<' || peek(1) == u'>' ? 2 : 1);
        case u'<':
            return symbol(peek(1) == u'=' || peek(1) == u'>' ? 2 : 1);
        case u'>':
            return symbol(peek(1) == u'=' ? 2 : 1);
        default:
            if (isDigit(c))
                return number();
            if (isWordStart(c))
                return word(start, false);
        }
        fail(Code::unexpectedCharacter,
             QStringLiteral("Unexpected character '%1'").arg(m_text.sliced(start, 1)), start);
    }

    Token single(TokenType type)
    {
        ++m_pos;
        return make(type, m_pos - 1);
    }

    Token symbol(qsizetype length)
    {
        const qsizetype start = m_pos;
        m_pos += length;
        return make(TokenType::comparison, start, m_text.sliced(start, length).toString());
    }

    // `start` may lie one before the word, at a '#' or '$': for "#order" the length is 6 and the
    // text is "order". Callers have checked that a word starts at m_pos, so the text is not empty.
    Token word(qsizetype start, bool escaped)
    {
        const qsizetype wordStart = m_pos;
        while (m_pos < m_text.size() && isWordChar(m_text[m_pos]))
            ++m_pos;
        Token token
            = make(TokenType::word, start, m_text.sliced(wordStart, m_pos - wordStart).toString());
        token.escaped = escaped;
        return token;
    }

    Token escapedWord()
    {
        const qsizetype start = m_pos++;
        if (!isWordStart(peek()))
            fail(Code::unexpectedCharacter, QStringLiteral("'#' must precede a key"), start);
        return word(start, true);
    }

    Token variable()
    {
        const qsizetype start = m_pos++;
        if (!isWordStart(peek()))
            fail(Code::unexpectedCharacter, QStringLiteral("'$' must precede a variable name"),
                 start);
        Token token = word(start, false);
        token.type = TokenType::variable;
        return token;
    }

    // Only the quote that opened the text closes it, so "it's" needs no escape inside double
    // quotes.
    Token quoted(QChar quote)
    {
        const qsizetype start = m_pos++;
        QString value;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == quote)
                return make(TokenType::string, start, value);
            if (c != u'\\') {
                value += c;
                continue;
            }
            const qsizetype escapeAt = m_pos - 1;
            // A backslash as the last character escapes nothing; leaving the loop reports the text
            // as unterminated.
            if (m_pos >= m_text.size())
                break;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case u'n':
                value += u'\n';
                break;
            case u'r':
                value += u'\r';
                break;
            case u't':
                value += u'\t';
                break;
            case u'0':
                value += QChar(0);
                break;
            case u'\\':
            case u'\'':
            case u'"':
                value += e;
                break;
            case u'u': {
                bool ok = false;
                const ushort unit
                    = m_pos + 4 <= m_text.size() ? m_text.sliced(m_pos, 4).toUShort(&ok, 16) : 0;
                if (!ok)
                    fail(Code::invalidEscape, QStringLiteral("Invalid \\u escape"), escapeAt);
                value += QChar(unit);
                m_pos += 4;
                break;
            }
            default:
                fail(Code::invalidEscape, QStringLiteral("Unknown escape '\\%1'").arg(e), escapeAt);
            }
        }
        fail(Code::unterminatedString, QStringLiteral("Unterminated string"), start);
    }

    // Reads an unsigned literal: one with a base prefix, a decimal integer, or a real with a
    // fraction, an exponent or both.
    Token number()
    {
        const qsizetype start = m_pos;
        Token token;
        if (peek() == u'0'
            && (peek(1) == u'x' || peek(1) == u'X' || peek(1) == u'b' || peek(1) == u'B'
                || peek(1) == u'o' || peek(1) == u'O')) {
            const QChar prefix = peek(1).toLower();
            // 0x1F reads as 31, 0b101 as 5 and 0o17 as 15.
            const int base = prefix == u'x' ? 16 : (prefix == u'b' ? 2 : 8);
            m_pos += 2;
            const qsizetype digitsStart = m_pos;
            // Takes all word characters, not just digits of the base, so that "0b12" fails as one
            // bad number instead of splitting into two tokens. A prefixed value beyond qint64
            // fails too; it has no fallback to double.
            while (m_pos < m_text.size() && isWordChar(m_text[m_pos]))
                ++m_pos;
            bool ok = false;
            const qint64 value
                = m_text.sliced(digitsStart, m_pos - digitsStart).toLongLong(&ok, base);
            if (!ok)
                fail(Code::invalidNumber, QStringLiteral("Invalid number"), start);
            token = make(TokenType::number, start);
            token.number = value;
            return token;
        }
        bool real = false;
        while (isDigit(peek()))
            ++m_pos;
        // The dot belongs to the number only when a digit follows; in "1.x" it becomes a token of
        // its own.
        if (peek() == u'.' && isDigit(peek(1))) {
            real = true;
            ++m_pos;
            while (isDigit(peek()))
                ++m_pos;
        }
        if (peek() == u'e' || peek() == u'E') {
            const qsizetype exponentSign = (peek(1) == u'+' || peek(1) == u'-') ? 1 : 0;
            // Without a digit after it the 'e' is not consumed, and the check below then refuses
            // "2e" or "2e+" as a whole.
            if (isDigit(peek(1 + exponentSign))) {
                real = true;
                m_pos += 1 + exponentSign;
                while (isDigit(peek()))
                    ++m_pos;
            }
        }
        // Makes "12abc" an error at the number rather than the number 12 followed by the word abc.
        if (isWordChar(peek()))
            fail(Code::invalidNumber, QStringLiteral("Invalid number"), start);
        const QStringView digits = m_text.sliced(start, m_pos - start);
        token = make(TokenType::number, start);
        bool ok = false;
        // Integers are tried as qint64 first to stay exact. One that does not fit, such as
        // 9223372036854775808, goes on as a double and may lose its last digits.
        if (!real) {
            const qint64 value = digits.toLongLong(&ok);
            if (ok) {
                token.number = value;
                return token;
            }
        }
        const double value = digits.toDouble(&ok);
        // Refuses a literal beyond the range of double, such as 1e999.
        if (!ok || !std::isfinite(value))
            fail(Code::invalidNumber, QStringLiteral("Invalid number"), start);
        token.number = value;
        return token;
    }

    // Reads a printf-like specifier. It takes no argument itself; the parser does that when it
    // reaches the token.
    Token argument()
    {
        const qsizetype start = m_pos++;
        const QChar c = peek();
        if (c == u'@' || c == u'K') {
            ++m_pos;
            return make(c == u'@' ? TokenType::valueArgument : TokenType::keyArgument, start);
        }
        // Length modifiers are skipped in any number and combination and have no effect, as the
        // argument is a QVariant that knows its own type: %d and %lld are the same.
        while (QStringView(u"hlqLzjt").contains(peek()))
            ++m_pos;
        const QChar conversion = peek();
        if (QStringView(u"diu").contains(conversion)) {
            ++m_pos;
            return make(TokenType::integerArgument, start);
        }
        if (QStringView(u"feEgGF").contains(conversion)) {
            ++m_pos;
            return make(TokenType::realArgument, start);
        }
        fail(Code::invalidFormatSpecifier, QStringLiteral("Unknown format specifier"), start);
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

// Recursive descent with one method per level: OR binds loosest, then AND, then NOT, then a
// comparison or parentheses. "a = 1 OR b = 2 AND NOT c = 3" reads as a = 1 OR (b = 2 AND (NOT c =
// 3)). Methods look at current() and step over a token only once they accept it; errors leave as
// PredicateError through fail().
class Parser
{
public:
    Parser(QStringView text, const QVariantList &arguments)
        : m_text(text), m_tokens(Lexer(text).tokens()), m_arguments(arguments)
    { }

    // Meant for one call per parser, as the token and argument positions are not reset.
    Predicate parse()
    {
        Predicate predicate = parseOr();
        // parseOr() stops at the first token it cannot use, so "a = 1 b" would otherwise pass with
        // the rest ignored.
        if (current().type != TokenType::end)
            unexpected();
        // Surplus arguments are known only now, so the error points to the end of the text.
        if (m_argumentIndex < m_arguments.size()) {
            fail(Code::unusedArgument,
                 QStringLiteral("%1 arguments given, %2 used")
                     .arg(m_arguments.size())
                     .arg(m_argumentIndex),
                 m_text.size());
        }
        return predicate;
    }

private:
    // Deeper nesting than any real predicate; keeps hostile input from exhausting the stack.
    static constexpr int maxDepth = 200;

    // Counts the levels of parseOr(), parseNot() and parseExpression(). A pair of parentheses
    // costs two, a NOT or a nested brace one: 98 pairs around a simple comparison reach 2 * 99 + 1
    // = 199 and pass, 99 pairs reach 201 and fail. If the constructor throws, the destructor does
    // not run and the count stays raised, which has no effect because the exception ends the
    // parse.
    struct DepthGuard
    {
        DepthGuard(Parser &parser) : parser(parser)
        {
            if (++parser.m_depth > maxDepth)
                fail(Code::unexpectedToken, QStringLiteral("Predicate nested too deeply"),
                     parser.current().position);
        }
        ~DepthGuard() { --parser.m_depth; }
        Parser &parser;
    };

    const Token &current() const { return m_tokens[m_index]; }
    const Token &peekToken(size_t offset = 1) const
    {
        return m_tokens[std::min(m_index + offset, m_tokens.size() - 1)];
    }
    // Returns the token stepped over. It stays on the end token, so m_index remains valid however
    // often it is called.
    const Token &advance() { return m_tokens[m_index < m_tokens.size() - 1 ? m_index++ : m_index]; }

    // Keywords match in any case, but not after '#': "and" is the operator, "#and" a key of that
    // name.
    bool isKeyword(const Token &token, QStringView keyword) const
    {
        return token.type == TokenType::word && !token.escaped
            && token.text.compare(keyword, Qt::CaseInsensitive) == 0;
    }
    bool atKeyword(QStringView keyword) const { return isKeyword(current(), keyword); }

    [[noreturn]] void unexpected() const
    {
        const Token &token = current();
        // The end token has length 0, so there is nothing to quote; it gets a code of its own,
        // which lets callers tell an incomplete text from a wrong one.
        if (token.type == TokenType::end)
            fail(Code::unexpectedEnd, QStringLiteral("Unexpected end of predicate"),
                 token.position);
        fail(Code::unexpectedToken,
             QStringLiteral("Unexpected '%1'").arg(m_text.sliced(token.position, token.length)),
             token.position);
    }

    void expect(TokenType type)
    {
        if (current().type != type)
            unexpected();
        advance();
    }

    // Collects the terms of one level in a flat list: "a OR b OR c" passes three parts, not nested
    // pairs, so a long chain does not use up the depth limit.
    Predicate parseOr()
    {
        DepthGuard guard(*this);
        QList<Predicate> parts {parseAnd()};
        while (atKeyword(u"OR") || current().type == TokenType::orOr) {
            advance();
            parts.append(parseAnd());
        }
        return Predicate::orPredicate(parts);
    }

    // Needs no DepthGuard, because each way down from here goes through parseNot(), which has one.
    Predicate parseAnd()
    {
        QList<Predicate> parts {parseNot()};
        while (atKeyword(u"AND") || current().type == TokenType::andAnd) {
            advance();
            parts.append(parseNot());
        }
        return Predicate::andPredicate(parts);
    }

    // NOT takes only the next primary: "NOT a = 1 AND b = 2" negates a = 1 alone. Repeated NOTs
    // recurse and each counts towards the depth.
    Predicate parseNot()
    {
        DepthGuard guard(*this);
        if (atKeyword(u"NOT") || current().type == TokenType::bang) {
            advance();
            return Predicate::notPredicate(parseNot());
        }
        return parsePrimary();
    }

    // Parentheses group predicates, not values: "(a) = 1" fails, because the inner parseOr() wants
    // an operator where it finds ')'.
    Predicate parsePrimary()
    {
        if (current().type == TokenType::leftParen) {
            advance();
            Predicate inner = parseOr();
            expect(TokenType::rightParen);
            return inner;
        }
        if (atKeyword(u"TRUEPREDICATE")) {
            advance();
            return Predicate::truePredicate();
        }
        if (atKeyword(u"FALSEPREDICATE")) {
            advance();
            return Predicate::falsePredicate();
        }
        return parseComparison();
    }

    Predicate::Modifier parseModifier()
    {
        if (atKeyword(u"ANY") || atKeyword(u"SOME")) {
            advance();
            return Predicate::Modifier::any;
        }
        if (atKeyword(u"ALL")) {
            advance();
            return Predicate::Modifier::all;
        }
        if (atKeyword(u"NONE")) {
            advance();
            return Predicate::Modifier::none;
        }
        return Predicate::Modifier::direct;
    }

    // Steps over the operator only; options in brackets are left to parseOptions().
    Predicate::Operator parseOperator()
    {
        using Op = Predicate::Operator;
        const Token &token = current();
        if (token.type == TokenType::comparison) {
            // Holds each symbol that Lexer makes a comparison token of. A symbol added there but
            // not here would end in the error below.
            static const QList<std::pair<QStringView, Op>> symbols = {
                {u"==", Op::equalTo},
                {u"=", Op::equalTo},
                {u"!=", Op::notEqualTo},
                {u"<>", Op::notEqualTo},
                {u"<", Op::lessThan},
                {u"<=", Op::lessThanOrEqualTo},
                {u"=<", Op::lessThanOrEqualTo},
                {u">", Op::greaterThan},
                {u">=", Op::greaterThanOrEqualTo},
                {u"=>", Op::greaterThanOrEqualTo},
            };
            for (const auto &[text, op] : symbols) {
                if (token.text == text) {
                    advance();
                    return op;
                }
            }
        }
        static const QList<std::pair<QStringView, Op>> words = {
            {u"BEGINSWITH", Op::beginsWith}, {u"ENDSWITH", Op::endsWith},
            {u"CONTAINS", Op::contains},     {u"LIKE", Op::like},
            {u"MATCHES", Op::matches},       {u"IN", Op::in},
            {u"BETWEEN", Op::between},
        };
        for (const auto &[text, op] : words) {
            if (atKeyword(text)) {
                advance();
                return op;
            }
        }
        if (token.type == TokenType::end)
            unexpected();
        fail(Code::unexpectedToken,
             QStringLiteral("Expected a comparison operator, found '%1'")
                 .arg(m_text.sliced(token.position, token.length)),
             token.position);
    }

    // Without a '[' there are no options. With one, a single word must follow: [c], [d], [cd] and
    // [DC] are read, while [] and [c d] fail.
    Predicate::Options parseOptions()
    {
        if (current().type != TokenType::leftBracket)
            return {};
        const qsizetype start = current().position;
        advance();
        Predicate::Options options;
        const Token &letters = current();
        if (letters.type != TokenType::word || letters.escaped)
            fail(Code::invalidOptions, QStringLiteral("Expected comparison options"), start);
        for (QChar c : letters.text) {
            if (c.toLower() == u'c')
                options |= TextFoldOption::caseInsensitive;
            else if (c.toLower() == u'd')
                options |= TextFoldOption::diacriticInsensitive;
            else
                fail(Code::invalidOptions, QStringLiteral("Unknown comparison option '%1'").arg(c),
                     letters.position);
        }
        advance();
        if (current().type != TokenType::rightBracket)
            fail(Code::invalidOptions, QStringLiteral("Expected ']'"), current().position);
        advance();
        return options;
    }

    // The order is modifier, left side, operator, options, right side, as in "ANY tags.name
    // BEGINSWITH[c] 'ab'". Arguments are taken in the same order, so those of the left side come
    // before those of the right.
    Predicate parseComparison()
    {
        const Predicate::Modifier modifier = parseModifier();
        const Expression lhs = parseExpression();
        const qsizetype operatorPosition = current().position;
        const Predicate::Operator op = parseOperator();
        const Predicate::Options options = parseOptions();
        const Expression rhs = parseExpression();
        try {
            // Predicate::comparison() does not know the format text, so its error is raised again
            // with the same code and message at the position of the operator.
            return Predicate::comparison(lhs, op, rhs, options, modifier);
        } catch (const PredicateError &error) {
            fail(error.code(), error.message(), operatorPosition);
        }
    }

    // Hands out the arguments from left to right, one per specifier. The token serves only for the
    // error.
    const QVariant &takeArgument(const Token &token)
    {
        if (m_argumentIndex >= m_arguments.size()) {
            fail(Code::missingArgument,
                 QStringLiteral("No argument for '%1'")
                     .arg(m_text.sliced(token.position, token.length)),
                 token.position);
        }
        return m_arguments[m_argumentIndex++];
    }

    // Appends each ".segment" that follows. The '#' is not part of the text, so "a.#b" gives the
    // path a.b, and since blanks make no tokens "a . b" gives it too. A reserved word needs the
    // '#' after a dot as well.
    QString keyPathTail(QString path)
    {
        while (current().type == TokenType::dot) {
            advance();
            const Token &segment = current();
            if (segment.type != TokenType::word || (!segment.escaped && isReservedSegment(segment)))
                unexpected();
            path += u'.' + segment.text;
            advance();
        }
        return path;
    }

    static bool isReservedSegment(const Token &token)
    {
        return predicate_syntax::isReservedWord(token.text);
    }

    // Reads one value, the side of a comparison or an element of an aggregate. There is no
    // arithmetic: a sign is accepted only directly before a number literal, so "-x" and "--5"
    // fail.
    Expression parseExpression()
    {
        DepthGuard guard(*this);
        const Token token = current();
        switch (token.type) {
        case TokenType::string:
            advance();
            return Expression::constant(token.text);
        case TokenType::number:
            advance();
            return Expression::constant(token.number);
        case TokenType::minus: {
            advance();
            const Token &number = current();
            if (number.type != TokenType::number)
                unexpected();
            advance();
            // Keeps the kind of the literal, so -5 remains an integer and -2.5 a double. The
            // qint64 is never negative here, so changing its sign cannot overflow.
            if (number.number.metaType().id() == QMetaType::LongLong)
                return Expression::constant(-number.number.toLongLong());
            return Expression::constant(-number.number.toDouble());
        }
        case TokenType::valueArgument: {
            advance();
            const QVariant &argument = takeArgument(token);
            // The value becomes a constant and is never read as format text: quotes or keywords
            // inside a text argument have no effect on the grammar.
            const std::optional<QVariant> value = Expression::normalizedValue(argument);
            if (!value) {
                fail(Code::unsupportedValue,
                     QStringLiteral("A predicate cannot hold a value of type %1")
                         .arg(QString::fromLatin1(argument.metaType().name())),
                     token.position);
            }
            return Expression::constant(*value);
        }
        case TokenType::keyArgument: {
            advance();
            const QVariant &argument = takeArgument(token);
            // Only a QString is accepted; a number, which QVariant could turn into text, is not
            // converted.
            const QString path
                = argument.metaType().id() == QMetaType::QString ? argument.toString() : QString();
            if (!Expression::isValidKeyPath(path))
                fail(Code::invalidKeyArgument, QStringLiteral("%K needs a key path text"),
                     token.position);
            // Segments may follow the argument: "%K.total" with the argument "lines" gives the
            // path lines.total.
            return Expression::keyPath(keyPathTail(path));
        }
        case TokenType::integerArgument:
        case TokenType::realArgument:
            advance();
            return numberArgument(token);
        case TokenType::variable:
            advance();
            return Expression::variable(token.text);
        case TokenType::leftBrace:
            return parseAggregate();
        case TokenType::word:
            return parseWordExpression();
        default:
            unexpected();
        }
    }

    // %d and its kin want a value whose number kind is integer and do not round others. %f and its
    // kin take any number and make it a double, so 3 becomes 3.0.
    Expression numberArgument(const Token &token)
    {
        const QVariant &argument = takeArgument(token);
        const std::optional<NumberValue> number = numberValue(argument);
        if (token.type == TokenType::integerArgument) {
            if (!number || number->kind != NumberValue::Kind::integer)
                fail(Code::unsupportedValue, QStringLiteral("An integer argument is needed"),
                     token.position);
            return Expression::constant(number->integer);
        }
        if (!number)
            fail(Code::unsupportedValue, QStringLiteral("A number argument is needed"),
                 token.position);
        return Expression::constant(toDouble(*number));
    }

    // Reads "{1, 2, 3}" into one constant list; "{}" gives an empty one. A comma must be followed
    // by another element, so "{1,}" fails at the brace.
    Expression parseAggregate()
    {
        advance(); // {
        QVariantList elements;
        if (current().type != TokenType::rightBrace) {
            for (;;) {
                const qsizetype position = current().position;
                const Expression element = parseExpression();
                // Checked after parsing, so all that yields a constant is allowed: %@ arguments,
                // casts and nested aggregates, but no keys or variables.
                if (element.kind() != Expression::Kind::constant)
                    fail(Code::invalidAggregate,
                         QStringLiteral("An aggregate holds constants only"), position);
                elements.append(element.constantValue());
                if (current().type != TokenType::comma)
                    break;
                advance();
            }
        }
        expect(TokenType::rightBrace);
        return Expression::constant(elements);
    }

    // Tries the keywords first and takes what is left as a key path. A word written with '#' skips
    // all of them.
    Expression parseWordExpression()
    {
        const Token token = current();
        if (!token.escaped) {
            if (atKeyword(u"TRUE") || atKeyword(u"YES")) {
                advance();
                return Expression::constant(true);
            }
            if (atKeyword(u"FALSE") || atKeyword(u"NO")) {
                advance();
                return Expression::constant(false);
            }
            if (atKeyword(u"NIL") || atKeyword(u"NULL")) {
                advance();
                return Expression();
            }
            if (atKeyword(u"SELF")) {
                advance();
                // SELF alone is the object itself; before a dot it is dropped, so "SELF.name"
                // gives the same key path as "name".
                if (current().type != TokenType::dot)
                    return Expression::evaluatedObject();
                advance();
                const Token &first = current();
                if (first.type != TokenType::word || (!first.escaped && isReservedSegment(first)))
                    unexpected();
                advance();
                return Expression::keyPath(keyPathTail(first.text));
            }
            if (atKeyword(u"CAST"))
                return parseCast();
            // What is still reserved here has no meaning as a value, so an operator out of place
            // is reported instead of being taken for a key.
            if (isReservedSegment(token))
                unexpected();
        }
        advance();
        return Expression::keyPath(keyPathTail(token.text));
    }

    // Reads CAST(value, "type") and folds it into a constant at once, so no cast remains in the
    // tree. A combination of value and type that none of the branches returns for ends in the one
    // error at the bottom, placed at the word CAST.
    Expression parseCast()
    {
        const qsizetype start = current().position;
        advance();
        expect(TokenType::leftParen);
        const Expression value = parseExpression();
        expect(TokenType::comma);
        const Token type = current();
        expect(TokenType::string);
        expect(TokenType::rightParen);
        const QVariant &constant = value.constantValue();
        if (value.kind() == Expression::Kind::constant) {
            const std::optional<NumberValue> seconds = numberValue(constant);
            // The value is in seconds from the reference date, with fractions kept to the
            // millisecond: 1.5 becomes 1500 ms. A Boolean is not accepted as a number of seconds.
            if (type.text == predicate_syntax::dateCastType && seconds
                && constant.metaType().id() != QMetaType::Bool) {
                const double ms = toDouble(*seconds) * 1000;
                // std::llround gives no defined result outside its type. The limit of 1e17 is far
                // below the qint64 maximum of about 9.2e18 and leaves room for adding the
                // reference date.
                if (std::isfinite(ms) && std::abs(ms) < 1e17) {
                    return Expression::constant(QDateTime::fromMSecsSinceEpoch(
                        std::llround(ms) + predicate_syntax::referenceDateMSecsSinceEpoch,
                        Qt::UTC));
                }
            }
            if (valueClass(constant) == ValueClass::text) {
                const QString text = constant.toString();
                if (type.text == predicate_syntax::dataCastType) {
                    const QByteArray hex = text.toLatin1();
                    const QByteArray decoded = QByteArray::fromHex(hex);
                    // QByteArray::fromHex() skips characters that are not hex and pads an odd
                    // count, so the bytes are written back and compared. "abc" decodes as 0abc and
                    // is refused; capitals pass through toLower().
                    if (decoded.toHex() == hex.toLower())
                        return Expression::constant(decoded);
                }
                if (type.text == predicate_syntax::numberCastType) {
                    bool ok = false;
                    const double number = text.toDouble(&ok);
                    if (ok)
                        return Expression::constant(number);
                }
                if (type.text == predicate_syntax::decimalCastType) {
                    // Goes straight from text to Decimal; a detour through double would turn 0.1
                    // into its nearest binary value.
                    const std::optional<Decimal> decimal = Decimal::fromString(text);
                    if (decimal)
                        return Expression::constant(QVariant::fromValue(*decimal));
                }
            }
        }
        fail(Code::invalidCast, QStringLiteral("Unsupported CAST"), start);
    }

    QStringView m_text;
    std::vector<Token> m_tokens;
    size_t m_index = 0;
    // A reference, not a copy: the list passed to the constructor must live until parse() returns.
    const QVariantList &m_arguments;
    // Index of the next argument and, at the same time, the number used so far, as the
    // unusedArgument message reports it.
    qsizetype m_argumentIndex = 0;
    int m_depth = 0;
};

} // namespace

// For "name CONTAINS[c] %@ AND total > %d" pass two arguments, a text and an integer. Any problem
// in the text or the arguments throws PredicateError; there is no partial result. The parser lives
// only within this expression, so its view of the format and its reference to the arguments stay
// valid.
Predicate Predicate::fromFormat(QStringView format, const QVariantList &arguments)
{
    return Parser(format, arguments).parse();
}

} // namespace platform
