// Feature recognition measured by its accuracy: the labelled real invoices of the shared data
// (PDFs as they are, scans through the program's text recognition first, a text-only receipt),
// the e-invoice PDFs of the shared data read from their text alone (the attached XML, read by
// the e-invoice script, is the truth) and invoices rendered from sample contents. Prints
// per-field accuracy and one RATIO line per goal; the ratio here is the share of documents
// read right.
#include "Import/Analyze/receipt-parser-bank.h"
#include "Import/OCR/ocr-document-data.h"
#include "Javascript/javascript-einvoice-api.h"
#include "Javascript/javascript-fake-api.h"
#include "Javascript/javascript-features-api.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

namespace {
// An unset field means that the truth is not known: score() then leaves the field out of the tally
// instead of counting a miss.
struct Expected
{
    QString name;
    // The date as one number, year * 10000 + month * 100 + day, so 15 March 2024 is 20240315.
    std::optional<int> date;
    std::optional<double> gross;
    std::optional<QString> currency;
    std::optional<QString> iban;
    std::optional<QString> vatId;
    std::optional<QString> title; // the issuer
    std::optional<QString> number;
};

struct Tally
{
    int right = 0;
    int asked = 0;
    void add(bool ok)
    {
        ++asked;
        right += ok ? 1 : 0;
    }
    // With nothing asked the ratio is 1.0, which avoids a division by zero and lets a set without
    // such a field pass its goal. 19 right of 20 gives 0.95.
    double ratio() const { return asked ? double(right) / asked : 1.0; }
};

struct Scores
{
    // An entry appears when a field is first checked, so fields that were never asked are not
    // printed. The map sorts by name, which fixes the order of the output.
    std::map<std::string, Tally> fields;
    // Counts every proposed IBAN that fails validation, also for documents whose true IBAN is
    // unknown.
    int invalidIbans = 0;
    int datesNotOnThePage = 0;
};

// Makes values comparable that differ only in spacing, punctuation or case: "de 12-3" and "DE123"
// both become "DE123".
QString alphanumeric(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out.append(c.toUpper());
    }
    return out;
}

// A document that could not be read comes in as nullopt and is scored against an empty map, so
// each field with a known truth counts as a miss. Failures thus lower the ratio instead of
// vanishing from it.
void score(const Expected &expected, const std::optional<QVariantMap> &info, Scores &scores,
           bool verbose)
{
    const QVariantMap values = info.value_or(QVariantMap());
    const auto check = [&](const char *field, bool ok, const QString &got, const QString &want) {
        scores.fields[field].add(ok);
        if (!ok && verbose)
            std::printf("  miss %-9s %-28s got %-22s want %s\n", field,
                        expected.name.toUtf8().constData(), got.toUtf8().constData(),
                        want.toUtf8().constData());
    };
    // A missing date reads as 0, which equals no valid date number.
    if (expected.date)
        check("date", values.value(QStringLiteral("date")).toInt() == *expected.date,
              values.value(QStringLiteral("date")).toString(), QString::number(*expected.date));
    if (expected.gross) {
        const QVariant gross = values.value(QStringLiteral("gross"));
        // Half a cent of tolerance absorbs floating-point noise but not a wrong cent: 19.99
        // against 20.00 is a miss. The validity test is needed because a missing value converts to
        // 0 and would match a true total of zero.
        check("gross", gross.isValid() && std::abs(gross.toDouble() - *expected.gross) < 0.005,
              gross.toString(), QString::number(*expected.gross));
    }
    if (expected.currency)
        check("currency", values.value(QStringLiteral("currency")).toString() == *expected.currency,
              values.value(QStringLiteral("currency")).toString(), *expected.currency);
    const QString iban = values.value(QStringLiteral("iban")).toString();
    if (!iban.isEmpty() && !QKReceiptParserBank::validateIBAN(iban))
        ++scores.invalidIbans;
    // A label whose own IBAN fails validation is not asked, since the reader is also held to
    // proposing no invalid ones.
    if (expected.iban && QKReceiptParserBank::validateIBAN(*expected.iban))
        check("iban", alphanumeric(iban) == alphanumeric(*expected.iban), iban, *expected.iban);
    if (expected.vatId) {
        const QString got = alphanumeric(values.value(QStringLiteral("vatId")).toString());
        const QString want = alphanumeric(*expected.vatId);
        // The truth may lack the country prefix, because labels can hold the id as a bare number:
        // a reading of DE123456789 matches the label 123456789.
        check("vatid", !got.isEmpty() && (got == want || got.endsWith(want)), got, want);
    }
    // Without goals: the issuer (either name holding the other) and the invoice number.
    if (expected.title) {
        const QString got = alphanumeric(values.value(QStringLiteral("title")).toString());
        const QString want = alphanumeric(*expected.title);
        // Any string contains the empty one, so without the first test a missing issuer would
        // count as right.
        check("title", !got.isEmpty() && (got.contains(want) || want.contains(got)), got, want);
    }
    if (expected.number) {
        const QString got = alphanumeric(values.value(QStringLiteral("invoiceNumber")).toString());
        check("number", got == alphanumeric(*expected.number), got, *expected.number);
    }
}

// Reads the first object of the JSON array. Only a file that cannot be opened gives nullopt; an
// entry that is absent or of the wrong type just leaves its field unset.
std::optional<Expected> labelled(const QString &jsonPath)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).array().first().toObject();
    Expected expected;
    // Drops only the last suffix, so "a.b.json" gives "a.b" and the files beside it are found
    // under the same base name.
    expected.name = QFileInfo(jsonPath).completeBaseName();
    const QDate date
        = QDate::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODate);
    if (date.isValid())
        expected.date = date.year() * 10000 + date.month() * 100 + date.day();
    if (object.value(QStringLiteral("amount")).isDouble())
        expected.gross = object.value(QStringLiteral("amount")).toDouble();
    if (object.value(QStringLiteral("currency")).isString())
        expected.currency = object.value(QStringLiteral("currency")).toString();
    if (object.value(QStringLiteral("iban")).isString())
        expected.iban = object.value(QStringLiteral("iban")).toString();
    if (object.value(QStringLiteral("issuer")).isString())
        expected.title = object.value(QStringLiteral("issuer")).toString();
    if (object.value(QStringLiteral("invoice_number")).isString())
        expected.number = object.value(QStringLiteral("invoice_number")).toString();
    // The second key wins when both are present. A numeric id goes through qint64 because printing
    // the double directly would give an exponent form such as 1.23457e+08.
    for (const char *key : {"vat", "static_vat"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            expected.vatId = value.toString();
        else if (value.isDouble())
            expected.vatId = QString::number(qint64(value.toDouble()));
    }
    return expected;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A label can have a PDF, a PNG and a text file beside it. Each one present is scored on its own,
// so one label can count up to three times in a field's tally.
void measureLabelled(const QDir &folder, Scores &scores)
{
    for (const QString &jsonName : folder.entryList({QStringLiteral("*.json")})) {
        const std::optional<Expected> expected = labelled(folder.filePath(jsonName));
        if (!expected)
            continue;
        const QString base = folder.filePath(expected->name);
        if (QFile::exists(base + QStringLiteral(".pdf")))
            score(*expected,
                  JavascriptFeaturesAPI().parseFeaturesForImport(
                      readAll(base + QStringLiteral(".pdf")), nullptr),
                  scores, true);
        if (QFile::exists(base + QStringLiteral(".png"))) {
            Expected scan = *expected;
            scan.name += QStringLiteral(" (scan)");
            // The recognition returns a new document's bytes, which then take the same path as a
            // PDF. If it fails, the scan is still scored, with all its known fields as misses.
            const std::optional<QByteArray> recognised = ocrDocumentData(
                readAll(base + QStringLiteral(".png")), QStringLiteral("public.png"));
            score(scan,
                  recognised ? JavascriptFeaturesAPI().parseFeaturesForImport(*recognised, nullptr)
                             : std::nullopt,
                  scores, true);
        }
        if (QFile::exists(base + QStringLiteral(".txt"))) {
            SmartFoundDocument document;
            document.text = QString::fromUtf8(readAll(base + QStringLiteral(".txt")));
            const auto result = JavascriptFeaturesAPI().parseFeatures(document, nullptr);
            // Unlike parseFeaturesForImport, whose map is scored directly, parseFeatures nests the
            // values under "info".
            score(*expected,
                  result ? std::optional(result->value(QStringLiteral("info")).toMap())
                         : std::nullopt,
                  scores, true);
        }
    }
}

// Keeps the values the e-invoice script read instead of filling a document.
class InvoiceReader : public JavascriptEInvoiceAPI
{
public:
    std::optional<QVariantMap> read(const QByteArray &bytes)
    {
        // The reader is reused from file to file. Without the reset, a parse that succeeds but
        // never reaches populateDoc would return the previous file's values as this one's truth.
        m_info.reset();
        if (!parseEInvoiceBin(bytes, nullptr, false))
            return std::nullopt;
        return m_info;
    }

protected:
    // Ignores the document argument, which is why read() can pass nullptr for it.
    void populateDoc(const QVariantMap &info, DocumentSchema *, bool) override { m_info = info; }

private:
    std::optional<QVariantMap> m_info;
};

// Whether a PDF's text is more than the few stray letters of a scan (the import's rule).
bool hasLetters(const QString &text)
{
    // Only the letters a to z in either case count, not digits or umlauts: "Scan 001" has four and
    // falls short of the nine.
    int letters = 0;
    for (const QChar c : text)
        letters += (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ? 1 : 0;
    return letters >= 9;
}

// Whether a page's text shows the date in any form people write it. Some test suites' PDFs
// print another date than their XML holds (validator cases made from one template); a reader
// of the text cannot be scored on a value the text does not hold, so such a file is named and
// left out of the date's share.
bool textShowsDate(const QString &text, int yyyymmdd)
{
    // Takes the number apart again: 20240315 gives 2024, then 202403 % 100 = 3, then 15.
    const QDate date(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    // The caller treats false as a date the pages do not show, so an impossible date is left out
    // as well.
    if (!date.isValid())
        return false;
    // Page text may break a date with spaces or line ends, so all whitespace goes and the long
    // forms below are written without any: "15. März 2024" is searched for as "15.März2024".
    QString flat = text;
    flat.remove(QRegularExpression(QStringLiteral("\\s+")));
    QStringList forms;
    // Day-first and month-first orders are both tried, as the text does not say which one it uses.
    // A match only keeps the date in the score; whether it was read right is decided in score().
    for (const char *format :
         {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "dd/MM/yyyy", "MM/dd/yyyy",
          "d/M/yyyy", "M/d/yyyy", "dd-MM-yyyy", "yyyyMMdd", "yyyy/MM/dd", "dd/MM/yy", "MM/dd/yy"})
        forms << date.toString(QLatin1String(format));
    for (const QLocale &locale :
         {QLocale(QLocale::English), QLocale(QLocale::German), QLocale(QLocale::French)}) {
        for (const char *format : {"d.MMMMyyyy", "dMMMMyyyy", "MMMMd,yyyy", "dMMMyyyy", "MMMd,yyyy",
                                   "d.MMM.yyyy", "d-MMM-yyyy"})
            forms << locale.toString(date, QLatin1String(format));
    }
    for (const QString &form : forms) {
        if (flat.contains(form, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Every PDF below the folder that carries an e-invoice, read from its text alone.
void measureEInvoiceText(const QDir &folder, Scores &scores)
{
    InvoiceReader reader;
    QStringList paths;
    QDirIterator it(folder.path(), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Directory iteration has no fixed order, so sorting keeps the printed misses comparable
    // between runs.
    paths.sort();
    for (const QString &path : paths) {
        const QByteArray pdf = readAll(path);
        // A PDF without a readable e-invoice has no truth to compare with and is passed over
        // without being counted.
        const std::optional<QVariantMap> truth = reader.read(pdf);
        if (!truth)
            continue;
        Expected expected;
        expected.name = folder.relativeFilePath(path);
        // A missing key gives an invalid QVariant, which cannot convert, so the date stays unset
        // instead of becoming 0.
        if (truth->value(QStringLiteral("date")).canConvert<int>())
            expected.date = truth->value(QStringLiteral("date")).toInt();
        if (truth->contains(QStringLiteral("gross")))
            expected.gross = truth->value(QStringLiteral("gross")).toDouble();
        if (truth->contains(QStringLiteral("currency")))
            expected.currency = truth->value(QStringLiteral("currency")).toString();
        if (truth->contains(QStringLiteral("iban")))
            expected.iban = truth->value(QStringLiteral("iban")).toString();
        std::optional<QVariantMap> found
            = JavascriptFeaturesAPI().parseFeaturesForImport(pdf, nullptr);
        // As on import, a PDF of scanned pages is read from its recognised text.
        if (!found || !hasLetters(found->value(QStringLiteral("text")).toString())) {
            const std::optional<QByteArray> recognised
                = ocrDocumentData(pdf, QStringLiteral("com.adobe.pdf"));
            // The recognised text replaces the first reading entirely. If the recognition fails,
            // the few stray letters are not used either and the document counts as unread.
            found = recognised
                ? JavascriptFeaturesAPI().parseFeaturesForImport(*recognised, nullptr)
                : std::nullopt;
        }
        // The test needs a reading to look at. Without one the date stays in the tally and counts
        // as a miss, so a failed read cannot be excused as a date that is not shown.
        if (expected.date && found
            && !textShowsDate(found->value(QStringLiteral("text")).toString(), *expected.date)) {
            std::printf("  left out date     %-28s its pages do not show the XML's %d\n",
                        expected.name.toUtf8().constData(), *expected.date);
            ++scores.datesNotOnThePage;
            expected.date.reset();
        }
        score(expected, found, scores, true);
    }
}

// Sample invoices in two languages and four currencies, rendered to PDF and read back.
void measureMade(Scores &scores)
{
    const struct
    {
        QLocale locale;
        const char *currency;
    } sets[] = {{QLocale(QLocale::German, QLocale::Germany), "EUR"},
                {QLocale(QLocale::English, QLocale::UnitedStates), "USD"},
                {QLocale(QLocale::English, QLocale::UnitedKingdom), "GBP"},
                {QLocale(QLocale::German, QLocale::Switzerland), "CHF"}};
    for (const auto &set : sets) {
        // The locale is not passed to the content script, so the default is switched before the
        // contents are made and stays in force while they are rendered and read back. It is put
        // back after the last set.
        QLocale::setDefault(set.locale);
        const std::optional<QVariantMap> content
            = JavascriptFakeAPI().createFakeContent(15, QLatin1String(set.currency), {19, 7, 0});
        if (!content)
            continue;
        JavascriptEInvoiceAPI renderer;
        // Each entry is both the input of the renderer and the truth: what is drawn on the page is
        // what the reader is scored against.
        for (const QVariant &value : content->value(QStringLiteral("pdf")).toList()) {
            const QVariantMap entry = value.toMap();
            Expected expected;
            expected.name = entry.value(QStringLiteral("number")).toString() + u' '
                + QLatin1String(set.currency);
            expected.date = entry.value(QStringLiteral("date")).toInt();
            expected.gross = entry.value(QStringLiteral("gross")).toDouble();
            expected.currency = QLatin1String(set.currency);
            expected.iban = entry.value(QStringLiteral("iban")).toString();
            const QVariantMap seller = entry.value(QStringLiteral("seller")).toMap();
            expected.vatId = seller.value(QStringLiteral("vatId")).toString();
            expected.title = seller.value(QStringLiteral("name")).toString();
            expected.number = entry.value(QStringLiteral("number")).toString();
            const std::optional<QByteArray> pdf = renderer.pdfFromJson(entry);
            // A failed rendering is scored as an unread document and lowers the ratios like a
            // failed reading.
            score(expected,
                  pdf ? JavascriptFeaturesAPI().parseFeaturesForImport(*pdf, nullptr)
                      : std::nullopt,
                  scores, true);
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void print(const char *set, const Scores &scores)
{
    for (const auto &[field, tally] : scores.fields)
        std::printf("%-9s %-9s %.3f (%d of %d)\n", set, field.c_str(), tally.ratio(), tally.right,
                    tally.asked);
    std::printf("%-9s invalid IBANs proposed: %d\n", set, scores.invalidIbans);
    if (scores.datesNotOnThePage > 0)
        std::printf("%-9s dates left out, not on their pages: %d\n", set, scores.datesNotOnThePage);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Fixes the default so that results do not depend on the machine's settings; measureMade
    // returns to this same locale when it ends.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDir labelledFolder(QStringLiteral(FOLVARA_SHARED_DATA_DIR "/labelled"));
    const QDir eInvoiceFolder(QStringLiteral(FOLVARA_SHARED_DATA_DIR "/einvoice"));
    // The worker alone fills these until it is joined, and the main thread reads them only
    // afterwards, so they need no lock.
    Scores real;
    Scores text;
    Scores made;
    // The recognition and the blocking script calls run off the main thread, which serves them.
    std::thread worker([&] {
        if (labelledFolder.exists())
            measureLabelled(labelledFolder, real);
        else
            std::printf("no labelled invoices at %s\n", qPrintable(labelledFolder.path()));
        if (eInvoiceFolder.exists())
            measureEInvoiceText(eInvoiceFolder, text);
        else
            std::printf("no e-invoices at %s\n", qPrintable(eInvoiceFolder.path()));
        measureMade(made);
        // Posting the call to the application makes it wait in the main thread's queue. Even if
        // the worker is done before exec() starts, the loop still receives it, whereas a quit()
        // called before exec() would have no effect.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();

    print("labelled", real);
    print("text", text);
    print("made", made);
    // Pools the labelled and the made documents. The e-invoice texts stay out of the fields
    // because they have goals of their own; only their invalid IBANs are added further down.
    Scores all = real;
    for (const auto &[field, tally] : made.fields) {
        all.fields[field].right += tally.right;
        all.fields[field].asked += tally.asked;
    }
    all.invalidIbans += made.invalidIbans;

    const struct
    {
        const char *field;
        double goal;
    } goals[] = {{"date", 0.95}, {"gross", 0.95}, {"currency", 0.98}};
    bool met = true;
    // Taking the smaller ratio keeps a large made set from covering up weak real results: 18 of 20
    // real and 60 of 60 made pool to 0.975, but the 0.900 of the real ones is what counts against
    // the goal.
    for (const auto &goal : goals) {
        // Each goal holds for the real invoices and the made ones alike.
        const double ratio
            = std::min(real.fields[goal.field].ratio(), all.fields[goal.field].ratio());
        std::printf("RATIO features-%s %.3f goal >= %g\n", goal.field, ratio, goal.goal);
        // Only records the failure, so the remaining RATIO lines are still printed and the exit
        // code tells the outcome at the end.
        met = met && ratio >= goal.goal;
    }
    // The e-invoices' text: every sender's layout, the truth from the attached XML.
    const struct
    {
        const char *field;
        double goal;
    } textGoals[] = {{"date", 0.95}, {"gross", 0.95}, {"currency", 0.99}, {"iban", 0.95}};
    for (const auto &goal : textGoals) {
        const double ratio = text.fields[goal.field].ratio();
        std::printf("RATIO features-text-%s %.3f goal >= %g\n", goal.field, ratio, goal.goal);
        met = met && ratio >= goal.goal;
    }
    all.invalidIbans += text.invalidIbans;
    std::printf("RATIO features-invalid-iban %d goal <= 0\n", all.invalidIbans);
    // This is a count over all three sets and not a share: a single invalid IBAN proposed anywhere
    // makes the run return 1.
    met = met && all.invalidIbans == 0;
    return met ? 0 : 1;
}
