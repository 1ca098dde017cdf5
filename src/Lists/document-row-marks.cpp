/*
 * Works out the marks of one list row from the document, the context's node and the given time,
 * without drawing anything. The not-paid node is settled first and returns with its unpaid mark
 * alone; elsewhere an unconfirmed or duplicate document returns before payment is looked at. So
 * the unconfirmed and unpaid marks never show together, and the star stacks with one of them at
 * most.
 */
#include "Lists/document-row-marks.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "TreeObjects/qk-tree-object.h"

namespace {

// A document that a recent import found again as a copy of a file it holds.
constexpr int duplicateStatusCode = 333;

// Called with 2 days or more: 2 to 10 give the plain image, 11 to 14 orange, 15 and up red.
QString unpaidImage(qint64 days)
{
    if (days > 14)
        return QStringLiteral("ListUnpaidRed");
    if (days >= 11)
        return QStringLiteral("ListUnpaidOrange");
    return QStringLiteral("ListUnpaid");
}

} // namespace

QKDocumentRowMarks vqDocumentRowMarks(const DocumentSchema &document,
                                      const QKDocumentRowContext &context)
{
    QKDocumentRowMarks marks;
    const bool defaultCurrency = document.vqIsDefaultCurrency(context.defaultCurrency);
    // In a cell 300 wide the frame is 260 wide, or 160 when the currency is not the default.
    marks.contactFrame = QRect(28, 9, context.cellWidth - (defaultCurrency ? 40 : 140), 17);
    const QString nodeUid = context.node ? context.node->uid() : QString();
    bool duplicate = false;
    if (nodeUid == u"filter/recent")
        duplicate = document.statusCode() == duplicateStatusCode;
    if (nodeUid == u"filter/notpaid") {
        // An undated document counts as due today: the plain mark, no day count.
        const std::optional<QDateTime> date = document.date();
        const qint64 days = date ? date->date().daysTo(context.now.date()) : 0;
        marks.unpaid = {true, 31, QStringLiteral("ListUnpaid"), {}};
        // A date in the future gives negative days and so, like today and yesterday, no count.
        if (days >= 2) {
            marks.dueDaysVisible = true;
            marks.dueDays = vqLocalizedFormat(QStringLiteral("%d"), {days});
            marks.unpaid.image = unpaidImage(days);
        }
        return marks;
    }
    marks.star.visible = document.star();
    // A duplicate takes this mark even when the document is confirmed.
    const bool unconfirmed = !document.confirmed() || duplicate;
    marks.unconfirmed.visible = unconfirmed;
    if (unconfirmed) {
        if (marks.star.visible) {
            marks.unconfirmed.y = 31;
            marks.star.y = 10;
        }
        marks.unconfirmed.image
            = duplicate ? QStringLiteral("ListDuplicate") : QStringLiteral("ListUnconfirmed");
        marks.unconfirmed.toolTip = vqLocalized(duplicate ? QStringLiteral("list.tooltipDuplicate")
                                                          : QStringLiteral("Unconfirmed"));
        return marks;
    }
    if (context.showPayment && !document.doctype()) {
        marks.unpaid.image = QStringLiteral("ListUnpaid");
        marks.unpaid.visible = !document.paymentDate();
        if (marks.unpaid.visible && marks.star.visible) {
            marks.unpaid.y = 31;
            marks.star.y = 10;
        }
    }
    return marks;
}
