#pragma once

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QKToken;
using QKTokenPtr = std::shared_ptr<QKToken>;

// One entry of a token's option menu: the text stored in the token's option and the menu
// item's title. The first entry of a list is the default presentation.
struct QKTokenOption
{
    QString id;
    QString title;
    bool operator==(const QKTokenOption &) const = default;
};

// A template element that names a value of an object by a key path and carries an option
// choosing how the value is written. Templates are lists of literal texts (QString) and tokens
// (QKTokenPtr) in a QVariantList; templates.h expands them and template-archive.h stores them.
//
// The three properties may be read and written from any thread. A token is otherwise a plain
// value: copy() gives an independent one.
class QKToken
{
public:
    // The classes of the family, by the names under which archives store them.
    enum class Kind { plain, date, currency, amount, net, tax, uid, counter, tags };

    QKToken(const QString &title, const QString &key,
            const std::optional<QString> &option = std::nullopt);
    virtual ~QKToken() = default;
    QKToken(const QKToken &) = delete;
    QKToken &operator=(const QKToken &) = delete;

    // A token of the given class.
    static QKTokenPtr make(Kind kind, const QString &title, const QString &key,
                           const std::optional<QString> &option = std::nullopt);

    virtual Kind kind() const { return Kind::plain; }
    // "QKToken", "QKTokenDate", ...
    QString className() const;

    QString title() const;
    void setTitle(const QString &title);
    QString key() const;
    void setKey(const QString &key);
    std::optional<QString> option() const;
    void setOption(const std::optional<QString> &option);

    // The token's text for one object (a QVariantMap, a record, or nothing); nothing when the
    // value renders as nothing. Throws when the object lacks the key (records; see
    // template-key-value.h).
    std::optional<QString> transformedObject(const QVariant &object) const;
    // The rendering of a value under an option; the base writes the value's description.
    virtual std::optional<QString> stringForValue(const QVariant &value,
                                                  const std::optional<QString> &option) const;
    // The menu entries, in menu order; empty for a token without options.
    virtual QList<QKTokenOption> options() const { return {}; }
    // The value that previews and option titles show.
    virtual QVariant sampleValue() const;

    // The preview object: 18 sample values by key, made afresh on each call.
    static QVariantMap sample();
    // transformedObject() of the sample; the description when that gives nothing.
    QString sampleString() const;
    // The label in an editable template field: the title, followed by the chosen option's
    // title in parentheses when an option other than the default one is chosen.
    QString displayString() const;
    // "<#title key=key>"
    QString description() const;
    bool hasMenu() const { return !options().isEmpty(); }

    // An independent token written as archived template text and read back.
    QKTokenPtr copy() const;

    // Expansions (template-expansion.cpp). `templateValue` is a list of elements or archived
    // template text. Each token gives its text for the object, literal texts stay; the texts
    // are joined, runs of white space become one blank and both ends are stripped. Nothing
    // when that leaves no text, when the template does not decode, or when reading the object
    // fails (logged at the fatal level: a template naming a key the object lacks).
    static std::optional<QString> stringForObject(const QVariant &object,
                                                  const QVariant &templateValue);
    // The same for a relative file path: each token's text becomes one file-name component
    // ("/" and control characters replaced by "-"), a literal "/" stays a folder separator,
    // and every component of the result is confined to its folder (".", ".." and empty
    // components can neither name a folder's parent nor make the path absolute).
    static std::optional<QString> filePathForObject(const QVariant &object,
                                                    const QVariant &templateValue);

protected:
    // The value a token renders for an object: the value at its (aliased) key path.
    virtual QVariant valueForObject(const QVariant &object) const;
    // The option entries made from (id, title format) pairs, each format filled with the
    // token's own rendering of its sample value under that option.
    QList<QKTokenOption> optionsFromFormats(const QList<std::pair<QString, QString>> &formats,
                                            bool localizedFormats) const;

private:
    mutable QMutex m_lock;
    QString m_title;
    QString m_key;
    std::optional<QString> m_option;
};

Q_DECLARE_METATYPE(QKTokenPtr)

// The key path a token reads for its key: "contact" and "sender.title" read the contact's
// title, "category" the category's, "tags" the tag records, "paymentDate" the receipt's
// payment date; other keys are read as they are.
QString qkTokenAliasedKey(const QString &key);

// The values that the preview of the reference counter and of amount tokens shows, which live
// in the open library: its reference counter and its currency. The library installs the source;
// without one the counter is 1 and the currency "EUR".
struct QKTokenSampleSettings
{
    std::optional<qint64> referenceCounter;
    std::optional<QString> currencyCode;
};
void qkSetTokenSampleSettingsSource(std::function<QKTokenSampleSettings()> source);
QKTokenSampleSettings qkTokenSampleSettings();
