/*
 * Keeps one row's document and turns it into marks through vqDocumentRowMarks(), using the list's
 * node, the library's settings and currency, and the row's width. Setting the delegate or the
 * width lays nothing out, so both belong before setObjectValue(), or need an updateLayout() after
 * them.
 */
#include "Lists/Views/qk-document-table-cell-view.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Lists/Views/qk-document-list-view-controller.h"

void QKDocumentTableCellView::setObjectValue(std::shared_ptr<DocumentSchema> document)
{
    m_objectValue = std::move(document);
    if (m_objectValue)
        updateLayout();
}

bool QKDocumentTableCellView::updateLayout(const std::optional<QStringList> &uids)
{
    if (!m_objectValue)
        return false;
    const QString uid = m_objectValue->uid().value_or(QString());
    if (uid.isEmpty() || (uids && !uids->contains(uid)))
        return false;
    QKDocumentRowContext context;
    context.node = m_delegate && m_delegate->node() ? m_delegate->node().get() : nullptr;
    // A row without a list takes the current library; with no library at all showPayment is false
    // and the currency is USD.
    const std::shared_ptr<QKFolvaraLibrary> library
        = m_delegate ? m_delegate->library() : QKFolvaraLibrary::currentLibrary();
    const std::shared_ptr<SettingsSchema> settings = library ? library->settingsShare() : nullptr;
    context.showPayment = settings && settings->sShowPayment();
    context.defaultCurrency = library ? library->currency() : QStringLiteral("USD");
    context.cellWidth = m_width;
    context.now = QDateTime::currentDateTime();
    m_marks = vqDocumentRowMarks(*m_objectValue, context);
    return true;
}

void QKDocumentTableCellView::prepareForReuse()
{
    m_objectValue.reset();
    m_delegate = nullptr;
}
