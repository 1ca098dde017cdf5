#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>
#include <unordered_map>

// Reading JSON text into value trees (json-value.h). The texts come from other machines and
// files: every failure is an error, never a crash, and nesting is bounded.

enum class VqJSONSyntax {
    strict, // RFC 8259 only; for file formats
    lenient, // also comments and trailing commas before "}" or "]"
};

// Containers nested deeper than this are refused (tooDeep).
constexpr int vqJSONMaxDepth = 512;

// Parses UTF-8 JSON text; any JSON value may stand at the top. A JSON integer becomes a qint64
// (a decimal when it does not fit), a fraction a platform::Decimal with the exact value of its
// text (a double only where the decimal's exponent range ends, as for 1e200), true and false a
// bool, null the null object; later duplicate keys replace earlier ones. A fraction whose digits
// reach below the decimal's range (6e-129) stays a double. Texts keep every character, a leading
// U+FEFF included (only a byte-order mark before the whole text is skipped), and a lone
// surrogate escape ("\ud800", as vqJSONString writes lone surrogates) becomes that code unit.
// Throws VqJSONError: invalidSyntax (ill-formed text or UTF-8, a NUL byte anywhere, with the
// byte position), tooDeep, numberOutOfRange (beyond the range of a double, such as 1e400).
QVariant vqJSONParse(QByteArrayView json, VqJSONSyntax syntax = VqJSONSyntax::strict);

// The keys that several parses of one caller have decoded (the lines of one file repeat theirs),
// so that a key met again is shared instead of decoded again. One caller's, on one thread; the
// texts it hands out are ordinary shared strings that may outlive it anywhere.
class VqJSONKeys
{
public:
    QString key(const std::string &utf8);

private:
    static constexpr std::size_t maxKeys = 256;
    std::unordered_map<std::string, QString> m_keys;
};
QVariant vqJSONParse(QByteArrayView json, VqJSONSyntax syntax, VqJSONKeys *keys);

// The dictionary of a lenient JSON text; nothing when the text does not parse or its top value
// is not an object. Logs nothing.
std::optional<QVariantMap> vqJSONObjectFromString(const QString &text);
