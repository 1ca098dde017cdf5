/*
 * Describes papers taken from the export's page box, from Qt's table of page sizes or from a
 * printer reached through the user interface hook. All three go through paperOf(), so each size
 * ends up portrait. Printer queries signal failure by throwing SFPrintKitError, while a printer
 * name that is not found is an ordinary empty answer.
 */
#include "Export/sf-print-paper.h"

#include "Export/pdf-export.h"
#include "Export/print-kit-user-interface.h"

#include <QPageSize>

namespace {

// Both pointers refer to string literals, so a copy stays valid after errorText() returns.
struct ErrorText
{
    const char *name;
    const char *reason;
};

ErrorText errorText(SFPrintKitError::Code code)
{
    switch (code) {
    case SFPrintKitError::Code::cantCreatePrinterList:
        return {"Exception: Can't create printer list",
                "An error ocurred while creating a list of printers"};
    case SFPrintKitError::Code::cantGetPaperList:
        return {"Exception: Can't get paper list",
                "An error ocurred while getting a list of papers"};
    case SFPrintKitError::Code::cantGetPaperHeight:
        return {"Execption: Can't get paper height",
                "An error ocurred while getting the paper height"};
    case SFPrintKitError::Code::cantGetPaperWidth:
        return {"Execption: Can't get paper width",
                "An error ocurred while getting the paper width"};
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new code has no text.
    return {"", ""};
}

SFPrintPaper paperOf(const QString &name, const QString &displayName, const QSizeF &size)
{
    SFPrintPaper paper;
    paper.name = name;
    paper.displayName = displayName;
    paper.setSize(size);
    return paper;
}

} // namespace

SFPrintKitError::SFPrintKitError(Code code)
    : platform::Error(QString::fromLatin1(errorText(code).reason)), m_code(code)
{ }

QString SFPrintKitError::name() const
{
    return QString::fromLatin1(errorText(m_code).name);
}

void SFPrintPaper::setSize(const QSizeF &size)
{
    // A size of 842 × 595 is stored as 595 × 842; a square one is left alone.
    m_size = size.width() > size.height() ? size.transposed() : size;
}

QString SFPrintPaper::description() const
{
    return QStringLiteral("<SFPrintPaper> %1 (%2) {%3, %4}")
        .arg(name, displayName, QString::number(m_size.width()), QString::number(m_size.height()));
}

SFPrintPaper SFPrintPaper::defaultPaper()
{
    const QSizeF size = exportPaperBox().size();
    // The fuzzy match gives a size that is slightly off a standard one that standard's key and
    // name. The paper still keeps the measured size, not the standard's.
    const QPageSize known(size, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return paperOf(known.isValid() ? known.key() : QStringLiteral("Custom"),
                   known.isValid() ? known.name() : QStringLiteral("Custom"), size);
}

QMap<QString, SFPrintPaper> SFPrintPaper::papers()
{
    QMap<QString, SFPrintPaper> found;
    for (int id = 0; id < QPageSize::LastPageSize; ++id) {
        const QPageSize page {QPageSize::PageSizeId(id)};
        // The map key is also the paper's `name`. Custom stands for no fixed size, so it is left
        // out.
        if (page.isValid() && id != QPageSize::Custom)
            found.insert(page.key(), paperOf(page.key(), page.name(), page.size(QPageSize::Point)));
    }
    return found;
}

// The name must match a QPageSize key exactly, including case. Each call builds the whole map
// again.
std::optional<SFPrintPaper> SFPrintPaper::paperNamed(const QString &name)
{
    const auto all = papers();
    const auto it = all.find(name);
    return it == all.end() ? std::nullopt : std::optional<SFPrintPaper>(*it);
}

std::optional<QMap<QString, SFPrintPaper>>
SFPrintPaper::paperSizesAndNamesForPrinter(const QString &printerName)
{
    const auto ui = printKitUserInterface().get();
    // Without a user interface the list is empty, so the answer is "no such printer"; only a list
    // that could not be read throws.
    const std::optional<QStringList> names = ui ? ui->printerNames() : QStringList();
    if (!names)
        throw SFPrintKitError(SFPrintKitError::Code::cantCreatePrinterList);
    for (const QString &name : *names) {
        // Passes on the printer's own spelling rather than the caller's, because
        // extractInfoFromPrinter() does not fold case.
        if (name.compare(printerName, Qt::CaseInsensitive) == 0)
            return extractInfoFromPrinter(name);
    }
    return std::nullopt;
}

QMap<QString, SFPrintPaper> SFPrintPaper::extractInfoFromPrinter(const QString &printerName)
{
    const auto ui = printKitUserInterface().get();
    // Checked here as well because this method can be called directly; unlike the lookup by name,
    // it also throws when there is no user interface.
    if (!ui || !ui->printerNames())
        throw SFPrintKitError(SFPrintKitError::Code::cantCreatePrinterList);
    const std::optional<QList<PrinterPaperInfo>> list = ui->printerPapers(printerName);
    if (!list)
        throw SFPrintKitError(SFPrintKitError::Code::cantGetPaperList);
    QMap<QString, SFPrintPaper> found;
    for (const PrinterPaperInfo &info : *list) {
        // Written as a negated comparison so that NaN fails as well as zero. One bad paper fails
        // the whole query, and a paper lacking both sides reports its height.
        if (!(info.size.height() > 0))
            throw SFPrintKitError(SFPrintKitError::Code::cantGetPaperHeight);
        if (!(info.size.width() > 0))
            throw SFPrintKitError(SFPrintKitError::Code::cantGetPaperWidth);
        // If two papers share an identifier, the later one replaces the earlier.
        found.insert(info.identifier, paperOf(info.identifier, info.displayName, info.size));
    }
    return found;
}
