#include "Libs/Extensions/json-reader.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-value.h"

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
    const std::optional<platform::Decimal> decimal = platform::Decimal::fromString(number);
    if (!decimal || decimal->isNaN() || (decimal->isZero() && approximation != 0))
        return QVariant(approximation);
    return QVariant::fromValue(*decimal);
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
    bool string(std::string &value)
    {
        return add(QVariant(QString::fromUtf8(value.data(), qsizetype(value.size()))));
    }
    bool binary(Json::binary_t &) { return false; } // not produced by JSON text

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string &key)
    {
        m_frames[m_depth - 1].key = QString::fromUtf8(key.data(), qsizetype(key.size()));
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

QVariant vqJSONParse(QByteArrayView json, VqJSONSyntax syntax)
{
    std::string_view text(json.data(), size_t(json.size()));
    std::optional<std::string> repaired;
    const bool lenient = syntax == VqJSONSyntax::lenient;
    if (lenient && (repaired = withoutTrailingCommas(text)))
        text = *repaired;

    TreeBuilder builder;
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
