#include "Export/csv-export.h"

#include "Cocoa/qk-transformers.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/QebKit/qeb-numbers.h"

#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>

QString spreadsheetInertText(const QString &text)
{
    static const QString starters = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && starters.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString csvNumberText(const platform::Decimal &value)
{
    QString text = platform::stringValueWithPeriod(value).value_or(QString());
    const QString mark = QLocale().decimalPoint();
    if (!mark.isEmpty() && mark != u".")
        text.replace(QLatin1Char('.'), mark);
    return text;
}

QString csvCellText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return QKShortDateTransformer::stringFromDate(value.toDateTime());
    case QMetaType::QString:
        return spreadsheetInertText(value.toString());
    case QMetaType::QByteArray: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(value.toByteArray());
        if (decoder.hasError()) {
            vqLog().warning(QStringLiteral("Not able to convert data to string ex=%1")
                                .arg(QStringLiteral("the bytes are not UTF-8")));
            return QString();
        }
        return spreadsheetInertText(text);
    }
    case QMetaType::QUrl:
        return spreadsheetInertText(value.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<platform::Decimal>())
        return csvNumberText(value.value<platform::Decimal>());
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

void appendCsvLine(QString &line, const QVariantList &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line.append(QLatin1Char(';'));
        line.append(QLatin1Char('"'));
        const QString cell = csvCellText(values.at(i));
        if (cell.contains(QLatin1Char('"')))
            line.append(QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        else
            line.append(cell);
        line.append(QLatin1Char('"'));
    }
    line.append(QLatin1Char('\n'));
}

QByteArray csvLine(const QVariantList &values)
{
    QString line;
    appendCsvLine(line, values);
    return line.toUtf8();
}

QString csvHeading(const QStringList &titles)
{
    QVariantList heading;
    for (const QString &title : titles)
        heading.append(title);
    QString text;
    appendCsvLine(text, heading);
    return text;
}

QByteArray csvBytes(const QStringList &titles, const QList<QVariantList> &rows)
{
    QString text = csvHeading(titles);
    for (const QVariantList &row : rows)
        appendCsvLine(text, row);
    return text.toUtf8();
}
