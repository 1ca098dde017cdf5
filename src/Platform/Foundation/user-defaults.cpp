/*
 * Keeps a process-wide set of defaults in two layers: values stored through QSettings in the
 * settings file, and registered values held only in memory. Writes first pass through
 * storableUserDefaultsValue, so both layers hold the same few normalized types and the typed
 * readers can switch on exact type ids. A reader fetches the effective value under m_lock and
 * converts its own copy after the lock is released. A writer compares the effective value before
 * and after under the lock, then emits valueChanged once it is unlocked. QSettings writes the file
 * later, from an event that takes the same lock.
 */
#include "Platform/Foundation/user-defaults.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/sanitizer-handover.h"
#include "Platform/Foundation/user-defaults-file-format.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QSettings>
#include <cmath>
#include <limits>

namespace platform {

// QSettings writes pending changes from an event of its own thread; taking the store's lock
// there keeps that write from racing with reads and writes on other threads.
class UserDefaults::SettingsFile final : public QSettings
{
public:
    // The lock belongs to the owning UserDefaults and must outlive this object, since event()
    // locks it.
    SettingsFile(const QString &fileName, QMutex *lock, QObject *parent)
        : QSettings(fileName, userDefaultsFileFormat(), parent), m_lock(lock)
    {
        // Made on whichever thread asks first, its events arrive on the main thread through
        // Qt's event queue.
        handOver(this);
    }

protected:
    bool event(QEvent *event) override
    {
        takeOver(this);
        // Only UpdateRequest makes QSettings flush to the file, so other events pass through
        // without waiting for readers and writers on other threads.
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        QMutexLocker locker(m_lock);
        return QSettings::event(event);
    }

private:
    QMutex *m_lock;
};

namespace {

// In Qt 6, variants of different numeric types can compare equal by value. The type check makes a
// change from integer 1 to true, or to 1.0, count as a change.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.metaType() == b.metaType() && a == b;
}

void warn(const QString &message)
{
    QebLog::sharedObject().logLevel(3, __FILE__, __func__, __LINE__, std::nullopt, message);
}

qsizetype skipBlanks(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

// QChar::isDigit also accepts decimal digits of other scripts; the limit of 128 keeps only ASCII 0
// to 9.
qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    return i;
}

// The leading number of a text after blanks: sign and digits, and with fractions also a "."
// part and an exponent. Empty when the text does not start with a number.
QStringView leadingNumber(QStringView text, bool withFraction)
{
    // The result is a view into the caller's text, so it is valid only as long as that text. With
    // fractions, "  -12.5e3 km" gives "-12.5e3"; without them it gives "-12".
    const qsizetype start = skipBlanks(text, 0);
    qsizetype i = start;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const qsizetype integerStart = i;
    i = skipDigits(text, i);
    bool digits = i > integerStart;
    // The point is taken only when a digit follows it: "7." yields "7", while ".5" is a number
    // although it has no integer digits.
    if (withFraction && i < text.size() && text[i] == QLatin1Char('.')) {
        const qsizetype fractionStart = i + 1;
        const qsizetype fractionEnd = skipDigits(text, fractionStart);
        if (fractionEnd > fractionStart) {
            digits = true;
            i = fractionEnd;
        }
    }
    if (!digits)
        return {};
    if (withFraction && i < text.size()
        && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        // j looks ahead, and i moves only when the exponent has digits. "2e+" therefore yields "2"
        // rather than a text the number parser would reject.
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        const qsizetype exponentEnd = skipDigits(text, j);
        if (exponentEnd > j)
            i = exponentEnd;
    }
    return text.mid(start, i - start);
}

// Works on characters instead of parsing, so the number of digits does not matter. After an
// optional sign and leading zeros the next character decides: "-007" is true, while "0.5" is false
// because the point follows the zero.
bool textTruth(QStringView text)
{
    qsizetype i = skipBlanks(text, 0);
    if (i >= text.size())
        return false;
    const char16_t first = text[i].unicode();
    if (first == u'Y' || first == u'y' || first == u'T' || first == u't')
        return true;
    if (first == u'+' || first == u'-')
        ++i;
    while (i < text.size() && text[i] == QLatin1Char('0'))
        ++i;
    return i < text.size() && text[i] >= QLatin1Char('1') && text[i] <= QLatin1Char('9');
}

qint64 textInteger(QStringView text)
{
    // Without fractions the scan stops at the point, so "12.9" gives 12. A text with no leading
    // number gives 0.
    const QStringView number = leadingNumber(text, false);
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = QLocale::c().toLongLong(number, &ok);
    if (ok)
        return value;
    // Too many digits: the platform answers the nearest representable value.
    return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                               : std::numeric_limits<qint64>::max();
}

// Parses only the part leadingNumber accepts, in the C locale, so the user's decimal separator has
// no influence: "3,5" gives 3.
double textDouble(QStringView text)
{
    const QStringView number = leadingNumber(text, true);
    if (number.isEmpty())
        return 0;
    return QLocale::c().toDouble(number);
}

} // namespace

// The function-local static makes the store exactly once, even when several threads ask at the
// same time. It is never deleted, so its destructor does not run at exit, and the post routine
// below writes what is pending instead.
UserDefaults &UserDefaults::standard()
{
    static UserDefaults *defaults = [] {
        // This QSettings serves only to work out the path for the organization and application
        // names; the store then opens that path itself.
        const QSettings location(userDefaultsFileFormat(), QSettings::UserScope,
                                 QCoreApplication::organizationName(),
                                 QCoreApplication::applicationName());
        auto *store = new UserDefaults(location.fileName());
        if (const QCoreApplication *application = QCoreApplication::instance()) {
            // Writes happen from the main event loop, whichever thread asked first.
            store->moveToThread(application->thread());
            // Runs while the application object is being destroyed, when no later event loop pass
            // can be counted on to write the changes.
            qAddPostRoutine([] { UserDefaults::standard().synchronize(); });
        }
        return store;
    }();
    return *defaults;
}

// The settings object is a child, so moveToThread on the store takes it along and its update
// events arrive on the store's thread.
UserDefaults::UserDefaults(const QString &fileName, QObject *parent)
    : QObject(parent), m_settings(new SettingsFile(fileName, &m_lock, this))
{ }

UserDefaults::~UserDefaults()
{
    // Left to QObject, the child would be deleted only after m_lock had been destroyed, so it has
    // to be deleted here.
    QMutexLocker locker(&m_lock);
    delete m_settings; // writes what is pending while the lock is still there
    m_settings = nullptr;
}

QString UserDefaults::fileName() const
{
    QMutexLocker locker(&m_lock);
    return m_settings->fileName();
}

// Takes no lock itself: QMutex is not recursive, and the callers already hold it.
QVariant UserDefaults::effectiveValue(const QString &key) const
{
    const QVariant stored = m_settings->value(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QStringList changed;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            const auto value = storableUserDefaultsValue(it.value());
            // Defaults go through the same conversion as stored values, so a 32-bit integer
            // registered here reads back as a 64-bit one, just as it would from the file. A
            // rejected entry is logged and the rest are still registered.
            if (!value || !value->isValid()) {
                warn(QStringLiteral("Cannot register a default of type ")
                     + QString::fromLatin1(it.value().typeName()) + QStringLiteral(" for ")
                     + it.key());
                continue;
            }
            // For a key with a stored value, before and after are the same, so registering a
            // default for it emits nothing.
            const QVariant before = effectiveValue(it.key());
            m_registered.insert(it.key(), *value);
            if (!sameValue(before, effectiveValue(it.key())))
                changed.append(it.key());
        }
    }
    // Emitted after the lock is released, because a directly connected slot may read or write the
    // store and would otherwise deadlock on m_lock.
    for (const QString &key : std::as_const(changed))
        Q_EMIT valueChanged(key);
}

// The typed readers get their value here, so the lock covers only the lookup and not their
// conversion.
QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    return effectiveValue(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    return stringFromValue(object(key));
}

bool UserDefaults::boolValue(const QString &key) const
{
    return boolFromValue(object(key));
}

qint64 UserDefaults::integer(const QString &key) const
{
    return integerFromValue(object(key));
}

double UserDefaults::doubleValue(const QString &key) const
{
    return doubleFromValue(object(key));
}

// Unlike the text and number readers, this converts nothing: a stored text gives none, not its
// bytes.
std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

// One element that is not a text rejects the whole array, while an empty array gives an empty list
// rather than none. String lists are covered too, since they are normalized to arrays before they
// are kept.
std::optional<QStringList> UserDefaults::stringArray(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    const QVariantList list = value.toList();
    for (const QVariant &element : list) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker locker(&m_lock);
    // Starts from the registered values and lets stored ones overwrite them, the same precedence
    // as effectiveValue.
    QVariantMap all = m_registered;
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys)
        all.insert(key, m_settings->value(key));
    return all;
}

void UserDefaults::set(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    if (key.isEmpty())
        return;
    const auto stored = storableUserDefaultsValue(value);
    if (!stored) {
        warn(QStringLiteral("Cannot store a value of type ") + QString::fromLatin1(value.typeName())
             + QStringLiteral(" under ") + key);
        return;
    }
    bool changed = false;
    {
        QMutexLocker locker(&m_lock);
        const QVariant before = effectiveValue(key);
        m_settings->setValue(key, *stored);
        // A stored value takes precedence, so *stored is the new effective value and needs no
        // second lookup. Storing 5 over a registered 5 emits nothing, yet the key is now stored
        // and a later registration of 6 no longer shows.
        changed = !sameValue(before, *stored);
    }
    if (changed)
        Q_EMIT valueChanged(key);
}

void UserDefaults::removeObject(const QString &key)
{
    // QSettings removes every key for an empty one.
    if (key.isEmpty())
        return;
    bool changed = false;
    {
        QMutexLocker locker(&m_lock);
        const QVariant before = effectiveValue(key);
        m_settings->remove(key);
        // The registered value may show again: removing a stored 3 over a registered 5 is a
        // change, removing a stored 5 is not.
        changed = !sameValue(before, effectiveValue(key));
    }
    if (changed)
        Q_EMIT valueChanged(key);
}

bool UserDefaults::synchronize()
{
    QMutexLocker locker(&m_lock);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

// Expects normalized values, as object() returns them. The conversions here match exact type ids,
// so a plain 32-bit int variant falls into the default branch.
std::optional<QString> UserDefaults::stringFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // The shortest form that reads back as the same double: 0.1 gives "0.1" and 2.0 gives "2".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

bool UserDefaults::boolFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString:
        return textTruth(value.toString());
    default:
        return false;
    }
}

qint64 UserDefaults::integerFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = std::trunc(value.toDouble());
        // The constant is 2^63, one more than the largest qint64, which a double cannot represent
        // exactly. Casting a value outside the range is undefined, so both ends are clamped before
        // the cast; -2.7 is truncated to -2 and cast normally.
        if (number >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (number <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return qint64(number);
    }
    case QMetaType::QString:
        return textInteger(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Double:
        // Integers beyond 2^53 may be rounded here, as a double cannot hold all of them exactly.
        return value.toDouble();
    case QMetaType::QString:
        return textDouble(value.toString());
    default:
        return 0;
    }
}

} // namespace platform
