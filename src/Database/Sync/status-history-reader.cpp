#include "Database/Sync/status-history-reader.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view historyKey = "entryTransactionHistory";

// A cursor over the text; every step answers false where the text leaves the plain form.
class Cursor
{
public:
    explicit Cursor(QByteArrayView text) : m_text(text.data(), size_t(text.size())) { }

    size_t position() const { return m_at; }
    bool atEnd() const { return m_at >= m_text.size(); }

    void skipSpace()
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_at;
        }
    }

    // The next character after blanks is `c`, and is taken.
    bool take(char c)
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_at < m_text.size() && m_text[m_at] == c;
    }

    // A string of printable ASCII without escapes; its body without the quotes.
    std::optional<std::string_view> plainString()
    {
        if (!take('"'))
            return std::nullopt;
        const size_t start = m_at;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return m_text.substr(start, m_at - 1 - start);
            }
            if (c < 0x20 || c > 0x7E || c == '\\')
                return std::nullopt;
            ++m_at;
        }
        return std::nullopt;
    }

    // A JSON integer of at most 18 digits, so that it fits 64 bits.
    std::optional<qint64> integer()
    {
        skipSpace();
        const bool negative = m_at < m_text.size() && m_text[m_at] == '-';
        if (negative)
            ++m_at;
        const size_t start = m_at;
        qint64 value = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            if (m_at - start < 18) // more digits are refused below, before they overflow
                value = value * 10 + (m_text[m_at] - '0');
            ++m_at;
        }
        const size_t digits = m_at - start;
        if (digits == 0 || digits > 18 || (digits > 1 && m_text[start] == '0'))
            return std::nullopt;
        if (m_at < m_text.size()) {
            const char next = m_text[m_at];
            if (next == '.' || next == 'e' || next == 'E')
                return std::nullopt;
        }
        return negative ? -value : value;
    }

    // Passes over any value without reading it: a string (escapes allowed), a container (its
    // strings skipped as such) or a scalar. False when the text ends inside it.
    bool skipValue()
    {
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        const char first = m_text[m_at];
        if (first == '"')
            return skipString();
        if (first == '{' || first == '[') {
            int depth = 0;
            while (m_at < m_text.size()) {
                const char c = m_text[m_at];
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']')
                    --depth;
                ++m_at;
                if (depth == 0)
                    return true;
            }
            return false;
        }
        const size_t start = m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
                break;
            ++m_at;
        }
        return m_at > start;
    }

private:
    bool skipString()
    {
        ++m_at; // the opening quote
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\\') {
                m_at += 2;
                continue;
            }
            ++m_at;
            if (c == '"')
                return true;
        }
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

// The texts of keys that repeat (the client ids inside every record's entry), made once and
// shared.
class RepeatedKeys
{
public:
    QString text(std::string_view key)
    {
        for (const auto &[bytes, text] : m_keys) {
            if (bytes == key)
                return text;
        }
        QString made = QString::fromLatin1(key.data(), qsizetype(key.size()));
        if (m_keys.size() < maxKeys)
            m_keys.emplace_back(std::string(key), made);
        return made;
    }

private:
    static constexpr size_t maxKeys = 8;
    std::vector<std::pair<std::string, QString>> m_keys;
};

QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

std::optional<QList<qint64>> readNumbers(Cursor &cursor)
{
    if (!cursor.take('['))
        return std::nullopt;
    QList<qint64> numbers;
    if (cursor.take(']'))
        return numbers;
    do {
        const std::optional<qint64> number = cursor.integer();
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    } while (cursor.take(','));
    if (!cursor.take(']'))
        return std::nullopt;
    return numbers;
}

// An object of keys → `read(cursor)`, later duplicates replacing earlier ones as in the
// general reader; `name` makes a key's text.
template<class T, class Read, class Name>
std::optional<QMap<QString, T>> readObject(Cursor &cursor, Read &&read, Name &&name)
{
    if (!cursor.take('{'))
        return std::nullopt;
    QMap<QString, T> object;
    if (cursor.take('}'))
        return object;
    do {
        const std::optional<std::string_view> key = cursor.plainString();
        if (!key || !cursor.take(':'))
            return std::nullopt;
        std::optional<T> value = read(cursor);
        if (!value)
            return std::nullopt;
        // The writer sorts its keys: each entry goes at the end.
        object.insert(object.cend(), name(*key), std::move(*value));
    } while (cursor.take(','));
    if (!cursor.take('}'))
        return std::nullopt;
    return object;
}

} // namespace

std::optional<StatusHistorySplit> splitStatusHistory(QByteArrayView json)
{
    Cursor cursor(json);
    if (!cursor.take('{'))
        return std::nullopt;
    std::optional<StatusHistorySplit> split;
    size_t valueStart = 0;
    size_t valueEnd = 0;
    if (!cursor.take('}')) {
        do {
            const std::optional<std::string_view> key = cursor.plainString();
            if (!key || !cursor.take(':'))
                return std::nullopt;
            if (*key != historyKey) {
                if (!cursor.skipValue())
                    return std::nullopt;
                continue;
            }
            if (split)
                return std::nullopt; // a second history: the general reader's rule decides
            cursor.skipSpace();
            valueStart = cursor.position();
            RepeatedKeys clients;
            auto history = readObject<QMap<QString, QList<qint64>>>(
                cursor,
                [&](Cursor &inner) {
                    return readObject<QList<qint64>>(inner, readNumbers, [&](std::string_view key) {
                        return clients.text(key);
                    });
                },
                keyText);
            if (!history)
                return std::nullopt;
            valueEnd = cursor.position();
            split.emplace();
            split->history = std::move(*history);
        } while (cursor.take(','));
        if (!cursor.take('}'))
            return std::nullopt;
    }
    cursor.skipSpace();
    if (!split || !cursor.atEnd())
        return std::nullopt;
    split->rest.reserve(json.size() - qsizetype(valueEnd - valueStart) + 4);
    split->rest.append(json.first(qsizetype(valueStart)));
    split->rest.append("null");
    split->rest.append(json.sliced(qsizetype(valueEnd)));
    return split;
}
