/*
 * Turns a value tree into JSON text by one recursive walk, in UTF-8 inside a std::string. A Form
 * decides what happens to kinds without an obvious JSON shape, and in which order entries and with
 * what layout lines are written; the functions at the end pick a form and convert the result. A
 * kind the form refuses makes the walk return false through all levels, leaving unfinished text
 * behind, so callers with a refusing form must drop the string. The walk keeps its nesting depth
 * and, for each depth, the positions of the entries written, which serve both the commas and the
 * later sorting.
 */
#include "Libs/Extensions/json-writer.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/value-description.h"
#include "Platform/Foundation/decimal-text.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What a writer does with each kind of value; the three public writers differ only here.
struct Form
{
    // entryText orders by the bytes of the written entry, quotes, escapes and value included; key
    // orders by the key's UTF-16 units. The two can differ, see sortEntries.
    enum class Order { entryText, key };
    // For an array holding 1, an absent value and 2, omitted writes [1,2], null and
    // omittedFromObjects write [1,null,2], and refuse fails the whole text.
    enum class Absent { null, omitted, omittedFromObjects, refuse };
    enum class Bytes { base64url, base64, refuse };
    enum class Dates { description, referenceSeconds, refuse };

    Order order;
    Absent absent;
    Bytes bytes;
    Dates dates;
    bool urls; // absolute text, or refused
    bool encodables; // their JSON form, or refused
    bool describeOthers; // quoted description, or refused
    bool nonFiniteAsNull;
    int indent = 0; // blanks per level, one entry a line; 0 writes everything on one line
};

// No setting here refuses anything, so a Writer with this form does not fail; vqJSONAppend and
// vqJSONString ignore its result on that ground. A refusing setting added here would leave them
// with cut-off text.
Form canonicalForm(bool omitNil)
{
    return {.order = Form::Order::entryText,
            .absent = omitNil ? Form::Absent::omitted : Form::Absent::null,
            .bytes = Form::Bytes::base64url,
            .dates = Form::Dates::description,
            .urls = true,
            .encodables = true,
            .describeOthers = true,
            .nonFiniteAsNull = true};
}

constexpr Form serialiserForm = {.order = Form::Order::key,
                                 .absent = Form::Absent::refuse,
                                 .bytes = Form::Bytes::refuse,
                                 .dates = Form::Dates::refuse,
                                 .urls = false,
                                 .encodables = false,
                                 .describeOthers = false,
                                 .nonFiniteAsNull = false};

// Like the coder, which leaves out optional fields without a value but writes an absent array
// element as null.
constexpr Form encoderForm = {.order = Form::Order::key,
                              .absent = Form::Absent::omittedFromObjects,
                              .bytes = Form::Bytes::base64,
                              .dates = Form::Dates::referenceSeconds,
                              .urls = true,
                              .encodables = true,
                              .describeOthers = false,
                              .nonFiniteAsNull = false};

// Derived from encoderForm so that the two can differ in layout only.
constexpr Form prettyEncoderForm = [] {
    Form form = encoderForm;
    form.indent = 2;
    return form;
}();

// Appends the text as a quoted JSON string, converting UTF-16 to UTF-8 on the way. Quote,
// backslash and the characters below U+0020 are escaped; other characters are written as they are,
// except lone surrogates.
void appendQuoted(std::string &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    const auto standsForItself
        = [](char16_t c) { return c < 0x80 && c >= 0x20 && c != '"' && c != '\\'; };
    while (p < end) {
        // Most text is plain ASCII: a run of it is copied in one step, not char by char.
        const char16_t *run = p;
        while (p < end && standsForItself(*p))
            ++p;
        if (p > run) {
            const std::size_t at = out.size();
            // Growing once and narrowing into place is enough, since each unit of the run is below
            // 0x80 and is its own UTF-8 byte.
            out.resize(at + std::size_t(p - run));
            std::copy(run, p, out.begin() + std::ptrdiff_t(at));
            // Without this, text ending in a plain run would read one unit past its end below.
            if (p == end)
                break;
        }
        const char32_t c = *p++;
        // The run above has consumed the ordinary ASCII, so what arrives here below 0x80 needs an
        // escape.
        if (c < 0x80) {
            out.push_back('\\');
            switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.append("u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            }
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate is joined only with a low one directly after it, which is then
            // consumed as well. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, written
            // as F0 9F 98 80.
            if (c < 0xDC00 && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                const char32_t code = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
                out.push_back(char(0xF0 | (code >> 18)));
                out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(char(0x80 | (code & 0x3F)));
            } else {
                // A lone surrogate has no UTF-8 form; its escape keeps it apart from U+FFFD and
                // from every other lone surrogate, and the reader takes it back as it was.
                out.append("\\u");
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.push_back(hex[(c >> shift) & 0xF]);
            }
        } else {
            // Three bytes for the rest of the 16-bit range: U+20AC becomes E2 82 AC.
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
}

// std::to_chars ignores the locale and gives a floating-point number the shortest digits that read
// back as the same value. The buffer leaves ample room: a 64-bit integer needs at most 20
// characters, a double in this format 24.
template<class Number>
void appendNumber(std::string &out, Number value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A finite double's text; false, writing nothing, for one that is not finite.
bool appendFinite(std::string &out, double value)
{
    // A whole number, such as the seconds of "created", is written in plain digits as peers
    // write it (1700000000, not the shorter 1.7e+09), while every integer is exact in a double.
    constexpr double exactIntegers = 9007199254740992.0; // 2^53
    if (!std::isfinite(value))
        return false;
    if (value == std::trunc(value) && std::abs(value) < exactIntegers) {
        // The cast to qint64 would lose the sign of negative zero.
        if (value == 0 && std::signbit(value))
            out.append("-0");
        else
            appendNumber(out, qint64(value));
        return true;
    }
    appendNumber(out, value);
    return true;
}

// Writes one value tree to the end of a string, leaving what was there before in place. It holds
// references to the string and the form, so both must outlive it. After write returns false,
// refusedType names the type that stopped it.
class Writer
{
public:
    Writer(std::string &out, const Form &form) : m_out(out), m_form(form) { }

    bool write(const QVariant &value);
    QString refusedType() const { return m_refused; }

private:
    // Where one entry stands in the output, without the comma or line break before it. Offsets,
    // unlike pointers, stay valid when the string reallocates.
    struct Span
    {
        size_t start;
        size_t size;
    };

    template<class Map>
    bool writeObject(const Map &map);
    template<class List>
    bool writeArray(const List &list);
    bool writeFloating(double value);
    void sortEntries(size_t regionStart);
    // Before an entry or element, and before the closing bracket of a container with some.
    void newLine(size_t depth)
    {
        if (m_form.indent == 0)
            return;
        m_out.push_back('\n');
        m_out.append(depth * size_t(m_form.indent), ' ');
    }
    // Returns false so that a caller can record the type and fail in one statement.
    bool refuse(const QVariant &value)
    {
        m_refused = vqTypeName(value);
        return false;
    }

    std::string &m_out;
    const Form &m_form;
    QString m_refused;
    // Entry positions of the objects being written, one list per depth, reused.
    std::vector<std::vector<Span>> m_spans;
    // Number of containers around the value being written; it selects the list in m_spans and sets
    // the indentation. It is raised just around the write of an entry or element.
    size_t m_depth = 0;
};

bool Writer::write(const QVariant &value)
{
    switch (vqJSONKindOf(value)) {
    // The containers skip the absent entries their form omits, so with an omitting form this is
    // reached for the top value, for an encodable whose own form is absent, or for an array
    // element under omittedFromObjects; each is written as null.
    case VqJSONKind::absent:
        if (m_form.absent == Form::Absent::refuse)
            return refuse(value);
        m_out.append("null");
        return true;
    case VqJSONKind::null:
        m_out.append("null");
        return true;
    case VqJSONKind::boolean:
        m_out.append(value.toBool() ? "true" : "false");
        return true;
    case VqJSONKind::integer:
        appendNumber(m_out, value.toLongLong());
        return true;
    case VqJSONKind::unsignedInteger:
        appendNumber(m_out, value.toULongLong());
        return true;
    case VqJSONKind::floating:
        // Whole floats go on to writeFloating for plain digits, and so do non-finite ones, to
        // become null or be refused there.
        if (value.typeId() == QMetaType::Float && std::isfinite(value.toFloat())
            && value.toFloat() != std::trunc(value.toFloat())) {
            // A float keeps its own shortest digits (0.1f is "0.1", not its double's digits).
            appendNumber(m_out, value.toFloat());
            return true;
        }
        // writeFloating fails before writing anything, and refuse then records the type for the
        // error.
        return writeFloating(value.toDouble()) || refuse(value);
    case VqJSONKind::decimal: {
        const auto &decimal = *static_cast<const platform::Decimal *>(value.constData());
        // A decimal NaN has no digits to write, so it follows the same setting as a non-finite
        // double.
        if (decimal.isNaN()) {
            if (!m_form.nonFiniteAsNull)
                return refuse(value);
            m_out.append("null");
            return true;
        }
        platform::appendDecimalText(m_out, decimal);
        return true;
    }
    case VqJSONKind::text:
        appendQuoted(m_out, *static_cast<const QString *>(value.constData()));
        return true;
    case VqJSONKind::bytes: {
        const auto &bytes = *static_cast<const QByteArray *>(value.constData());
        switch (m_form.bytes) {
        case Form::Bytes::base64url:
            appendQuoted(m_out, vqJSONBytesText(bytes));
            return true;
        case Form::Bytes::base64:
            appendQuoted(m_out, QString::fromLatin1(bytes.toBase64()));
            return true;
        case Form::Bytes::refuse:
            return refuse(value);
        }
        return false;
    }
    case VqJSONKind::url:
        if (!m_form.urls)
            return refuse(value);
        appendQuoted(m_out, value.toUrl().toString(QUrl::FullyEncoded));
        return true;
    case VqJSONKind::date:
        switch (m_form.dates) {
        case Form::Dates::description:
            appendQuoted(m_out, vqValueDescription(value));
            return true;
        case Form::Dates::referenceSeconds:
            return writeFloating(vqJSONDateNumber(value.toDateTime())) || refuse(value);
        case Form::Dates::refuse:
            return refuse(value);
        }
        return false;
    case VqJSONKind::object:
        // Both types share the kind object, so the actual type must be told apart before the cast;
        // the same goes for the two list types below.
        if (value.typeId() == QMetaType::QVariantHash)
            return writeObject(*static_cast<const QVariantHash *>(value.constData()));
        return writeObject(*static_cast<const QVariantMap *>(value.constData()));
    case VqJSONKind::array:
        if (value.typeId() == QMetaType::QStringList)
            return writeArray(*static_cast<const QStringList *>(value.constData()));
        return writeArray(*static_cast<const QVariantList *>(value.constData()));
    case VqJSONKind::encodable:
        if (!m_form.encodables)
            return refuse(value);
        // The form is itself a value tree and is written by the same rules at the same depth, so
        // it may contain further encodables. The temporary lives until the nested write has
        // returned.
        return write(vqJSONEncodableIn(value)->jsonValue());
    case VqJSONKind::other:
        if (!m_form.describeOthers)
            return refuse(value);
        appendQuoted(m_out, vqValueDescription(value));
        return true;
    }
    return false;
}

// Returns false only for a non-finite value under a form that does not turn it into null.
bool Writer::writeFloating(double value)
{
    if (appendFinite(m_out, value))
        return true;
    if (!m_form.nonFiniteAsNull)
        return false;
    m_out.append("null");
    return true;
}

template<class Map>
bool Writer::writeObject(const Map &map)
{
    const bool byKey = m_form.order == Form::Order::key;
    // A hash has no order; in key order its keys are sorted first (a map is sorted already).
    QStringList sortedKeys;
    if constexpr (std::is_same_v<Map, QVariantHash>) {
        if (byKey) {
            // QString's own comparison is also the order in which a QVariantMap iterates, so a
            // hash and a map with equal content give the same text.
            sortedKeys = map.keys();
            std::sort(sortedKeys.begin(), sortedKeys.end());
        }
    }

    m_out.push_back('{');
    const size_t regionStart = m_out.size();
    // Lists are added as the depth grows and cleared rather than freed, so sibling objects reuse
    // their memory.
    if (m_spans.size() <= m_depth)
        m_spans.resize(m_depth + 1);
    m_spans[m_depth].clear();

    const auto writeEntry = [&](const QString &key, const QVariant &entry) {
        // Skipped entries are reported as success. Under refuse an absent entry goes on to write,
        // which fails and records its type.
        if (!entry.isValid() && m_form.absent != Form::Absent::null
            && m_form.absent != Form::Absent::refuse)
            return true;
        // Asks for entries already written, not for the position in the map, so skipped ones leave
        // no stray comma.
        if (!m_spans[m_depth].empty())
            m_out.push_back(',');
        newLine(m_depth + 1);
        // Taken after the comma and line break, so that the span covers key, colon and value only.
        const size_t start = m_out.size();
        appendQuoted(m_out, key);
        m_out.append(m_form.indent == 0 ? ":" : " : ");
        ++m_depth;
        const bool written = write(entry);
        --m_depth;
        // The list is looked up again by index: a nested object may have enlarged m_spans and
        // moved the lists, so a reference taken before the write could dangle.
        m_spans[m_depth].push_back({start, m_out.size() - start});
        return written;
    };
    // Filled only for a hash in key order. Maps, empty hashes and hashes in entry order take the
    // other branch, the last being sorted afterwards.
    if (!sortedKeys.isEmpty()) {
        for (const QString &key : sortedKeys) {
            if (!writeEntry(key, map.value(key)))
                return false;
        }
    } else {
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!writeEntry(it.key(), it.value()))
                return false;
        }
    }
    if (!byKey)
        sortEntries(regionStart);
    // An object without written entries stays "{}" even when indenting.
    if (!m_spans[m_depth].empty())
        newLine(m_depth);
    m_out.push_back('}');
    return true;
}

// Orders the entries just written by their whole text. A map iterates in key order, which
// almost always is entry order already, so the common case only checks.
void Writer::sortEntries(size_t regionStart)
{
    // Needs indent 0: the rebuild below puts back commas but no line breaks. canonicalForm, the
    // one form ordered by entry text, satisfies this.
    std::vector<Span> &spans = m_spans[m_depth];
    const auto text = [](const std::string &in, const Span &span) {
        return std::string_view(in).substr(span.start, span.size);
    };
    const auto before
        = [&](const Span &a, const Span &b) { return text(m_out, a) < text(m_out, b); };
    // Key and entry order part where a key continues with a character below the closing quote.
    // Keys "a" and "a b" come in that order from a map, but the entry "a b":2 sorts before "a":1,
    // since the blank (0x20) is less than the quote (0x22).
    if (std::is_sorted(spans.begin(), spans.end(), before))
        return;
    // The entries are written back over their own place, so their text must be copied first and
    // the spans made relative to the copy. With {"a":1,"a b":2 in the output and regionStart 1,
    // the starts 1 and 7 become 0 and 6.
    const std::string region = m_out.substr(regionStart);
    for (Span &span : spans)
        span.start -= regionStart;
    std::sort(spans.begin(), spans.end(),
              [&](const Span &a, const Span &b) { return text(region, a) < text(region, b); });
    // Cuts back to just after the opening brace, whatever stands before it in the output. The
    // caller adds the closing brace.
    m_out.resize(regionStart);
    for (size_t i = 0; i < spans.size(); ++i) {
        if (i > 0)
            m_out.push_back(',');
        m_out.append(text(region, spans[i]));
    }
}

template<class List>
bool Writer::writeArray(const List &list)
{
    m_out.push_back('[');
    bool first = true;
    for (const auto &element : list) {
        // Elements of a QStringList are plain strings and cannot be absent, so they skip the
        // QVariant path.
        if constexpr (std::is_same_v<List, QStringList>) {
            if (!first)
                m_out.push_back(',');
            newLine(m_depth + 1);
            appendQuoted(m_out, element);
        } else {
            // Only omitted drops elements, which shifts the later ones forward; the other settings
            // leave the absent element to write.
            if (!element.isValid() && m_form.absent == Form::Absent::omitted)
                continue;
            if (!first)
                m_out.push_back(',');
            newLine(m_depth + 1);
            ++m_depth;
            const bool written = write(element);
            --m_depth;
            if (!written)
                return false;
        }
        // Cleared only after an element was written, so omitted elements at the front produce no
        // comma, and a list of nothing else becomes "[]".
        first = false;
    }
    if (!first)
        newLine(m_depth);
    m_out.push_back(']');
    return true;
}

QByteArray toByteArray(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

// Appends to whatever the string already holds, so that larger texts can be assembled in one
// buffer.
void vqJSONAppend(std::string &out, const QVariant &value, bool omitNil)
{
    const Form form = canonicalForm(omitNil);
    Writer(out, form).write(value);
}

void vqJSONAppendQuoted(std::string &out, QStringView text)
{
    appendQuoted(out, text);
}

void vqJSONAppendDouble(std::string &out, double value)
{
    // appendFinite writes nothing when it fails, so null does not follow half a number.
    if (!appendFinite(out, value))
        out.append("null");
}

void vqJSONAppendInteger(std::string &out, qint64 value)
{
    appendNumber(out, value);
}

QByteArray vqJSONData(const QVariant &value, bool omitNil)
{
    std::string out;
    vqJSONAppend(out, value, omitNil);
    return toByteArray(out);
}

QString vqJSONString(const QVariant &value, bool omitNil)
{
    std::string out;
    const Form form = canonicalForm(omitNil);
    Writer(out, form).write(value);
    // Lone surrogates are pure ASCII escapes by now, so decoding the UTF-8 does not replace them
    // with U+FFFD.
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString vqJSONQuoted(QStringView text)
{
    std::string out;
    // Room for the two quotes and one byte per unit, exact for plain ASCII; escapes and other
    // characters make the string grow.
    out.reserve(size_t(text.size()) + 2);
    appendQuoted(out, text);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

namespace {
// Accepts only an object or array at the top, so a bare number, text or encodable gives nothing
// before any writing starts. A refused value deeper down gives nothing too, and the partial text
// is dropped with the local string.
std::optional<std::string> serialisedObject(const QVariant &value)
{
    const VqJSONKind kind = vqJSONKindOf(value);
    if (kind != VqJSONKind::object && kind != VqJSONKind::array)
        return std::nullopt;
    std::string out;
    if (!Writer(out, serialiserForm).write(value))
        return std::nullopt;
    return out;
}
} // namespace

std::optional<QString> vqJSONStringFromObject(const QVariant &value)
{
    const std::optional<std::string> out = serialisedObject(value);
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(out->data(), qsizetype(out->size()));
}

std::optional<QByteArray> vqJSONDataFromObject(const QVariant &value)
{
    const std::optional<std::string> out = serialisedObject(value);
    if (!out)
        return std::nullopt;
    return toByteArray(*out);
}

namespace {
// Takes any value at the top, scalars included. A refusal becomes an exception naming the type
// that was met, which may lie deep in the tree, and the partial text never reaches the caller.
QByteArray encodeInForm(const QVariant &value, const Form &form)
{
    std::string out;
    Writer writer(out, form);
    if (!writer.write(value))
        throw VqJSONError(VqJSONError::Code::invalidValue,
                          QStringLiteral("No JSON form for a value of type ")
                              + writer.refusedType());
    return toByteArray(out);
}
} // namespace

QByteArray vqJSONEncode(const QVariant &value)
{
    return encodeInForm(value, encoderForm);
}

QByteArray vqJSONEncodePretty(const QVariant &value)
{
    return encodeInForm(value, prettyEncoderForm);
}
