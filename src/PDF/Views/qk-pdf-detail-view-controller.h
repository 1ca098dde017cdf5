#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "Libs/UI/Views/vq-view.h"
#include "PDF/Views/qk-pdf-controller.h"
#include "PDF/qk-found-element.h"
#include "SidebarRight/Views/qk-info-panel-host.h"

#include <QColor>
#include <QPointer>
#include <QSplitter>
#include <QVariantMap>
#include <memory>
#include <optional>

class DocumentSchema;
class QKPDFDropTargetView;
class QStackedWidget;

// The pane beside the document list for one selected document: its PDF with buttons over the
// found values (QKPDFController) and, in a slot beside it, the info panel of the document's
// fields. The pane is the delegate of the overlay buttons: hovering one tints the matching
// text field and posts "vq_shouldUpdateValueHighlights"; clicking one writes the found value
// into the document, unless the document is locked (amounts, dates, titles; IBANs and VAT IDs
// are set on locked documents too). Option chooses the tax over the gross amount; Shift or
// Command with it adds to the document's tax. The keys are those of the event being handled.
//
// The list shows a document with showDocument() (the represented object). Main thread only.
class QKPDFDetailViewController : public VqViewController, public QKInfoPanelHost
{
    Q_OBJECT
public:
    explicit QKPDFDetailViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                       QObject *parent = nullptr);
    ~QKPDFDetailViewController() override;

    static QString nibName() { return QStringLiteral("detailvc"); }

    // The one call of the document list: shows `document`, or nothing for none.
    void showDocument(const std::shared_ptr<DocumentSchema> &document);
    std::shared_ptr<DocumentSchema> representedDocument() const;

    QKPDFController *pdfController() const { return m_pdfController; }
    QKPDFView *pdfView() const;
    // The drop zone shown in place of the PDF view while the document has no file.
    QKPDFDropTargetView *dropImage() const;
    // Shows the drop zone or the PDF view for the represented document's file.
    void updateDropZone();
    // The info panel, embedded in the slot beside the PDF; none leaves the slot empty. The
    // pane hands it the represented document.
    VqViewControllerBase *infoController() const { return m_infoController; }
    void setInfoController(VqViewControllerBase *controller);
    VqView *infoSlot() const { return m_infoSlot; }
    // The text fields tinted while the pointer is over a found amount or date; set by the info
    // panel.
    QWidget *grossTextField() const { return m_grossTextField; }
    void setGrossTextField(QWidget *field) { m_grossTextField = field; }
    QWidget *dateTextField() const { return m_dateTextField; }
    void setDateTextField(QWidget *field) override { m_dateTextField = field; }

    bool isPointerInsideOfPDFView() const { return m_pointerInsideOfPDFView; }
    void setPointerInsideOfPDFView(bool inside) { m_pointerInsideOfPDFView = inside; }
    // The entries into overlay buttons minus the exits.
    qint64 isPointerInsideOfButton() const { return m_pointerInsideOfButton; }
    const QKFoundElementPtr &currentElement() const { return m_currentElement; }
    const std::optional<QColor> &defaultTextFieldBackgroundColor() const
    {
        return m_defaultTextFieldBackgroundColor;
    }
    // The text background of the palette, taken once.
    const QColor &defaultBackgroundColor();

    void triggerRender();
    static bool isOptionHeld(Qt::KeyboardModifiers modifiers);
    // Shift or Command (Control here) with the click: add to the tax.
    static bool isAddMode(Qt::KeyboardModifiers modifiers);

    // From the overlay buttons.
    void didMouseEnter(const QKFoundElementPtr &element, Qt::KeyboardModifiers modifiers);
    void didMouseExit(const QKFoundElementPtr &element);
    void didClick(const QKFoundElementPtr &element, Qt::KeyboardModifiers modifiers);
    // The buttons went away, the one under the pointer among them: nothing is hovered now.
    void overlayButtonsRemoved();

    void postValueHighlightUpdateWithUserInfo(const QVariantMap &userInfo);

protected:
    QWidget *loadView() override;
    void setupViewVisible() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    void prepareForDestruction() override;

private:
    void handleNumberMouseEnter(Qt::KeyboardModifiers modifiers);
    void handleNumberClick(const QKFoundNumber &number, DocumentSchema &document,
                           Qt::KeyboardModifiers modifiers);
    void handleTaxClick(const QKFoundNumber &number, DocumentSchema &document,
                        Qt::KeyboardModifiers modifiers);
    void didClickRest(const QKFoundElement &element);
    void setFieldBackground(QWidget *field, const std::optional<QColor> &color);
    void clearHover();

    QPointer<QKPDFController> m_pdfController;
    QPointer<VqViewControllerBase> m_infoController;
    QPointer<VqView> m_infoSlot;
    QPointer<QSplitter> m_splitter;
    QPointer<QStackedWidget> m_pdfSlot;
    QPointer<QKPDFDropTargetView> m_dropImage;
    QPointer<QWidget> m_grossTextField;
    QPointer<QWidget> m_dateTextField;
    bool m_pointerInsideOfPDFView = false;
    qint64 m_pointerInsideOfButton = 0;
    QKFoundElementPtr m_currentElement;
    std::optional<QColor> m_defaultTextFieldBackgroundColor;
    std::optional<QColor> m_defaultBackgroundColor;
    VqNotificationObserver m_n {QStringLiteral("pdfdetail")};
};
