#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

class DocumentSchema;
class SettingsSchema;

// The SEPA credit-transfer request of one document: an XML file made from one of two
// templates of the resources ("SEPA-Template-EU", and "SEPA-Template-CH" for libraries in
// CHF) by replacing their placeholders. The templates are text to this code, never parsed.
// Only what the payment schema and the EPC rules accept is written: compact IBANs, texts cut
// to their limits and cleared of what XML cannot hold, and a positive euro amount; anything
// else is a problem that the user is told about, and no file is made.
class SepaTransfer
{
public:
    enum class Problem {
        setupMissing, // no settings, or no debitor name or IBAN
        ibanMissing, // no creditor IBAN
        templateUnreadable, // the template resource is missing or no UTF-8 text
        ibanInvalid, // the creditor IBAN has no IBAN's form
        debitorAccountInvalid, // the debitor IBAN or BIC of the settings has not their form
        amountNotPositive, // no gross, 0.00, or a credit note (money to receive, not to send)
        amountTooLarge, // beyond what one transfer may carry
        notEuro // the SEPA service level moves euro only
    };

    // The alert that tells the user of a problem: its message and informative text.
    struct Alert
    {
        QString message;
        QString informativeText;
    };
    static Alert alertFor(Problem problem, const DocumentSchema &document);

    // What the placeholders receive, before escaping.
    struct Values
    {
        QStringList uids; // message, payment, instruction, end-to-end: four distinct uids
        QString amount; // the gross in cents, "1234.50"
        std::optional<QString> creditorName; // "NOTPROVIDED" when absent
        QString creditorIban;
        QString debitorName;
        QString debitorIban;
        std::optional<QString> debitorBic; // "NOTPROVIDED" when absent or empty
        QString currency;
        std::optional<QString> reason; // "NOTPROVIDED" when absent or empty
        QDateTime now;
    };

    // The template's name for the library's default currency.
    static QString templateName(const QString &defaultCurrency);

    // The values for a document: `iban` the creditor IBAN of the bank field, `reason` the
    // filtered reason. IBANs and BIC compact and upper case, names cut to the EPC's 70
    // characters and the reason to 140. A problem when settings or IBAN are missing or
    // malformed, or the amount cannot be sent.
    static std::variant<Values, Problem> values(const DocumentSchema &document,
                                                const std::shared_ptr<SettingsSchema> &settings,
                                                const std::optional<QString> &iban,
                                                const std::optional<QString> &reason,
                                                const QDateTime &now);

    // The template with every placeholder replaced, in one pass: a value that itself holds a
    // placeholder's text stays as it is. Placeholders it does not know stay too.
    static QString fill(const QString &templateText, const Values &values);

    // The file for the document: its template (by the document's default currency) filled.
    static std::variant<QString, Problem> xml(const DocumentSchema &document,
                                              const std::shared_ptr<SettingsSchema> &settings,
                                              const std::optional<QString> &iban,
                                              const std::optional<QString> &reason,
                                              const QDateTime &now);

    // The UTF-8 text of a template resource, or nothing.
    static std::optional<QString> readTemplate(const QString &name);
};
