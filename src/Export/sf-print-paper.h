#pragma once

#include "Platform/Foundation/error.h"

#include <QMap>
#include <QSizeF>
#include <QString>
#include <optional>

// A failed printer query; the message is the query's reason, name() its name.
class SFPrintKitError : public platform::Error
{
public:
    enum class Code {
        cantCreatePrinterList,
        cantGetPaperList,
        cantGetPaperHeight,
        cantGetPaperWidth,
    };

    explicit SFPrintKitError(Code code);
    Code code() const noexcept { return m_code; }
    QString name() const;

private:
    Code m_code;
};

// One paper a printer can take. `size` is always portrait: setting a size turns it so that
// the smaller side is the width, and landscapeSize() is that size turned.
class SFPrintPaper
{
public:
    QString name; // the paper identifier
    QString displayName; // its localised name

    QSizeF size() const { return m_size; }
    QSizeF landscapeSize() const { return m_size.transposed(); }
    void setSize(const QSizeF &size);

    // "<object> <name> (<display name>) <size>".
    QString description() const;

    // The default printer's paper, else A4, or US Letter where the locale measures in inches.
    static SFPrintPaper defaultPaper();
    // Every paper of a generic printer, by name.
    static QMap<QString, SFPrintPaper> papers();
    static std::optional<SFPrintPaper> paperNamed(const QString &name);
    // The papers of the local printer of this name (letter case ignored); none without such a
    // printer. Throws what extractInfoFromPrinter() throws.
    static std::optional<QMap<QString, SFPrintPaper>>
    paperSizesAndNamesForPrinter(const QString &printerName);
    // The papers of the printer, by identifier. Throws SFPrintKitError when the printer list,
    // a paper list or a paper's width or height cannot be had.
    static QMap<QString, SFPrintPaper> extractInfoFromPrinter(const QString &printerName);

private:
    QSizeF m_size;
};
