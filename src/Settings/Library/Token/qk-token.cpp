/*
 * Implements the base token and what the whole token family shares: creating tokens, resolving
 * keys, rendering and previews. Text for an object comes from transformedObject(), which looks up
 * the aliased key path and passes the value to the virtual stringForValue(), so subclasses change
 * the value or its rendering without changing that path. Previews send the map built by sample()
 * down the same path, and menu titles render the token's sampleValue(). Each token guards its
 * three properties with its own mutex. The source of the sample settings is shared by the whole
 * process under a separate lock, and defaults apply until it is installed.
 */
#include "Settings/Library/Token/qk-token.h"

#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/uid.h"
#include "Libs/Extensions/value-description.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Token/qk-token-kinds.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/Library/Token/template-key-value.h"

#include <QDateTime>
#include <mutex>

namespace {

struct Alias
{
    QStringView key;
    QStringView keyPath;
};

// Keys match exactly and with case. Each key path on the right is also a key in sample(), so a
// token keyed "contact" previews through "vqContactTitle"; a new alias needs its target there too.
constexpr Alias keyAliases[] = {
    {u"category", u"vqCategoryTitle"},
    {u"category.title", u"vqCategoryTitle"},
    {u"contact", u"vqContactTitle"},
    {u"contact.title", u"vqContactTitle"},
    {u"paymentDate", u"vqPaymentDate"},
    {u"sender.title", u"vqContactTitle"},
    {u"tags", u"vqTags"},
};

// Indexed by the numeric value of Kind, so the order must follow the enumeration: Kind::net is 4
// and gives "QKTokenNet". A new kind needs its name at the same position.
constexpr QStringView classNames[] = {
    u"QKToken",    u"QKTokenDate", u"QKTokenCurrency", u"QKTokenAmount", u"QKTokenNet",
    u"QKTokenTax", u"QKTokenUID",  u"QKTokenCounter",  u"QKTokenTags",
};

std::mutex sampleSourceLock;
std::function<QKTokenSampleSettings()> &sampleSource()
{
    static std::function<QKTokenSampleSettings()> source;
    return source;
}

} // namespace

QString qkTokenAliasedKey(const QString &key)
{
    for (const Alias &alias : keyAliases) {
        if (alias.key == key)
            return alias.keyPath.toString();
    }
    return key;
}

void qkSetTokenSampleSettingsSource(std::function<QKTokenSampleSettings()> source)
{
    const std::lock_guard lock(sampleSourceLock);
    sampleSource() = std::move(source);
}

QKTokenSampleSettings qkTokenSampleSettings()
{
    std::function<QKTokenSampleSettings()> source;
    {
        // Copying the function under the lock keeps the callable alive for the call below, even if
        // another thread installs a different source meanwhile.
        const std::lock_guard lock(sampleSourceLock);
        source = sampleSource();
    }
    // Called outside the lock: the source reads the library's settings record.
    return source ? source() : QKTokenSampleSettings {};
}

QKToken::QKToken(const QString &title, const QString &key, const std::optional<QString> &option)
    : m_title(title), m_key(key), m_option(option)
{ }

QKTokenPtr QKToken::make(Kind kind, const QString &title, const QString &key,
                         const std::optional<QString> &option)
{
    switch (kind) {
    case Kind::plain:
        return std::make_shared<QKToken>(title, key, option);
    case Kind::date:
        return std::make_shared<QKTokenDate>(title, key, option);
    case Kind::currency:
        return std::make_shared<QKTokenCurrency>(title, key, option);
    case Kind::amount:
        return std::make_shared<QKTokenAmount>(title, key, option);
    case Kind::net:
        return std::make_shared<QKTokenNet>(title, key, option);
    case Kind::tax:
        return std::make_shared<QKTokenTax>(title, key, option);
    case Kind::uid:
        return std::make_shared<QKTokenUID>(title, key, option);
    case Kind::counter:
        return std::make_shared<QKTokenCounter>(title, key, option);
    case Kind::tags:
        return std::make_shared<QKTokenTags>(title, key, option);
    }
    // Reached only for a number outside the enumeration, since each kind returns above; the result
    // is then a null pointer.
    return nullptr;
}

QString QKToken::className() const
{
    return classNames[int(kind())].toString();
}

// The getters return copies made while the lock is held. The mutex is not recursive, so code
// holding it must not call another getter or setter of the same token. Each property is locked on
// its own, not the token as a whole.
QString QKToken::title() const
{
    const QMutexLocker lock(&m_lock);
    return m_title;
}

void QKToken::setTitle(const QString &title)
{
    const QMutexLocker lock(&m_lock);
    m_title = title;
}

QString QKToken::key() const
{
    const QMutexLocker lock(&m_lock);
    return m_key;
}

void QKToken::setKey(const QString &key)
{
    const QMutexLocker lock(&m_lock);
    m_key = key;
}

std::optional<QString> QKToken::option() const
{
    const QMutexLocker lock(&m_lock);
    return m_option;
}

void QKToken::setOption(const std::optional<QString> &option)
{
    const QMutexLocker lock(&m_lock);
    m_option = option;
}

// The token keeps the key as it was set and the alias is applied at each read: key "tags" stays
// "tags" but reads "vqTags". Subclasses may override this to take the value from elsewhere.
QVariant QKToken::valueForObject(const QVariant &object) const
{
    return qkValueForKeyPath(object, qkTokenAliasedKey(key()));
}

std::optional<QString> QKToken::transformedObject(const QVariant &object) const
{
    return stringForValue(valueForObject(object), option());
}

std::optional<QString> QKToken::stringForValue(const QVariant &value,
                                               const std::optional<QString> &) const
{
    // Absent and null values give nothing, which callers can tell apart from an empty text.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return vqValueDescription(value);
}

QVariant QKToken::sampleValue() const
{
    // A token without a key has no sample to look up, so its title stands in as the value.
    const QString ownKey = key();
    if (ownKey.isEmpty())
        return title();
    return sample().value(ownKey);
}

QVariantMap QKToken::sample()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The parsed result is dereferenced directly, so the texts passed here must be valid decimal
    // numbers. The samples agree with each other: 100.00 net plus 19.00 tax is 119.00 gross.
    const auto amount = [](const char *text) {
        return QVariant::fromValue(*platform::Decimal::fromString(std::string_view(text)));
    };
    QVariantList tags;
    for (const char *tag : {"tag1", "tag2", "tag3"})
        tags.append(QVariantMap {{QStringLiteral("title"), QString::fromLatin1(tag)}});
    // The three dates share one instant. The counter comes from the installed settings source, or
    // is 1 when there is no source or it gives no counter.
    return QVariantMap {
        {QStringLiteral("date"), now},
        {QStringLiteral("today"), now},
        {QStringLiteral("vqPaymentDate"), now},
        {QStringLiteral("vqGross"), amount("119.00")},
        {QStringLiteral("amountNormalized"), amount("119.00")},
        {QStringLiteral("vqReadNet"), amount("100.00")},
        {QStringLiteral("vqNetNormalized"), amount("100.00")},
        {QStringLiteral("vqReadTax"), amount("19.00")},
        {QStringLiteral("taxNormalized"), amount("19.00")},
        {QStringLiteral("uid"), vqUUID()},
        {QStringLiteral("currencyCode"), QStringLiteral("EUR")},
        {QStringLiteral("vqTags"), tags},
        {QStringLiteral("counter"), qkTokenSampleSettings().referenceCounter.value_or(1)},
        {QStringLiteral("title"), platform::lc(QStringLiteral("Title"))},
        {QStringLiteral("name"), QStringLiteral("123")},
        {QStringLiteral("notes"), platform::lc(QStringLiteral("Notes"))},
        {QStringLiteral("vqCategoryTitle"), platform::lc(QStringLiteral("Category"))},
        {QStringLiteral("vqContactTitle"), platform::lc(QStringLiteral("Contact"))},
    };
}

QString QKToken::sampleString() const
{
    std::optional<QString> text;
    try {
        text = transformedObject(QVariant(sample()));
    } catch (const std::exception &) {
        // The sample is a dictionary, which answers every key; a token that still fails shows
        // its description.
    }
    // Only a missing text falls back to the description; a token that renders as an empty text
    // keeps that empty text.
    return text ? *text : description();
}

QString QKToken::displayString() const
{
    const QList<QKTokenOption> entries = options();
    const std::optional<QString> chosen = option();
    const QString ownTitle = title();
    if (entries.isEmpty() || !chosen)
        return ownTitle;
    // The position decides as well as the id: entry 0 is the default and shows the bare title.
    // With title "Date", choosing entry 1 titled "short" gives "Date (short)". An option that is
    // not in the list also leaves the bare title.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).id != *chosen)
            continue;
        if (i == 0 || entries.at(i).title.isEmpty())
            return ownTitle;
        // Both texts are filled in by one arg() call, so a "%2" inside the token's title is not
        // taken for a placeholder, as it would be with two chained calls.
        return QStringLiteral("%1 (%2)").arg(ownTitle, entries.at(i).title);
    }
    return ownTitle;
}

QString QKToken::description() const
{
    return QStringLiteral("<#%1 key=%2>").arg(title(), key());
}

// Both calls below are virtual, so a subclass passes its formats and gets them filled with its own
// rendering. For a counter whose sample is 7, id "4" with format "No. %@" becomes "No. 0007". The
// order of the pairs is kept, which matters because displayString() treats the first entry as the
// default.
QList<QKTokenOption> QKToken::optionsFromFormats(const QList<std::pair<QString, QString>> &formats,
                                                 bool localizedFormats) const
{
    // Read once, so that the titles of one menu all show the same sample.
    const QVariant value = sampleValue();
    QList<QKTokenOption> entries;
    for (const auto &[id, format] : formats) {
        const QString rendering = stringForValue(value, id).value_or(QString());
        // The format is copied first because replace() changes the string in place and the pair is
        // const.
        const QString title = localizedFormats
            ? vqLocalizedFormat(format, {rendering})
            : QString(format).replace(QStringLiteral("%@"), rendering);
        entries.append({id, title});
    }
    return entries;
}

// Going through the archive keeps the actual class without a clone method in each subclass. The
// non-owning pointer must not outlive this call. When writing or reading fails, the result is a
// null pointer. A key "sender.title" comes back as "contact.title", which reads the same key path.
QKTokenPtr QKToken::copy() const
{
    // A pointer that does not own the token, only for the write.
    const QKTokenPtr self(QKTokenPtr(), const_cast<QKToken *>(this));
    return vqFolvaraDataUnserialize(vqFolvaraDataSerialize(QVariant::fromValue(self)))
        .value<QKTokenPtr>();
}
