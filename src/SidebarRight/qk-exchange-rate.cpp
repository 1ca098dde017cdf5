#include "SidebarRight/qk-exchange-rate.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/settings-value.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/QebKit/qeb-dates.h"

using platform::Decimal;

namespace {

// What a conversion is asked for: the document's currency into the library's, for a day.
struct Request
{
    QString source;
    QString target;
    QDateTime day;

    bool operator==(const Request &) const = default;
};

bool isExchangeRateEnabled(platform::ManagedObjectContext &moc)
{
    const QVariant value = vqSettingsValue(moc, SettingsSchema::Keys::sExchangeRate);
    return value.isValid() && value.toBool();
}

// The start of the document's day; of today for a document without date.
QDateTime dayOf(const DocumentSchema &document)
{
    const QDateTime date = document.date().value_or(QDateTime::currentDateTime());
    return platform::dayFolvara(date).value_or(date);
}

// Nothing when the document needs no conversion: no currency, or the library's own.
std::optional<Request> requestFor(const DocumentSchema &document)
{
    const QString source = document.currencyCode().value_or(QString());
    const QString target = document.defaultCurrencyCode();
    if (source.isEmpty() || source == target)
        return std::nullopt;
    return Request {source, target, dayOf(document)};
}

QString uidText(const std::optional<QString> &uid)
{
    return uid.value_or(QStringLiteral("nil"));
}

void applyRate(DocumentSchema &document, const Decimal &rate, const QDateTime &day)
{
    document.setExchangeRate(rate);
    document.setExchangeRateDate(day);
    document.setAmount(
        (document.gross().value_or(Decimal()) * rate).rounded(2, Decimal::RoundingMode::plain));
}

QString rateLog(const QString &what, const QString &uid, const Request &request,
                const Decimal &rate)
{
    return QStringLiteral("#exchange ") + what + QStringLiteral(" exchange rate for document ID: ")
        + uid + QStringLiteral(" from ") + request.source + QStringLiteral(" to ") + request.target
        + QStringLiteral(" with rate: ") + rate.toString();
}

// The tasks of all converters: independent, nothing tracks them.
platform::OperationQueue &taskQueue()
{
    // Never destroyed: a task may still run while the process ends.
    static auto *queue = new platform::OperationQueue(QStringLiteral("exchange-rate updates"));
    return *queue;
}

// On the context's queue, once the rate has arrived.
void writeBack(platform::ManagedObjectContext &moc, const QString &uid, const Request &request,
               const Decimal &rate)
{
    const std::shared_ptr<DocumentSchema> document = vqGetRecord<DocumentSchema>(&moc, uid);
    if (!document) {
        vqLog().warning(QStringLiteral("#exchange Document not found for ID: ") + uid);
        return;
    }
    // The user may have changed the document while the rate was on its way; a rate for its
    // former currency or day would be a wrong amount.
    if (requestFor(*document) != request) {
        vqLog().info(QStringLiteral("#exchange Dropped the exchange rate for document ID: ") + uid
                     + QStringLiteral(": its currency or date changed meanwhile"));
        return;
    }
    if (document->vqIsLocked()) {
        vqLog().info(QStringLiteral("#exchange Dropped the exchange rate for document ID: ") + uid
                     + QStringLiteral(": the document is locked"));
        return;
    }
    applyRate(*document, rate, request.day);
    vqLog().info(rateLog(QStringLiteral("Asynchronously updated"), uid, request, rate));
    vqSaveAndHandleError(moc);
}

} // namespace

const std::shared_ptr<QKExchangeRate> &QKExchangeRate::shared()
{
    // Never destroyed, like the service it uses.
    static const auto *instance = new std::shared_ptr<QKExchangeRate>(
        std::make_shared<QKExchangeRate>(ExchangeRateService::shared()));
    return *instance;
}

QKExchangeRate::QKExchangeRate(std::shared_ptr<ExchangeRateService> service)
    : m_service(std::move(service))
{ }

bool QKExchangeRate::updateExchangeRateFromCache(DocumentSchema &document)
{
    platform::ManagedObjectContext *moc = document.managedObjectContext();
    if (!moc || !isExchangeRateEnabled(*moc))
        return true;
    const std::optional<Request> request = requestFor(document);
    if (!request)
        return true;
    const std::optional<Decimal> rate
        = m_service->cachedExchangeRate(request->source, request->target, request->day);
    if (!rate)
        return false;
    applyRate(document, *rate, request->day);
    vqLog().info(rateLog(QStringLiteral("Updated"), uidText(document.uid()), *request, *rate));
    return true;
}

void QKExchangeRate::asyncUpdateExchangeRateForDocument(DocumentSchema &document)
{
    platform::ManagedObjectContext *moc = document.managedObjectContext();
    if (!moc || !isExchangeRateEnabled(*moc))
        return;
    const std::optional<QString> uid = document.uid();
    const std::optional<Request> request = requestFor(document);
    if (!request || !uid) {
        vqLog().info(
            QStringLiteral("#exchange No exchange rate update needed for document with ID: ")
            + uidText(uid));
        return;
    }
    // Copies only: the document belongs to its context's queue, and a closed library's
    // context is not kept alive for a rate that nobody will see.
    std::weak_ptr<QKExchangeRate> weakSelf = weak_from_this();
    std::weak_ptr<platform::ManagedObjectContext> weakContext = moc->shared_from_this();
    taskQueue().addOperation([weakSelf, weakContext, uid = *uid, request = *request] {
        std::shared_ptr<ExchangeRateService> service;
        if (const std::shared_ptr<QKExchangeRate> self = weakSelf.lock())
            service = self->m_service;
        if (!service)
            return;
        Decimal rate;
        try {
            rate = service->exchangeRate(request.source, request.target, request.day).rate;
        } catch (const std::exception &error) {
            vqLog().warning(
                QStringLiteral("#exchange Error updating exchange rate for document ID: ") + uid
                + QStringLiteral(" - ") + QString::fromUtf8(error.what()));
            return;
        }
        const std::shared_ptr<platform::ManagedObjectContext> context = weakContext.lock();
        if (!context) {
            vqLog().warning(QStringLiteral("#exchange Document not found for ID: ") + uid);
            return;
        }
        context->perform([weakSelf, context, uid, request, rate] {
            if (weakSelf.lock())
                writeBack(*context, uid, request, rate);
        });
    });
}
