#pragma once

#include "Platform/Foundation/error.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class QKFolvaraLibrary;
class StateCreate;

// A library filled with sample documents, made in two steps. Generation (on a background
// thread) writes a new library whose first transaction holds the sample-content script's
// records after the default records, and keeps the script's whole result as "fake.json" in
// the folder, plain even in an encrypted library. Rendering starts when the library is opened:
// one FakePdfOperation per entry of the file's "pdf" list renders the entry's PDF with the
// e-invoice script and stores it as the document's file.
//
// "fake.json" stays until every queued entry has been dealt with, so a library closed before
// its PDFs exist gets them at its next opening; an entry whose document already has a file is
// passed over then, so no PDF is made twice.

// Why generation failed.
class FakeError : public platform::Error
{
public:
    enum class Code {
        generationFailed, // the script gave no result, or no list "items"
    };
    FakeError(Code code, const QString &message) : platform::Error(message), m_code(code) { }
    Code code() const { return m_code; }

private:
    Code m_code;
};

// The file name of the script's result in a generated library.
inline const QString fakeFileName = QStringLiteral("fake.json");

// The commands: the creation dialog in its sample mode (a package, or a plain folder with
// `isFolder`), whose answer generates the library on a background thread and opens it.
// Main thread.
void vqGenerateSampleLibrary(bool isFolder);

// The dialog's answer: starts generateFakeData for the state's currency, tax rates, document
// count and (with encryption on) password on a background thread, then opens the library
// through libraryOpener() when it was written. Returns at once.
void vqGenerateSampleLibraryAt(const QUrl &url, const StateCreate &state);

// Writes the sample library at `url`; `changes` are the default records. True when written.
// On failure nothing stays at `url` (the creation's clean-up takes it away) and the error is
// logged ("Error writing changes: ..."). Blocks on the script; not for the main thread.
bool generateFakeData(const QUrl &url, const QString &currency, const QList<double> &taxRates,
                      const QVariantList &changes, int count,
                      const std::optional<QString> &password);

// Called by the library while it is read, after its import module is made: queues one
// FakePdfOperation per "pdf" entry of "fake.json" (nothing without the file). A file that does
// not parse or has no "pdf" list is deleted. Main thread.
void startFakeDataGeneration(QKFolvaraLibrary &library);
