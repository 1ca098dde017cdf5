#pragma once

#include "Platform/Foundation/decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;

// The German VAT advance return of a set of documents, handed to an outside tax application
// as an XML property list ending in ".steuerimport":
//   {"Ersteller": "Folvara",
//    "UStVA": {"Berichtigung": false, "Kennziffern": {code: amount text},
//              "Veranlagungsjahr": "2026", "Voranmeldungszeitraum": "3"}}
// The codes: "81" net turnover at 19 %, "86" at 7 %, "35" at other rates (whole numbers,
// rounded down), "36" the tax at other rates and "66" the deductible input tax (amounts with a
// decimal comma). Exact decimal sums throughout; no floating-point number is involved.

// What the return reads of one document.
struct TaxHandOffDocument
{
    std::optional<QDateTime> significantDate;
    bool credit = false; // income; false (also when unset) is an expense
    std::optional<platform::Decimal> tax;
    std::optional<platform::Decimal> net;
    QMap<QString, platform::Decimal> taxDetails; // rate text ("19", "7") to tax amount

    // On the document's context queue.
    static TaxHandOffDocument of(const DocumentSchema &document);
};

struct TaxReturnFigures
{
    QString year; // "Veranlagungsjahr": of the latest date
    QString period; // "1" to "12", "41" to "44", or "" across months of different quarters
    QMap<QString, QString> codes; // "Kennziffern"

    bool operator==(const TaxReturnFigures &) const = default;
};

class TaxHandOffError : public std::runtime_error
{
public:
    explicit TaxHandOffError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class TaxHandOff
{
public:
    // The user-default keys of the disclaimer, application-wide.
    static inline const QString acceptedKey = QStringLiteral("SteuerAppDisclaimerAccepted");
    static inline const QString acceptedDateKey = QStringLiteral("SteuerAppDisclaimerAcceptedDate");
    static inline const QString acceptedTermKey = QStringLiteral("SteuerAppDisclaimerAcceptedTerm");
    // Settings naming the tax application's desktop entry and its homepage.
    static inline const QString desktopIdKey = QStringLiteral("SteuerAppDesktopId");
    static inline const QString homepageKey = QStringLiteral("SteuerAppHomepage");
    static inline const QString defaultDesktopId = QStringLiteral("de.fedoco.Steuererklaerung");
    static inline const QString defaultHomepage
        = QStringLiteral("https://fedoco.de/steuererklaerung");

    // None without documents or without any significant date.
    static std::optional<TaxReturnFigures> figures(const QList<TaxHandOffDocument> &documents);
    static QVariantMap propertyList(const TaxReturnFigures &figures);
    static QByteArray propertyListData(const TaxReturnFigures &figures);
    // Writes the file atomically into the private temporary folder and answers its URL.
    // Throws TaxHandOffError with the reason when no file name can be had or the write fails.
    static QUrl writeFile(const TaxReturnFigures &figures);

    static QString desktopId();
    // The homepage with the query item "ref=folvara".
    static QUrl homepage();

    static bool disclaimerAccepted();
    // Stores the acceptance once: an accepted disclaimer keeps its first date and term.
    static void acceptDisclaimer(const QString &shownTerm, const QDateTime &now);
    // Marks it refused; an earlier date and term stay.
    static void declineDisclaimer();
};
