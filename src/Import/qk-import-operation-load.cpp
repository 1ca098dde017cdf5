// The item's bytes: what was handed over, the local file or the remote address, each turned
// into a PDF by its type.
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Import/OCR/ocr-document-data.h"
#include "Import/email-html.h"
#include "Import/import-error.h"
#include "Import/qk-import-operation.h"
#include "Import/qk-import-session.h"
#include "Javascript/javascript-einvoice-api.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/http-client.h"
#include "Libs/Extensions/uniform-types.h"
#include "Libs/Extensions/url-content-type.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/Web2PDF/vq-web-to-pdf.h"
#include "Platform/Files/cloud-provider.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-error.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebMail/qeb-mail-error.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <chrono>

namespace {

using platform::UTType;

// Remote reads: the pause without data, the whole request and the largest answer.
constexpr VqHttpClient::Limits remoteLimits {std::chrono::seconds(30), std::chrono::seconds(60),
                                             QKImportOperation::maxImportFileSize};
// With a pause of 500 ms between status checks, a wait of 60 seconds allows about 120 rounds.
constexpr auto cloudDownloadTimeout = std::chrono::seconds(60);
constexpr auto cloudDownloadPoll = std::chrono::milliseconds(500);

// Built once, at the first call, and shared afterwards. An entry can be empty, so a caller has to
// test it before looking inside.
const QList<std::optional<UTType>> &supportedImportTypes()
{
    static const QList<std::optional<UTType>> types {UTType::pdf(),
                                                     UTType::image(),
                                                     UTType::html(),
                                                     UTType::xml(),
                                                     UTType::emailMessage(),
                                                     UniformType::vqMailEmail(),
                                                     UniformType::vqMailEmlx()};
    return types;
}

// A missing identifier and one that names no known type both give false, so callers need no test
// of their own before asking.
bool conformsTo(const std::optional<QString> &identifier, const UTType &type)
{
    if (!identifier)
        return false;
    const std::optional<UTType> named = UTType::fromIdentifier(*identifier);
    return named && named->conforms(type);
}

// The type the bytes show by their content where it is one that the import converts and the
// name says otherwise (a PNG named ".pdf"); none when the name can stand.
std::optional<UTType> typeByContent(const QByteArray &data, const QString &namedIdentifier)
{
    // The lookup gets the bytes without the file name, so a wrong extension cannot sway it.
    const QString mime = QMimeDatabase().mimeTypeForData(data).name();
    const std::optional<UTType> sniffed = UTType::fromMIMEType(mime);
    // HTML, XML, mail and unknown content end here and keep the type of their name; just PDF and
    // image content can overrule it.
    if (!sniffed || !(sniffed->conforms(UTType::pdf()) || sniffed->conforms(UTType::image())))
        return std::nullopt;
    const std::optional<UTType> named = UTType::fromIdentifier(namedIdentifier);
    // A name that is the sniffed type, or a narrower kind of it, stands. PNG bytes named ".jpg" do
    // not pass this test, because JPEG does not conform to PNG, so PNG is returned.
    if (named && named->conforms(*sniffed))
        return std::nullopt;
    return sniffed;
}

// Opens the PDF to tell damaged and locked files from good ones before any work is done.
class CheckedPDF : public platform::PDFDocument
{
public:
    using platform::PDFDocument::read;
};

// Parses the document for its exceptions alone and drops the result. A locked file becomes
// pdfNeedsPassword and any other PDFError contentUnreadable, so callers see ImportError codes
// instead of the parser's own.
void checkPDFReadable(const QByteArray &data)
{
    CheckedPDF pdf;
    try {
        pdf.read(data);
    } catch (const platform::PDFError &error) {
        throw ImportError(error.code() == platform::PDFError::Code::needsPassword
                              ? ImportError::Code::pdfNeedsPassword
                              : ImportError::Code::contentUnreadable);
    }
}

} // namespace

// The returned script belongs to the calling thread and remembers its last reading. A parse and
// the applyEInvoiceFindings that follows it must therefore run on one thread, with no other parse
// between them.
JavascriptEInvoiceAPI &QKImportOperation::eInvoiceScript()
{
    // A script context costs the evaluation of its whole script; each import thread keeps its
    // own (a context serves one thread) for all the items it imports.
    thread_local JavascriptEInvoiceAPI script;
    return script;
}

// Bytes handed over without a type, or a type without bytes, are ignored here; the import then
// depends on what the address supplies.
void QKImportOperation::prepareDataFromImportData()
{
    if (!importData || importData->isEmpty() || !importUTI)
        return;
    takeContent(*importData, *importUTI);
}

// Starts the original and the working pair out equal. The converters below replace just m_data and
// m_uti, so the original pair keeps what was received, and storeAssets compares the two to see
// whether the source needs an asset of its own.
void QKImportOperation::takeContent(const QByteArray &bytes, const QString &typeIdentifier)
{
    m_originalData = bytes;
    m_data = bytes;
    m_originalUTI = typeIdentifier;
    m_uti = typeIdentifier;
}

// Sorts the address without reading its content: a remote one is merely flagged, and a local one
// has its path, tags and comment noted for the later steps.
void QKImportOperation::prepareDataFromURL()
{
    if (!url)
        return;
    if (!url->isLocalFile()) {
        m_context.isRemoteURL = true;
        return;
    }
    const QString extension = QFileInfo(url->path()).suffix();
    // An unknown or absent extension becomes the generic data type, which conforms to none of the
    // supported types and so ends in the warning below.
    const UTType type = UTType::fromFilenameExtension(extension).value_or(UTType::data());
    bool supported = false;
    for (const std::optional<UTType> &each : supportedImportTypes())
        supported = supported || (each && type.conforms(*each));
    if (!supported) {
        vqLog().warning(QStringLiteral("File type not supported of ") + url->toString());
        return;
    }
    // Set after the type test, so a file refused above leaves it unset. The duplicate check, the
    // loading, the asset name and the trash step all start from this path; where normalising
    // yields nothing, the path is used as it came.
    m_assetOriginal = vqGetNormalizedPath(url->path()).value_or(url->path());
    // With an objectUID the path is still needed, but the file's tags and comment are not
    // gathered.
    if (objectUID)
        return;
    auto &files = platform::QebFileManager::defaultManager();
    QStringList tags = files.qkFileTagNames(*url);
    // The tags of the enclosing folder follow the file's own: a file tagged "Tax" in a folder
    // tagged "2020" yields both, in that order.
    tags.append(files.qkFileTagNames(QUrl::fromLocalFile(QFileInfo(url->toLocalFile()).path())));
    m_context.tagNames = tags;
    m_context.notes = files.qkFileComment(QUrl::fromLocalFile(*m_assetOriginal));
}

// Reads the local file if there is one, otherwise works on the bytes taken over earlier, and then
// hands them to one converter chosen by m_uti.
void QKImportOperation::loadLocalContent()
{
    if (m_assetOriginal && !m_assetOriginal->isEmpty())
        loadLocalFileData(QUrl::fromLocalFile(*m_assetOriginal));

    struct Conversion
    {
        UTType type;
        void (QKImportOperation::*process)();
    };
    // The order counts for a type that conforms to more than one row: the first match runs and the
    // loop returns.
    const Conversion conversions[] = {
        {UTType::pdf(), &QKImportOperation::processPDFContent},
        {UTType::html(), &QKImportOperation::processHTMLContent},
        {UTType::xml(), &QKImportOperation::processXMLContent},
        {UTType::image(), &QKImportOperation::processImageContent},
        {UTType::emailMessage(), &QKImportOperation::processEmailContent},
    };
    for (const Conversion &conversion : conversions) {
        if (conformsTo(m_uti, conversion.type)) {
            (this->*conversion.process)();
            return;
        }
    }
    // An import for which no type was ever set also ends here, since an empty m_uti matches no
    // row.
    throw ImportError(ImportError::Code::unsupportedFileType);
}

// Waits until a cloud file is present, checks the size before reading, and settles the type after
// reading, because that needs the bytes.
void QKImportOperation::loadLocalFileData(const QUrl &file)
{
    const platform::CloudItemStatus status
        = platform::CloudProvider::shared()->downloadStatus(file);
    // A file without any cloud status skips the wait and is read at once.
    if (status.status && *status.status != platform::CloudDownloadStatus::current) {
        const QString name = file.fileName();
        vqLog().info(QStringLiteral("#import iCloud file needs download: ") + name);
        // An unknown downloading state counts as not downloading, so the request is made rather
        // than waiting for a transfer that nobody started.
        if (!status.downloading.value_or(false)) {
            platform::CloudProvider::shared()->startDownloading(file);
            vqLog().info(QStringLiteral("#import Started iCloud download for: ") + name);
        }
        // The steady clock is not affected by changes of the system time. A download that was
        // already running gets the full timeout from here as well.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (std::chrono::steady_clock::now() - start >= cloudDownloadTimeout) {
                vqLog().warning(QStringLiteral("#import iCloud download timeout for: ") + name);
                throw ImportError(ImportError::Code::iCloudDownloadTimeout);
            }
            // Checked in each round, so that a cancelled import does not sit out the whole
            // timeout.
            checkCancelled();
            const auto now = platform::CloudProvider::shared()->downloadStatus(file).status;
            // A status that disappears during the wait also ends it; opening the file below then
            // shows whether it can be read.
            if (!now || *now == platform::CloudDownloadStatus::current) {
                vqLog().info(QStringLiteral("#import iCloud download complete: ") + name);
                break;
            }
            QThread::msleep(cloudDownloadPoll.count());
        }
    }

    QFile source(file.toLocalFile());
    // Tested before opening, so an oversized file is not loaded into memory. A size equal to the
    // limit passes. A missing file reports size 0 and fails at the open instead.
    if (source.size() > maxImportFileSize)
        throw ImportError(ImportError::Code::fileTooLarge);
    if (!source.open(QIODevice::ReadOnly)) {
        const QString error = source.errorString();
        vqLog().warning(QStringLiteral("Failed to load local file data: ") + error);
        throw platform::Error(error);
    }
    const QByteArray bytes = source.readAll();
    // QFile returns an empty array for a failed read as well as for an empty file, so both end
    // with this code.
    if (bytes.isEmpty())
        throw ImportError(ImportError::Code::fileHasNoContent);
    QString type = vqContentType(file).identifier();
    // The type decides the converter: PNG bytes named ".pdf" go to recognition as an image instead
    // of failing as an unreadable PDF.
    if (const std::optional<UTType> byContent = typeByContent(bytes, type))
        type = byContent->identifier();
    takeContent(bytes, type);
}

// Chooses by host and extension before anything is fetched. PDFs and images are downloaded; any
// other address, including one without an extension, is rendered as a web page.
void QKImportOperation::loadRemoteContent()
{
    if (!url)
        return;
    const QString extension = QFileInfo(url->path()).suffix();
    auto extensionIs = [&](const UTType &type) {
        const std::optional<UTType> named = UTType::fromFilenameExtension(extension);
        return named && named->conforms(type);
    };
    // Whatever localhost serves is taken for a PDF regardless of its extension, so other content
    // fails in checkPDFReadable.
    if (url->host() == QLatin1String("localhost") || extensionIs(UTType::pdf())) {
        loadDataFromURL(*url, UTType::pdf().identifier());
        if (m_data)
            checkPDFReadable(*m_data);
    } else if (extensionIs(UTType::image())) {
        // The dereference relies on extensionIs having just found a type for this same extension.
        loadDataFromURL(*url, UTType::fromFilenameExtension(extension)->identifier());
        if (m_data)
            processImageContent();
    } else {
        // No bytes are taken over on this path, so m_originalData is not filled from the page; the
        // rendered PDF becomes the working data.
        m_originalUTI = UTType::html().identifier();
        m_uti = m_originalUTI;
        convertHTMLToPDF(*url);
    }
}

// Failures are logged and not thrown: a network error, a bad status or an empty body leaves m_data
// as it was, which is why the callers test it afterwards.
void QKImportOperation::loadDataFromURL(const QUrl &remote, const QString &typeIdentifier)
{
    VqHttpClient client(remoteLimits);
    VqHttpClient::Response response;
    try {
        response = client.get(remote);
    } catch (const VqHttpError &error) {
        vqLog().warning(QStringLiteral("Failed to load data from URL: ") + error.message());
        return;
    }
    // An error page is not the document that was asked for.
    if (response.statusCode < 200 || response.statusCode >= 300) {
        vqLog().warning(QStringLiteral("Failed to load data from URL: status ")
                        + QString::number(response.statusCode));
        return;
    }
    // The type is the one the caller derived from the address; the answer's own content type is
    // not consulted.
    if (!response.body.isEmpty())
        takeContent(response.body, typeIdentifier);
}

// Runs after a successful e-invoice reading on this thread, because lastWasCredit speaks of the
// script's latest parse.
void QKImportOperation::applyEInvoiceFindings()
{
    const bool credit = eInvoiceScript().lastWasCredit();
    // Both flags are for applyFeatures: the first is passed to populateDoc so that guesses do not
    // replace the invoice's values, the second sets the credit mark again after a contact is
    // applied there.
    if (m_context.needsValuesFromFeatures) {
        m_context.filledFromEInvoice = true;
        m_context.eInvoiceCredit = credit;
    }
    onContext([&] {
        m_doc->vqSetTags({QStringLiteral("e-invoice")});
        if (const std::optional<QString> contact = m_doc->vqLearnContactFromMetaData())
            m_doc->vqApplyContact(contact, false, true);
        // A credit note reverses the direction the contact's other documents have.
        if (credit)
            m_doc->setVqIsCredit(true);
    });
}

// The PDF's bytes stay as they are; the e-invoice script only fills in the document. The
// readability check comes first, so a locked or damaged file ends the import before the script
// sees it.
void QKImportOperation::processPDFContent()
{
    if (m_data)
        checkPDFReadable(*m_data);
    if (!m_originalData || !m_doc)
        return;
    JavascriptEInvoiceAPI &script = eInvoiceScript();
    // The script runs even when the values are not wanted, and a hit still tags the document and
    // looks for its contact.
    const bool skipValues = !m_context.needsValuesFromFeatures;
    const bool found = onContext(
        [&] { return script.parseEInvoiceBin(*m_originalData, m_doc.get(), skipValues); });
    if (found)
        applyEInvoiceFindings();
}

void QKImportOperation::processXMLContent()
{
    if (!m_originalData || !m_doc)
        return;
    JavascriptEInvoiceAPI &script = eInvoiceScript();
    const bool skipValues = !m_context.needsValuesFromFeatures;
    const std::optional<QByteArray> pdf
        = onContext([&] { return script.pdfFromXmlBin(*m_originalData, m_doc.get(), skipValues); });
    // XML that no e-invoice reading turns into a page is not stored as if it were a PDF.
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportError::Code::unsupportedFileType);
    // The XML stays in m_originalData, so storeAssets files it beside the page made from it.
    m_data = pdf;
    m_uti = UTType::pdf().identifier();
    applyEInvoiceFindings();
}

void QKImportOperation::processHTMLContent()
{
    if (!m_originalData)
        throw ImportError(ImportError::Code::htmlConversionFailed);
    convertHTMLToPDF(*m_originalData, false);
}

// Serves image files, remote images and image attachments, and also PDFs that handlePDFOCRIfNeeded
// finds to have too little text. It needs m_data, m_uti and an existing m_doc.
void QKImportOperation::processImageContent()
{
    if (!m_data)
        throw ImportError(ImportError::Code::dataMissing);
    if (!m_uti)
        throw ImportError(ImportError::Code::utiMissing);
    // Has to be known before m_uti is set to PDF below, as it decides whether failed recognition
    // is an error.
    const bool wasPDF = conformsTo(m_uti, UTType::pdf());
    std::optional<QByteArray> recognised = ocrDocumentData(*m_data, *m_uti);
    if (!recognised || recognised->isEmpty()) {
        // A PDF whose pages could not be recognised is still the document; an image that
        // makes no page is damaged.
        if (!wasPDF)
            throw ImportError(ImportError::Code::contentUnreadable);
        recognised = m_data;
    }
    m_data = recognised;
    m_uti = UTType::pdf().identifier();
    // applyFeatures reads this to set the document's mark once more after populateDoc has run.
    m_recognised = true;
    onContext([&] { m_doc->setOcr(true); });
}

// Takes title, date and address from the message, then makes the PDF from the first attachment if
// that is a PDF or an image, and otherwise from the message body.
void QKImportOperation::processEmailContent()
{
    if (!m_data || m_data->isEmpty()) {
        vqLog().warning(QStringLiteral("Email without data"));
        throw ImportError(ImportError::Code::emailWithoutData);
    }
    // A parse error is just logged at first, so that a missing document is reported ahead of an
    // unreadable message.
    std::optional<platform::QebMail> mail;
    try {
        mail = platform::QebMail::fromData(*m_data);
    } catch (const platform::QebMailError &error) {
        vqLog().warning(QStringLiteral("No email instance: ") + error.message());
    }
    if (!m_doc)
        throw ImportError(ImportError::Code::emailProcessingFailed);
    // A message that cannot be read is damaged, not a fault of the program.
    if (!mail)
        throw ImportError(ImportError::Code::contentUnreadable);
    // A message without an address clears the document's, and finishDocument then fills in the
    // source file's.
    onContext([&] {
        m_doc->setTitle(mail->subject());
        m_doc->setDayDate(mail->date());
        m_doc->setUrlString(mail->url() ? std::optional<QString>(mail->url()->toString())
                                        : std::nullopt);
    });

    // In alt mode the attachments are passed over and the body is rendered. A missing session
    // counts as normal mode.
    if (!importSession || !importSession->isAltMode()) {
        const QList<platform::QebMailAttachment> attachments = mail->fileAttachments();
        if (!attachments.isEmpty()) {
            const platform::QebMailAttachment &first = attachments.first();
            const std::optional<UTType> type = UTType::fromMIMEType(mimeType(first));
            // The attachment keeps its own type: a PDF is the document, an image becomes one
            // through recognition; anything else cannot be shown, so the message body is.
            const bool isPDF = type && type->conforms(UTType::pdf());
            const bool isImage = type && type->conforms(UTType::image());
            if ((isPDF || isImage) && first.data && !first.data->isEmpty()) {
                vqLog().info(QStringLiteral("#import Email handle attachment"));
                // Replaces the subject set above, since the document is now the attachment.
                onContext([&] { m_doc->setTitle(first.fileName); });
                // Only the working pair changes, so the whole message remains the original. Both
                // fields must be set before processImageContent, which hands them to the
                // recognition.
                m_data = first.data;
                m_uti = type->identifier();
                if (isPDF)
                    checkPDFReadable(*m_data);
                else
                    processImageContent();
                return;
            }
        }
    }
    const std::optional<QString> html = emailHTMLForPDF(*mail);
    if (!html)
        throw ImportError(ImportError::Code::emailWithoutData);
    convertHTMLToPDF(html->toUtf8(), true);
}

// Blocks the import thread until the page is rendered; the callback lets a cancelled import or an
// ending library break off the wait.
void QKImportOperation::convertHTMLToPDF(const QUrl &page)
{
    VqWebToPDF converter(VqWebToPDF::Options::forWebPage());
    const std::optional<QByteArray> pdf = converter.performSync(
        VqWebToPDF::loadURL(page), [this] { return isCancelled() || libraryIsEnding(); });
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportError::Code::htmlConversionFailed);
    m_data = pdf;
    m_uti = UTType::pdf().identifier();
    onContext([&] { m_doc->setOcr(false); });
}

// Starts from the mail options and widens them just for HTML that came from a local file, so HTML
// handed over as bytes without a path is held to the mail limits too.
void QKImportOperation::convertHTMLToPDF(const QByteArray &html, bool fromMail)
{
    // A mail's HTML gets nothing but its own inline data; a local HTML file may read the
    // files of its own folder (its images) and remote images, never scripts or other files.
    VqWebToPDF::Options options = VqWebToPDF::Options::forMail();
    QUrl base;
    if (!fromMail && m_assetOriginal) {
        const QString folder = QFileInfo(*m_assetOriginal).path();
        options = VqWebToPDF::Options::forLocalPage(folder);
        // The closing slash makes the folder itself the base: "a.png" against "/docs/page/" gives
        // "/docs/page/a.png", without the slash "/docs/a.png".
        base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    }
    VqWebToPDF converter(options);
    const std::optional<QByteArray> pdf
        = converter.performSync(VqWebToPDF::loadHTMLData(html, base),
                                [this] { return isCancelled() || libraryIsEnding(); });
    if (!pdf || pdf->isEmpty())
        throw ImportError(ImportError::Code::htmlConversionFailed);
    m_data = pdf;
    m_uti = UTType::pdf().identifier();
    onContext([&] { m_doc->setOcr(false); });
}
