#include "Libs/Extensions/json-reader.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-value.h"

#include <QStringConverter>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;

// The decimal of a JSON fraction (or of an integer too long for 64 bits) from its exact text.
// A number beyond the decimal's exponent range stays the double the lexer read.
QVariant decimalFromNumberText(double approximation, const std::string &text)
{
    // The lexer writes the C library locale's decimal point into the text, and the application
    // may have set a locale with another one: every character that is not a digit, sign or
    // exponent is that point.
    const auto plain = [](char c) {
        const bool kept = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
        return kept ? c : '.';
    };
    std::string_view number(text);
    char buffer[64];
    std::string longCopy;
    if (number.find('.') == std::string_view::npos) {
        char *out = buffer;
        if (text.size() > sizeof buffer) {
            longCopy.resize(text.size());
            out = longCopy.data();
        }
        std::transform(text.begin(), text.end(), out, plain);
        number = std::string_view(out, text.size());
    }
    const std::optional<platform::Decimal> decimal = platform::Decimal::fromStringInRange(number);
    if (!decimal)
        return QVariant(approximation);
    return QVariant::fromValue(*decimal);
}

// UTF-8 text as it stands: QString::fromUtf8 would drop a leading U+FEFF, which inside a
// string is content, not a byte-order mark.
QString textFromUtf8(std::string_view bytes)
{
    if (!bytes.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" escape at `at`, if it is one.
std::optional<char16_t> escapedUnit(std::string_view text, size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return std::nullopt;
    char16_t unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        unit = char16_t(unit * 16 + digit);
    }
    return unit;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The body of a string token (between its quotes) that holds a lone surrogate escape, decoded
// with the escape kept as its code unit; nothing when the body is no valid string, which the
// parser then reports.
std::optional<QString> decodedStringBody(std::string_view body)
{
    QString out;
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (c != '\\') {
            const size_t next = std::min(body.find('\\', i), body.size());
            const std::string_view run = body.substr(i, next - i);
            if (std::any_of(run.begin(), run.end(), [](char b) { return uchar(b) < 0x20; }))
                return std::nullopt;
            QStringDecoder decoder(QStringConverter::Utf8,
                                   QStringConverter::Flag::Stateless
                                       | QStringConverter::Flag::ConvertInitialBom);
            out += decoder.decode(QByteArrayView(run.data(), qsizetype(run.size())));
            if (decoder.hasError())
                return std::nullopt;
            i = next;
            continue;
        }
        if (const std::optional<char16_t> unit = escapedUnit(body, i)) {
            out += QChar(*unit);
            i += 6;
            continue;
        }
        if (i + 1 >= body.size())
            return std::nullopt;
        static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        const size_t which = from.find(body[i + 1]);
        if (which == std::string_view::npos)
            return std::nullopt;
        out += QLatin1Char(to[which]);
        i += 2;
    }
    return out;
}

// Whether a string body holds a "\uD800"-style escape without its partner.
bool holdsLoneSurrogateEscape(std::string_view body)
{
    for (size_t i = body.find('\\'); i < body.size(); i = body.find('\\', i)) {
        const std::optional<char16_t> unit = escapedUnit(body, i);
        if (!unit) {
            i += 2; // another escape, "\\" included
            continue;
        }
        if (isHighSurrogate(*unit)) {
            const std::optional<char16_t> next = escapedUnit(body, i + 6);
            if (!next || !isLowSurrogate(*next))
                return true;
            i += 12;
        } else if (isLowSurrogate(*unit)) {
            return true;
        } else {
            i += 6;
        }
    }
    return false;
}

// Strings that hold lone surrogate escapes, which the writer uses for text with lone UTF-16
// surrogates and the parser would refuse: each such token is decoded here, blanked in a copy of
// the text (positions stay) and handed to the tree by its place among all strings and keys.
struct LoneSurrogateStrings
{
    std::string text;
    std::map<size_t, QString> byOrdinal;
};

std::optional<LoneSurrogateStrings> withLoneSurrogatesDecoded(std::string_view text)
{
    if (text.find("\\u") == std::string_view::npos)
        return std::nullopt;
    std::optional<LoneSurrogateStrings> result;
    size_t ordinal = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const bool line = text[i + 1] == '/';
            const size_t end = text.find(line ? "\n" : "*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + (line ? 1 : 2);
            continue;
        }
        if (c != '"') {
            ++i;
            continue;
        }
        size_t close = i + 1;
        while (close < text.size() && text[close] != '"')
            close += text[close] == '\\' ? 2 : 1;
        if (close >= text.size())
            break; // unterminated: the parser reports it
        const std::string_view body = text.substr(i + 1, close - i - 1);
        if (holdsLoneSurrogateEscape(body)) {
            if (const std::optional<QString> decoded = decodedStringBody(body)) {
                if (!result)
                    result.emplace(LoneSurrogateStrings {std::string(text), {}});
                result->byOrdinal.emplace(ordinal, *decoded);
                std::fill(result->text.begin() + qsizetype(i) + 2,
                          result->text.begin() + qsizetype(close) + 1, ' ');
                result->text[i + 1] = '"';
            }
        }
        ++ordinal;
        i = close + 1;
    }
    return result;
}

// Builds the value tree straight from the parser's events.
class TreeBuilder
{
public:
    bool null() { return add(vqJSONNull()); }
    bool boolean(bool value) { return add(QVariant(value)); }
    bool number_integer(Json::number_integer_t value) { return add(QVariant(qint64(value))); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        if (value <= Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return add(QVariant(qint64(value)));
        return add(QVariant::fromValue(platform::Decimal::fromParts(value, 0, false)));
    }
    bool number_float(Json::number_float_t value, const std::string &text)
    {
        return add(decimalFromNumberText(value, text));
    }
    explicit TreeBuilder(const std::map<size_t, QString> *decodedStrings = nullptr,
                         VqJSONKeys *keys = nullptr)
        : m_decodedStrings(decodedStrings), m_keys(keys)
    { }

    bool string(std::string &value) { return add(QVariant(text(value))); }
    bool binary(Json::binary_t &) { return false; } // not produced by JSON text

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string &key)
    {
        m_frames[m_depth - 1].key = text(key, m_keys);
        return true;
    }
    bool end_object()
    {
        Frame &frame = m_frames[--m_depth];
        return add(QVariant(QVariantMap(std::move(frame.object))));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        QVariantList array; // swapped out, so that the frame's list is not shared when reused
        array.swap(m_frames[--m_depth].array);
        return add(QVariant(array));
    }

    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &e)
    {
        // "[json.exception.parse_error.101] parse error at line 1, ..." without the bracket.
        std::string_view what = e.what();
        if (const size_t cut = what.find("] "); cut != std::string_view::npos)
            what.remove_prefix(cut + 2);
        const auto code
            = e.id == 406 ? VqJSONError::Code::numberOutOfRange : VqJSONError::Code::invalidSyntax;
        m_error.emplace(code,
                        QStringLiteral("Invalid JSON: ")
                            + QString::fromUtf8(what.data(), qsizetype(what.size())),
                        qint64(position));
        return false;
    }

    const std::optional<VqJSONError> &error() const { return m_error; }
    QVariant takeResult() { return std::move(m_result); }

private:
    struct Frame
    {
        bool isObject = false;
        std::map<QString, QVariant> object;
        QVariantList array;
        QString key;
    };

    // Strings and keys come in text order, so their count names the one decoded in advance.
    QString text(const std::string &value, VqJSONKeys *keys = nullptr)
    {
        const size_t ordinal = m_strings++;
        if (m_decodedStrings) {
            if (const auto it = m_decodedStrings->find(ordinal); it != m_decodedStrings->end())
                return it->second;
        }
        return keys ? keys->key(value) : textFromUtf8(value);
    }

    bool open(bool isObject)
    {
        if (m_depth >= vqJSONMaxDepth) {
            m_error.emplace(
                VqJSONError::Code::tooDeep,
                QStringLiteral("JSON nested deeper than %1 levels").arg(vqJSONMaxDepth));
            return false;
        }
        if (m_frames.size() <= size_t(m_depth))
            m_frames.emplace_back();
        Frame &frame = m_frames[m_depth++];
        frame.isObject = isObject;
        frame.object.clear();
        frame.array.clear();
        return true;
    }

    bool add(QVariant &&value)
    {
        if (m_depth == 0) {
            m_result = std::move(value);
            return true;
        }
        Frame &frame = m_frames[m_depth - 1];
        if (frame.isObject) // sorted input is common (our writer sorts), so hint at the end
            frame.object.insert_or_assign(frame.object.end(), frame.key, std::move(value));
        else
            frame.array.append(std::move(value));
        return true;
    }

    const std::map<size_t, QString> *m_decodedStrings;
    VqJSONKeys *m_keys;
    size_t m_strings = 0;
    std::vector<Frame> m_frames; // reused across depths; m_depth of them are open
    int m_depth = 0;
    QVariant m_result;
    std::optional<VqJSONError> m_error;
};

// Skips blanks and comments from `i`; answers the index of the next other character.
size_t skipBlanksAndComments(std::string_view text, size_t i)
{
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The text with every comma that follows a value and that only blanks and comments separate
// from a closing "}" or "]" turned into a blank (so that positions stay); nothing when there is
// no such comma. "{,}" and "[1,,]" stay as they are and fail to parse.
std::optional<std::string> withoutTrailingCommas(std::string_view text)
{
    std::optional<std::string> result;
    char previous = 0; // the last character outside blanks and comments
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            ++i;
            previous = '"';
            continue;
        }
        const size_t next = skipBlanksAndComments(text, i);
        if (next != i) {
            i = next;
            continue;
        }
        if (c == ',' && previous != '{' && previous != '[' && previous != ',') {
            const size_t after = skipBlanksAndComments(text, i + 1);
            if (after < text.size() && (text[after] == '}' || text[after] == ']')) {
                if (!result)
                    result.emplace(text);
                (*result)[i] = ' ';
            }
        }
        previous = c;
        ++i;
    }
    return result;
}

} // namespace

QString VqJSONKeys::key(const std::string &utf8)
{
    if (const auto known = m_keys.find(utf8); known != m_keys.end())
        return known->second;
    QString decoded = textFromUtf8(utf8);
    if (m_keys.size() < maxKeys)
        m_keys.emplace(utf8, decoded);
    return decoded;
}

QVariant vqJSONParse(QByteArrayView json, VqJSONSyntax syntax)
{
    return vqJSONParse(json, syntax, nullptr);
}

QVariant vqJSONParse(QByteArrayView json, VqJSONSyntax syntax, VqJSONKeys *keys)
{
    std::string_view text(json.data(), size_t(json.size()));
    // The parser takes a NUL byte for the end of the text, and NUL padding is what a crash
    // leaves behind: it must not read as a valid text with the rest ignored.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw VqJSONError(VqJSONError::Code::invalidSyntax,
                          QStringLiteral("Invalid JSON: NUL byte at position %1").arg(nul),
                          qint64(nul));
    std::optional<std::string> repaired;
    const bool lenient = syntax == VqJSONSyntax::lenient;
    if (lenient && (repaired = withoutTrailingCommas(text)))
        text = *repaired;
    const std::optional<LoneSurrogateStrings> decoded = withLoneSurrogatesDecoded(text);
    if (decoded)
        text = decoded->text;

    TreeBuilder builder(decoded ? &decoded->byOrdinal : nullptr, keys);
    const bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        Json::input_format_t::json, true, lenient);
    if (builder.error())
        throw *builder.error();
    if (!parsed)
        throw VqJSONError(VqJSONError::Code::invalidSyntax, QStringLiteral("Invalid JSON"));
    return builder.takeResult();
}

std::optional<QVariantMap> vqJSONObjectFromString(const QString &text)
{
    QVariant value;
    try {
        value = vqJSONParse(text.toUtf8(), VqJSONSyntax::lenient);
    } catch (const VqJSONError &) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}
