#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>

class DocumentSchema;
class QKTreeObject;

// Which status marks a row of the document list shows and where, in the row's coordinates
// (y of a mark: 20 alone, 10 and 31 when two stack). The recent-imports node marks duplicates
// found again by an import; the not-paid node shows the unpaid mark with the days since the
// document's date; elsewhere the star, the unconfirmed mark and, with the library's payment
// display on, the unpaid mark of a receipt without payment date.
struct QKDocumentRowMarks
{
    struct Mark
    {
        bool visible = false;
        int y = 20;
        QString image;
        QString toolTip;
    };

    QRect contactFrame;
    Mark star;
    Mark unconfirmed;
    Mark unpaid;
    bool dueDaysVisible = false;
    QString dueDays;
};

struct QKDocumentRowContext
{
    const QKTreeObject *node = nullptr;
    bool showPayment = false; // the library's sShowPayment
    QString defaultCurrency;
    int cellWidth = 0;
    QDateTime now;
};

QKDocumentRowMarks vqDocumentRowMarks(const DocumentSchema &document,
                                      const QKDocumentRowContext &context);
