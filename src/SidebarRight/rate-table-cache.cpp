/*
 * Keeps the day tables in two layers, memory and one file per day named after the day text. A read
 * tries memory first and copies a table found in a file into it; a store fills memory at once and
 * leaves the file to a queue. Both check the day text beforehand, since it becomes part of a file
 * path.
 */
#include "SidebarRight/rate-table-cache.h"

#include "Libs/LoggingCommon/logger.h"
#include "SidebarRight/rate-day.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

RateTableCache::RateTableCache(QString folder) : m_folder(std::move(folder)) { }

// Queued writes hold a bare pointer to this object, so it must outlive them.
RateTableCache::~RateTableCache()
{
    m_writes.waitUntilAllOperationsAreFinished();
}

std::optional<QString> RateTableCache::text(const QString &dayText)
{
    const std::optional<QDateTime> dayStart = rateDayStart(dayText);
    if (!dayStart)
        return std::nullopt;
    if (const std::optional<QString> cached = m_memory.object(dayText);
        cached && !cached->isEmpty())
        return cached;
    // Until fileAgeSeconds after the start of the day, its file is passed over even if it exists,
    // and memory alone can answer.
    if (QDateTime::currentDateTime() < dayStart->addSecs(fileAgeSeconds))
        return std::nullopt;
    const std::optional<QString> fromFile = readFile(dayText);
    if (!fromFile || fromFile->isEmpty())
        return std::nullopt;
    m_memory.setObject(dayText, *fromFile);
    return fromFile;
}

void RateTableCache::store(const QString &text, const QString &dayText)
{
    if (!rateDayStart(dayText))
        return;
    m_memory.setObject(dayText, text);
    if (m_folder.isEmpty())
        return;
    m_writes.addOperation([this, text, dayText] { writeFile(text, dayText); });
}

std::optional<QString> RateTableCache::readFile(const QString &dayText) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    QFile file(m_folder + QLatin1Char('/') + dayText);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() also returns what it had read before a failure; this check keeps a truncated table
    // out of memory.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void RateTableCache::writeFile(const QString &text, const QString &dayText) const
{
    if (!QDir().mkpath(m_folder)) {
        vqLog().warning(QStringLiteral("#exchange Could not make the rate cache folder ")
                        + m_folder);
        return;
    }
    // The data goes to a temporary file that replaces the old one on commit(), so a failed write
    // leaves the earlier table intact.
    QSaveFile file(m_folder + QLatin1Char('/') + dayText);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        vqLog().warning(QStringLiteral("#exchange Could not write the rates of ") + dayText
                        + QStringLiteral(": ") + file.errorString());
}
