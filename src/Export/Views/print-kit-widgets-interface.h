#pragma once

#include <QByteArray>
#include <functional>

class QPrinter;

// The print kit's interface as widgets: the busy window, the print panel (a window-modal
// QPrintDialog) and the save panel, and the printers of QPrinterInfo. The application
// installs it at start-up.
void installPrintKitUserInterface();

// Draws every page of the PDF onto the printer through the PDF layer at the printer's
// resolution: at its own size, or scaled down to fit the paper with `scaleToFit`, each page
// turned a quarter when its orientation differs from the paper's. False when the bytes are no
// PDF or the printer cannot be painted on.
bool printPDFOnPrinter(QPrinter &printer, const QByteArray &pdf, bool scaleToFit);

// In place of the print panel: `hook` sets the printer up (a PDF file, in tests) and answers
// whether to print. None shows the panel again.
void setPrintPanelHook(std::function<bool(QPrinter &)> hook);
