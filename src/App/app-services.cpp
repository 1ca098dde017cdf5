/*
 * Adapters that join the interfaces of the lower layers to the code that does the work, and the
 * function that installs them. They hold no state of their own: a call is forwarded at once, and
 * whatever depends on the open library looks that library up anew. Replacing an implementation
 * therefore means changing one adapter here, not the layers that call it.
 */
#include "App/app-services.h"

#include "Cocoa/qk-transformers.h"
#include "Cocoa/qk-undo-manager.h"
#include "Database/CoreData/undo-manager-factory.h"
#include "Database/Create/migration-request.h"
#include "Database/Create/sample-library.h"
#include "Database/Create/save-copy.h"
#include "Database/Schema/document-display-formats.h"
#include "Database/Schema/exchange-rate-updater.h"
#include "Database/Schema/file-name-template.h"
#include "Database/Schema/settings-schema.h"
#include "Import/Analyze/recognising-transformer-services.h"
#include "Library/library-creation-services.h"
#include "Library/qk-folvara-library.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Libs/UI/current-library.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/UserDefaults/squeeze-mode-definitions-reader.h"
#include "SidebarRight/qk-exchange-rate.h"
#include "Webserver/web-server.h"

namespace {

// The converter and its network service are made at the first conversion, not at start-up.
class SharedExchangeRates final : public ExchangeRateUpdater
{
public:
    // The converter is fetched through shared() in each call and not kept in a member, which is
    // what puts off its making until a conversion is asked for.
    void asyncUpdateExchangeRateForDocument(DocumentSchema &document) override
    {
        QKExchangeRate::shared()->asyncUpdateExchangeRateForDocument(document);
    }
    bool updateExchangeRateFromCache(DocumentSchema &document) override
    {
        return QKExchangeRate::shared()->updateExchangeRateFromCache(document);
    }
};

class TransformerFormats final : public DocumentDisplayFormats
{
public:
    // A missing amount is passed on as it is, so the transformer alone decides which text stands
    // for it; the same goes for a missing date below.
    QString amountText(const std::optional<platform::Decimal> &amount) const override
    {
        return QKAmountTransformer::stringFromAmount(amount);
    }
    QString shortDateText(const std::optional<QDateTime> &date) const override
    {
        return QKShortDateTransformer::stringFromDate(date);
    }
};

class TokenFileNames final : public FileNameTemplate
{
public:
    std::optional<QString> filePath(const QVariant &object,
                                    const std::optional<QString> &archivedTemplate) const override
    {
        // The template arrives in its archived form and is unpacked for each path. When that gives
        // an invalid variant, an empty string takes its place, so filePathForObject() is handed a
        // valid variant in either case.
        QVariant templateValue = vqFolvaraDataUnserialize(archivedTemplate);
        if (!templateValue.isValid())
            templateValue = QString();
        return QKToken::filePathForObject(object, templateValue);
    }
};

class LongGroupUndo final : public UndoManagerFactory
{
public:
    // Each call makes a new manager, so two callers do not share one undo history.
    std::shared_ptr<platform::UndoManager> makeUndoManager() const override
    {
        return std::make_shared<QKUndoManager>();
    }
};

class PDFSqueezePresets final : public SqueezeModeDefinitionsReader
{
public:
    void loadDefinitions(const QByteArray &bytes) override
    {
        // The decoded list is handed over whole and nothing of it is kept here.
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::decodeList(bytes));
    }
};

// The recognisers of document analysis read what people type into fields; the current
// library gives the default currency and the date order.
class RecognisingTransformers final : public RecognisingTransformerServices
{
public:
    // A library in EUR gives EUR; USD is used only while no library is open.
    QString defaultCurrency() const override
    {
        const auto library = vqCurrentLibrary();
        return library ? library->currency() : QStringLiteral("USD");
    }
    // Needs both a library and its settings; if either is missing the answer is false. The null
    // tests come first in the condition, so the setting is read only when there is something to
    // read it from.
    bool dateMonthFirst() const override
    {
        const auto library = vqCurrentLibrary();
        const auto settings = library ? library->safeSettingsShare() : nullptr;
        return settings && settings->sFeatureDateFormatMDY();
    }
};

// The interface's building blocks find the open library through the library document's own
// current-library reference.
class DocumentCurrentLibrary final : public CurrentLibrarySource
{
public:
    // Asked for at each call, so the interface follows when another library becomes the current
    // one. The shared pointer keeps the library alive for as long as the caller holds it.
    std::shared_ptr<QKFolvaraLibrary> currentLibrary() const override
    {
        return QKFolvaraLibrary::currentLibrary();
    }
    QString describe(const QKFolvaraLibrary &library) const override { return library.logPrefix(); }
};

// The library's migration offer, sample rendering and copies are the creation code's.
class CreationOfLibraries final : public LibraryCreationServices
{
public:
    void offerMigration(const QUrl &url) override { showMigrationAlert(url); }
    // The library goes on by reference and no ownership is taken here: the caller has to keep it
    // alive for the call.
    void startSampleRendering(QKFolvaraLibrary &library) override
    {
        startFakeDataGeneration(library);
    }
    void saveCopy(QKFolvaraLibrary &library, bool isFolder) override
    {
        vqSaveCopyAs(library, isFolder);
    }
};

} // namespace

// Only makes the adapters and puts them in their places. None of the work behind them is started
// by this, so no library has to be open and the exchange-rate converter is not made yet. A new
// interface needs its line here, or its callers find nothing installed by the program.
void installAppServices()
{
    exchangeRateUpdater().set(std::make_shared<SharedExchangeRates>());
    documentDisplayFormats().set(std::make_shared<TransformerFormats>());
    fileNameTemplate().set(std::make_shared<TokenFileNames>());
    undoManagerFactory().set(std::make_shared<LongGroupUndo>());
    squeezeModeDefinitionsReader().set(std::make_shared<PDFSqueezePresets>());
    transformerServices().set(std::make_shared<RecognisingTransformers>());
    libraryCreationServices().set(std::make_shared<CreationOfLibraries>());
    // The web server has no adapter in this list; it brings its own install function.
    vqWebServer::install();
}
